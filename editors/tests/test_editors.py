"""Each editor's pattern takes the user from every real message of the tool
to its file and line, resolved against the content root, and from nothing
else to anywhere."""

import json
import os
import subprocess
from typing import Optional

from conftest import EDITORS, EXPECTED, Locations, Output, in_root, run_limited
from helpers import Base


def test_vscode_problem_matchers(output: Output) -> None:
    # VS Code's patterns are JavaScript regular expressions: node runs them.
    run = subprocess.run(["node", os.path.join(EDITORS, "tests/vscode_matcher.js"),
                          os.path.join(EDITORS, "vscode/tasks.json"), output.path, output.root],
                         capture_output=True, text=True, check=True, timeout=60)
    problems = json.loads(run.stdout)
    assert in_root(output, [(p["file"], p["line"]) for p in problems]) == EXPECTED, output.text
    assert {p["severity"] for p in problems} == {"error"}
    messages = {p["message"] for p in problems}
    assert "syntax error. Most likely missing '}', '[', ']', ':', attribute value or quote(\")" \
        " error (unit type: vehicle, attribute seats)" in messages
    assert "Unable to open file" in messages


def test_vim_errorformat(output: Output, tmp_path: "os.PathLike[str]") -> None:
    found = vim_quickfix([f"cgetfile {output.path}"], output.folder,
                         os.path.join(tmp_path, "quickfix"))
    assert in_root(output, list(found)) == EXPECTED, output.text


def vim_quickfix(commands: list[str], cwd: str, result: str,
                 limits: bool = False, env: Optional[dict[str, str]] = None) -> Locations:
    """The valid entries of vim's quickfix list after the snippet and the
    commands, as (absolute path, line or None)."""
    entries = ('map(filter(getqflist(), "v:val.valid"), '
               '{_, e -> fnamemodify(bufname(e.bufnr), ":p") . "|" . e.lnum . "|" . e.type'
               ' . "|" . (e.text =~ "\\r" ? "CR" : "")})')
    command = ["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
               "-c", f"source {os.path.join(EDITORS, 'vim/scrivel.vim')}",
               *[part for c in commands for part in ("-c", c)],
               "-c", f"call writefile({entries}, '{result}')", "-c", "qa!"]
    if limits:
        run_limited(command, cwd, env)
    else:
        subprocess.run(command, cwd=cwd, check=True, timeout=60, stdin=subprocess.DEVNULL,
                       env=env)
    found: Locations = set()
    with open(result, encoding="utf-8") as f:
        for entry in f.read().splitlines():
            path, line, kind, carriage_return = entry.split("|")
            assert kind == "E", entry
            # The tool ends its lines with "\r\n"; the message shows without "\r".
            assert carriage_return == "", entry
            found.add((path, int(line) or None))
    return found


def test_vim_make_runs_scrivel_build_for_the_root(failing_base: Base,
                                                  tmp_path: "os.PathLike[str]") -> None:
    # vim started in the content root, as the snippet asks.
    env = {**os.environ, "SCRIVEL_TOOL": failing_base.tool,
           "PATH": f"{os.path.dirname(failing_base.frontend)}:{os.environ['PATH']}"}
    found = vim_quickfix(["silent make"], failing_base.src, os.path.join(tmp_path, "quickfix"),
                         limits=True, env=env)
    output = Output("", "", failing_base.src, failing_base.src)
    assert in_root(output, list(found)) == EXPECTED


def test_emacs_compilation_mode(output: Output, tmp_path: "os.PathLike[str]") -> None:
    result = os.path.join(tmp_path, "errors")
    subprocess.run(["emacs", "--batch", "-Q", "-l", os.path.join(EDITORS, "emacs/scrivel.el"),
                    "-l", os.path.join(EDITORS, "tests/walk_errors.el"),
                    output.path, output.folder, result], check=True, timeout=60,
                   stdin=subprocess.DEVNULL, capture_output=True)
    found: list[tuple[str, Optional[int]]] = []
    with open(result, encoding="utf-8") as f:
        for entry in f.read().splitlines():
            path, line = entry.split("|")
            found.append((path, int(line) if line else None))
    assert in_root(output, found) == EXPECTED, output.text
