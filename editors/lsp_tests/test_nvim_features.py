"""Neovim's own LSP client asks scrivel-lsp for the outline, hover,
completion, definition, quick fixes, links and folds of files in a content
root."""

import json
import os
import subprocess
from typing import Any, Callable

from conftest import EDITORS, HERE

UNIT = ('ZoxNunit\n@include "units/b.zox"\n{\nvehicle : units.jeep\n{\n'
        '  mask: $3F800000\n  seats: 4\n}\n}\n')
MATERIAL = 'material: "m" {\n    difuse: {1, 1, 1}\n}\n'

# Method, file, line and character (from 0), and what the answer must show.
CASES: list[tuple[str, str, int, int, Callable[[Any], bool]]] = [
    ("textDocument/documentSymbol", "units/a.zox", 0, 0,
     lambda r: [(s["name"], [c["name"] for c in s["children"]]) for s in r]
     == [("vehicle : units.jeep", ["mask", "seats"])]),
    ("textDocument/hover", "units/a.zox", 5, 9,
     lambda r: bool(r["contents"]["value"] == "`$3F800000`: the bits of a 32-bit float: 1.")),
    ("textDocument/hover", "materials/m.mat", 0, 2,
     lambda r: "the block that holds every attribute" in r["contents"]["value"]),
    ("textDocument/definition", "units/a.zox", 1, 12,
     lambda r: bool(r["uri"].endswith("/R/units/b.zox"))),
    ("textDocument/completion", "materials/m.mat", 1, 4,
     lambda r: "queue_bias" in [i["label"] for i in (r["items"] if "items" in r else r)]),
    ("textDocument/codeAction", "materials/m.mat", 1, 0,
     lambda r: [a["title"] for a in r] == ["Change to 'diffuse'"]),
    ("textDocument/documentLink", "units/a.zox", 0, 0,
     lambda r: [link["target"].rsplit("/R/", 1)[1] for link in r] == ["units/b.zox"]),
    ("textDocument/foldingRange", "units/a.zox", 0, 0,
     lambda r: sorted((f["startLine"], f["endLine"]) for f in r) == [(2, 7), (4, 6)]),
]


def test_neovim_asks_for_each_feature(server_path: str, tmp_path: "os.PathLike[str]") -> None:
    base = os.path.join(tmp_path, "B")
    root = os.path.join(base, "R")
    files = {"units/a.zox": UNIT, "units/b.zox": "ZoxNunit\n{\n}\n", "materials/m.mat": MATERIAL}
    for name, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(root, name), "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(base, "bin", "x"))
    open(os.path.join(base, "bin", "x", "scrivel"), "wb").close()
    requests = [{"path": os.path.join(root, name), "method": method, "line": line,
                 "character": character} for method, name, line, character, _ in CASES]
    result = os.path.join(tmp_path, "nvim.json")
    runtime = os.path.join(EDITORS, "nvim") + "," + os.path.join(EDITORS, "vim")
    env = dict(os.environ, SCRIVEL_LSP=server_path, SCRIVEL_REQUESTS=json.dumps(requests),
               SCRIVEL_RESULT=result, XDG_STATE_HOME=str(tmp_path), XDG_DATA_HOME=str(tmp_path),
               XDG_CONFIG_HOME=str(tmp_path))
    subprocess.run(["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n",
                    "-c", f"set rtp+={runtime}",
                    "-c", f"luafile {os.path.join(HERE, 'nvim_features.lua')}", "-c", "cquit"],
                   cwd=tmp_path, env=env, check=True, timeout=120, stdin=subprocess.DEVNULL,
                   capture_output=True)
    with open(result, encoding="utf-8") as f:
        answers = json.load(f)
    wrong = [(case[0], case[1], answer) for case, answer in zip(CASES, answers)
             if answer is None or not case[4](answer)]
    assert wrong == []
    assert answers[len(CASES)] == "v:lua.vim.lsp.omnifunc"
    assert len(answers) == len(CASES) + 1
