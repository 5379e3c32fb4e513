"""Each editor's pattern takes the user from every real message of the tool
to its file and line, resolved against the content root, and from nothing
else to anywhere."""

import json
import os
import subprocess
from typing import Optional

from conftest import EDITORS, EXPECTED, Output, in_root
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
    result = os.path.join(tmp_path, "quickfix")
    entries = ('map(filter(getqflist(), "v:val.valid"), '
               '{_, e -> fnamemodify(bufname(e.bufnr), ":p") . "|" . e.lnum . "|" . e.type})')
    subprocess.run(["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
                    "-c", f"source {os.path.join(EDITORS, 'vim/scrivel.vim')}",
                    "-c", f"cgetfile {output.path}",
                    "-c", f"call writefile({entries}, '{result}')",
                    "-c", "qa!"], cwd=output.folder, check=True, timeout=60,
                   stdin=subprocess.DEVNULL)
    found: list[tuple[str, Optional[int]]] = []
    with open(result, encoding="utf-8") as f:
        for entry in f.read().splitlines():
            path, line, kind = entry.split("|")
            assert kind == "E", entry
            found.append((path, int(line) or None))
    assert in_root(output, found) == EXPECTED, output.text


def test_vim_makeprg_runs_scrivel_build_for_the_root(failing_base: Base) -> None:
    makeprg = subprocess.run(["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
                              "-c", f"source {os.path.join(EDITORS, 'vim/scrivel.vim')}",
                              "-c", "put =&l:makeprg", "-c", "2print", "-c", "qa!"],
                             cwd=failing_base.src, capture_output=True, text=True, timeout=60,
                             stdin=subprocess.DEVNULL)
    assert makeprg.stdout.strip() == "scrivel-build $SCRIVEL_TOOL content -k 0", makeprg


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
