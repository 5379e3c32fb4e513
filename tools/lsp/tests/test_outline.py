"""Document symbols and folding ranges through the protocol, from the
tool's own grammar and scanner."""

from typing import Any

import pytest

from lsp_support import Server
from test_protocol import open_document

Outline = list[tuple[str, int, int, int, list[tuple[str, int]]]]

UNIT = ('ZoxNunit\n{\n// a\n// b\nvehicle : units.jeep\n{\n  model: "m/j.mdl"\n  seats: 4\n}\n'
        'ns::Tank : t1 { armour: (1, 2, 3) }\n}\n')
BROKEN = 'ZoxNunit\n{\nbad units.x\n{\n  a: 1\n}\ngood : g\n{\n  b: 2\n}\n}\n'
MATERIAL = ('material: "walls/brick" {\n    diffuse: {1, 1, 1}\n    # no\n'
            '    texture_name[0]: "a/b"\n}\n')
MATERIAL_COMMENTS = '# one\n# two\nmaterial: "m" {\n}\n'

# Format, text, the outline as (name, kind, first line, last line, [(child,
# line)]), and the folds as (first line, last line, kind).
CASES = [
    ("zox", UNIT,
     [("vehicle : units.jeep", 5, 4, 8, [("model", 6), ("seats", 7)]),
      ("ns::Tank : t1", 5, 9, 9, [("armour", 9)])],
     [(2, 3, "comment"), (5, 7, None), (1, 9, None)]),
    # A unit the grammar had to recover from is left out; the next one is whole.
    ("zox", BROKEN, [("good : g", 5, 6, 9, [("b", 8)])],
     [(3, 4, None), (7, 8, None), (1, 9, None)]),
    ("mat", MATERIAL, [("walls/brick", 3, 0, 4, [("diffuse", 1), ("texture_name", 3)])],
     [(0, 3, None)]),
    ("mat", MATERIAL_COMMENTS, [("m", 3, 2, 3, [])], [(0, 1, "comment")]),
    ("zox", "", [], []),
]


def ask(server: Server, id: int, method: str, uri: str) -> Any:
    server.send({"jsonrpc": "2.0", "id": id, "method": method,
                 "params": {"textDocument": {"uri": uri}}})
    return server.until(lambda m: m.get("id") == id)["result"]


@pytest.mark.parametrize("kind,text,outline,folds", CASES, ids=[str(i) for i in range(len(CASES))])
def test_symbols_and_folds(server: Server, kind: str, text: str, outline: Outline,
                           folds: list[tuple[int, int, Any]]) -> None:
    uri = f"file:///o/a.{kind}"
    server.write(open_document(uri, text))
    symbols = ask(server, 1, "textDocument/documentSymbol", uri)
    assert [(s["name"], s["kind"], s["range"]["start"]["line"], s["range"]["end"]["line"],
             [(c["name"], c["range"]["start"]["line"]) for c in s["children"]])
            for s in symbols] == outline
    # The name each selection covers is in the text.
    lines = text.split("\n")
    for s in symbols + [c for s in symbols for c in s["children"]]:
        selection = s["selectionRange"]
        line = lines[selection["start"]["line"]]
        assert line[selection["start"]["character"]:selection["end"]["character"]].strip('"') \
            in s["name"]
    ranges = ask(server, 2, "textDocument/foldingRange", uri)
    assert sorted((r["startLine"], r["endLine"], r.get("kind")) for r in ranges) == \
        sorted(folds, key=lambda f: (f[0], f[1]))
