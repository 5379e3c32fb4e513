"""Hover through the protocol: a material keyword's value shape and the
value a number of unit text stands for."""

from typing import Optional

import pytest

from lsp_support import Server
from test_protocol import error, open_document

# Format, a line, the text hovered over (its first character), what the
# hover says (None for no hover) and the text its range covers.
CASES = [
    ("mat", "    queue_bias: 2", "queue_bias", "`queue_bias` takes an integer.", "queue_bias"),
    ("mat", "    diffuse: {1, 1, 1}", "ffuse", "`diffuse` takes three numbers: `{r, g, b}`.",
     "diffuse"),
    ("mat", "    normalize", "normalize", "`normalize` takes no value.", "normalize"),
    ("mat", "    shininess: 2", "2", None, ""),
    ("mat", "    materials: 1", "materials", None, ""),
    ("zox", "  a: $3F800000", "$", "`$3F800000`: the bits of a 32-bit float: 1.", "$3F800000"),
    ("zox", "  a: &40490FDB", "4", "`&40490FDB`: the bits of a 32-bit float: 3.14159274.",
     "&40490FDB"),
    ("zox", "  a: 0x1F", "1F", "`0x1F`: a hexadecimal integer: 31.", "0x1F"),
    ("zox", "  a: -0x10", "-", "`-0x10`: a hexadecimal integer: -16.", "-0x10"),
    ("zox", "  a: 0.1f", "0.1", "`0.1f`: a float: 0.100000001.", "0.1f"),
    ("zox", "  a: 12", "12", "`12`: an integer.", "12"),
    ("zox", "  a: 1.5.2", "5.2", None, ""),
    ("zox", "  a: b", "b", None, ""),
]


@pytest.mark.parametrize("kind,line,target,says,covered", CASES,
                         ids=[f"{c[0]}:{c[1]}" for c in CASES])
def test_hover(server: Server, kind: str, line: str, target: str, says: Optional[str],
               covered: str) -> None:
    uri = f"file:///h/a.{kind}"
    text = ("ZoxNunit\n{\n%s\n}\n" if kind == "zox" else 'material: "m" {\n%s\n}\n') % line
    server.write(open_document(uri, text))
    character = line.index(target)
    server.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover",
                 "params": {"textDocument": {"uri": uri},
                            "position": {"line": 2 if kind == "zox" else 1,
                                         "character": character}}})
    result = server.until(lambda m: m.get("id") == 1)["result"]
    if says is None:
        assert result is None
        return
    assert result["contents"] == {"kind": "markdown", "value": says}
    span = result["range"]
    assert line[span["start"]["character"]:span["end"]["character"]] == covered


def test_hover_without_a_position(server: Server) -> None:
    server.write(open_document("file:///h/b.mat", "material: \"m\" {}\n"))
    server.send({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover",
                 "params": {"textDocument": {"uri": "file:///h/b.mat"}}})
    assert error(-32602, 2)(server.until(lambda m: m.get("id") == 2))
