"""Emacs's eglot, through flymake, shows the tool's messages at the tool's
lines, and an edit that fixes one clears it."""

import json
import os
import shutil
import subprocess

import pytest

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


@pytest.mark.parametrize("marker", ["tool", ".scrivel-root"])
def test_one_eglot_server_per_content_root(server_path: str, tmp_path: "os.PathLike[str]",
                                           marker: str) -> None:
    # B/ROOT with its units and materials in two folders; the root is marked
    # by the tool in B/bin/NAME/ or by a .scrivel-root file.
    base = os.path.join(tmp_path, "B")
    root = os.path.join(base, "ROOT")
    files = [os.path.join(root, "units", "a.zox"), os.path.join(root, "materials", "b.mat")]
    for path in files:
        os.makedirs(os.path.dirname(path))
        shutil.copy(os.path.join(HERE, "files", "two_errors.zox" if path.endswith(".zox")
                                 else "one_error.mat"), path)
    if marker == "tool":
        os.makedirs(os.path.join(base, "bin", "x"))
        open(os.path.join(base, "bin", "x", "scrivel"), "wb").close()
    else:
        open(os.path.join(root, marker), "wb").close()
    result = os.path.join(tmp_path, "servers.json")
    env = dict(os.environ, SCRIVEL_EMACS=os.path.join(EDITORS, "emacs"), SCRIVEL_LSP=server_path,
               SCRIVEL_FILES=";".join(files), SCRIVEL_RESULT=result, HOME=str(tmp_path))
    run = subprocess.run(["emacs", "--batch", "--no-init-file", "-l",
                          os.path.join(HERE, "emacs_one_server.el")],
                         cwd=tmp_path, env=env, timeout=120, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(result, encoding="utf-8") as f:
        assert json.load(f) == [root + "/"]


def test_eglot_outline_and_completion(server_path: str, tmp_path: "os.PathLike[str]") -> None:
    root = os.path.join(tmp_path, "R")
    os.makedirs(root)
    open(os.path.join(root, ".scrivel-root"), "wb").close()
    unit = os.path.join(root, "a.zox")
    material = os.path.join(root, "m.mat")
    with open(unit, "w", encoding="utf-8") as f:
        f.write("ZoxNunit\n{\nvehicle : units.jeep\n{\n  seats: 4\n  crew: 2\n}\n}\n")
    with open(material, "w", encoding="utf-8") as f:
        f.write('material: "m" {\n\n}\n')
    result = os.path.join(tmp_path, "features.json")
    env = dict(os.environ, SCRIVEL_EMACS=os.path.join(EDITORS, "emacs"), SCRIVEL_LSP=server_path,
               SCRIVEL_UNIT=unit, SCRIVEL_MATERIAL=material, SCRIVEL_RESULT=result,
               HOME=str(tmp_path))
    run = subprocess.run(["emacs", "--batch", "--no-init-file", "-l",
                          os.path.join(HERE, "emacs_features.el")],
                         cwd=tmp_path, env=env, timeout=120, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(result, encoding="utf-8") as f:
        index, completions = json.load(f)
    assert "vehicle : units.jeep" in json.dumps(index), index
    assert "seats" in json.dumps(index) and "crew" in json.dumps(index), index
    # Without yasnippet eglot asks for no snippets: the keywords come with
    # plain values.
    assert {"queue_bias: 0", "diffuse: {1, 1, 1}", "texture_name[0]: \"path\""} <= \
        set(completions), completions
    assert len(completions) == 23
