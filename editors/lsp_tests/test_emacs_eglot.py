"""Emacs's eglot, through flymake, shows the tool's messages at the tool's
lines, and an edit that fixes one clears it."""

import json
import os
import subprocess

from conftest import EDITORS, FIXES, HERE


def test_eglot_shows_the_tools_messages(server_path: str, work: str,
                                        expected: dict[str, tuple[object, object]]) -> None:
    result = os.path.join(work, "emacs.json")
    files = ";".join(f"{os.path.join(work, name)}|{line}|{text}|{before}|{after}"
                     for name, (line, text, before, after) in FIXES.items())
    env = dict(os.environ, SCRIVEL_EMACS=os.path.join(EDITORS, "emacs"), SCRIVEL_LSP=server_path,
               SCRIVEL_FILES=files, SCRIVEL_RESULT=result, HOME=work)
    # Not -Q: Debian's site start-up puts its elpa packages (eglot) on the load path.
    run = subprocess.run(["emacs", "--batch", "--no-init-file", "-l",
                          os.path.join(HERE, "emacs_diagnostics.el")],
                         cwd=work, env=env, timeout=180, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(result, encoding="utf-8") as f:
        shown = json.load(f)
    for path, mode, first, second in shown:
        name = os.path.basename(path)
        assert mode == name.rsplit(".", 1)[1] + "-mode"
        before, after = expected[name]
        assert {name: lines_and_texts(first)} == before
        assert {name: lines_and_texts(second)} == after
        assert {entry.split("\t")[1] for entry in first} == {"eglot-error"}
    assert sorted(os.path.basename(entry[0]) for entry in shown) == sorted(FIXES)


def lines_and_texts(shown: list[str]) -> list[tuple[int, str]]:
    """(line, message) of "line<TAB>type<TAB>text" entries; eglot puts the
    diagnostic's source before its message."""
    found = []
    for entry in shown:
        line, _, text = entry.split("\t", 2)
        assert text.startswith("scrivel: "), text
        found.append((int(line), text[len("scrivel: "):]))
    return sorted(found)
