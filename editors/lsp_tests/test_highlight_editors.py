"""The vim syntax files and the Emacs major modes give the table's
classes, as the VS Code grammars do."""

import json
import os
import subprocess

from conftest import EDITORS
from highlight_cases import CASES, Case

# The syntax item of each class is named for it: zoxKeyword, matString,
# zoxInvalidEscape, ...
EMACS_FACES = {
    "keyword": {"font-lock-keyword-face"},
    "name": {"font-lock-variable-name-face"},
    "number": {"font-lock-constant-face"},
    "string": {"font-lock-string-face"},
    "escape": {"scrivel-escape-face"},
    "comment": {"font-lock-comment-face", "font-lock-comment-delimiter-face"},
    "punctuation": {"scrivel-punctuation-face"},
    "invalid": {"font-lock-warning-face"},
}


def write_cases(folder: str) -> list[tuple[str, int, Case]]:
    """Each case in a file of its format, with the column (from 1) to look at."""
    found = []
    for index, case in enumerate(CASES):
        path = os.path.join(folder, f"case{index}.{case.format}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(case.text + "\n")
        found.append((path, case.text.index(case.target, case.start) + 1, case))
    return found


def test_vim_syntax(tmp_path: "os.PathLike[str]") -> None:
    files = write_cases(str(tmp_path))
    result = os.path.join(tmp_path, "vim.json")
    commands = ["set rtp^=" + os.path.join(EDITORS, "vim"), "filetype on", "syntax on",
                "let g:found = []"]
    for path, column, _ in files:
        commands += [f"edit {path}",
                     f"call add(g:found, [&filetype, synIDattr(synID(1, {column}, 1), 'name')])"]
    commands += [f"call writefile([json_encode(g:found)], '{result}')", "qa!"]
    script = os.path.join(tmp_path, "run.vim")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(commands) + "\n")
    subprocess.run(["vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-S", script],
                   check=False, timeout=120, stdin=subprocess.DEVNULL, capture_output=True)
    with open(result, encoding="utf-8") as f:
        found = json.load(f)
    wrong = [(case, item) for (_, _, case), (filetype, item) in zip(files, found)
             if filetype != case.format or not item.startswith(case.format + case.cls.capitalize())]
    assert wrong == [], "\n".join(f"{case.format} {case.text!r} at {case.target!r}: "
                                  f"{case.cls}, vim {item}" for case, item in wrong)
    assert len(found) == len(files)


def test_emacs_modes(tmp_path: "os.PathLike[str]") -> None:
    files = write_cases(str(tmp_path))
    visits = " ".join(f'(scrivel-test-face "{path}" {column - 1})' for path, column, _ in files)
    program = f"""
(progn
  (add-to-list 'load-path "{os.path.join(EDITORS, 'emacs')}")
  (require 'scrivel-mode)
  (require 'json)
  (defun scrivel-test-face (path offset)
    (with-current-buffer (find-file-noselect path)
      (font-lock-ensure)
      (let ((face (get-text-property (+ (point-min) offset) 'face)))
        (mapconcat #'symbol-name (cons major-mode (if (listp face) face (list face))) " "))))
  (with-temp-file "{os.path.join(tmp_path, 'emacs.json')}"
    (insert (json-encode (vector {visits})))))
"""
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", program], timeout=120,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(os.path.join(tmp_path, "emacs.json"), encoding="utf-8") as f:
        found = json.load(f)
    wrong = [(case, faces) for (_, _, case), faces in zip(files, found)
             if faces.split()[0] != case.format + "-mode"
             or not set(faces.split()[1:]) & EMACS_FACES[case.cls]]
    assert wrong == [], "\n".join(f"{case.format} {case.text!r} at {case.target!r}: "
                                  f"{case.cls}, emacs {faces}" for case, faces in wrong)
    assert len(found) == len(files)
