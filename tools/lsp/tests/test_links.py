"""Links and go to definition through the protocol: @include paths and
paths in strings, resolved against the content root; an include that names
no file gets a warning."""

import os
import urllib.parse
from typing import Any, Optional

import pytest

from lsp_support import Server, diagnostics_of
from test_protocol import open_document, published

FILES = ["units/a.zox", "units/inc.zox", "models/jeep.mdl", "materials/m.mat", "tex/brick.dds"]

UNIT = ('ZoxNunit\n@include "units/inc.zox"\n@include "units/gone.zox"\n{\n'
        'v : u { model: "models/jeep.mdl" other: "models/none.mdl"'
        ' esc: "models\\x2fjeep.mdl" }\n}\n')
MATERIAL = 'material: "m" {\n    texture_name[0]: "tex/brick.dds"\n    matter: "x/y"\n}\n'


def uri_of(path: str) -> str:
    return "file://" + urllib.parse.quote(path)


@pytest.fixture
def root(tmp_path: "os.PathLike[str]") -> str:
    """B/R with the tool in B/bin/x/, as a content root is laid out."""
    base = os.path.join(tmp_path, "B")
    for name in ["bin/x/scrivel"] + ["R/" + f for f in FILES]:
        os.makedirs(os.path.dirname(os.path.join(base, name)), exist_ok=True)
        open(os.path.join(base, name), "wb").close()
    return os.path.join(base, "R")


def ask(server: Server, id: int, method: str, params: Any) -> Any:
    server.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params})
    return server.until(lambda m: m.get("id") == id)["result"]


@pytest.mark.parametrize("name,text,links", [
    ("units/a.zox", UNIT, [(1, "units/inc.zox"), (4, "models/jeep.mdl")]),
    ("materials/m.mat", MATERIAL, [(1, "tex/brick.dds")]),
])
def test_links(server: Server, root: str, name: str, text: str,
               links: list[tuple[int, str]]) -> None:
    uri = uri_of(os.path.join(root, name))
    server.write(open_document(uri, text))
    found = ask(server, 1, "textDocument/documentLink", {"textDocument": {"uri": uri}})
    lines = text.split("\n")
    spans = [(link["range"]["start"], link["range"]["end"]) for link in found]
    assert [(start["line"], lines[start["line"]][start["character"]:end["character"]])
            for start, end in spans] == links
    assert [link["target"] for link in found] == [uri_of(os.path.join(root, p)) for _, p in links]


@pytest.mark.parametrize("line,character,target", [
    (1, 12, "units/inc.zox"),
    (4, 20, "models/jeep.mdl"),
    (4, 45, None),  # a path that names no file
    (4, 2, None),
])
def test_definition(server: Server, root: str, line: int, character: int,
                    target: Optional[str]) -> None:
    uri = uri_of(os.path.join(root, "units/a.zox"))
    server.write(open_document(uri, UNIT))
    found = ask(server, 2, "textDocument/definition",
                {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}})
    if target is None:
        assert found is None
    else:
        assert found["uri"] == uri_of(os.path.join(root, target))


def test_an_include_that_names_no_file(server: Server, root: str) -> None:
    uri = uri_of(os.path.join(root, "units/a.zox"))
    server.write(open_document(uri, UNIT))
    message = published(server, uri)
    missing = [d for d in message["params"]["diagnostics"] if d["source"] == "scrivel-lsp"]
    assert [(d["range"]["start"]["line"], d["severity"], d["message"]) for d in missing] == [
        (2, 2, f"No file {root}/units/gone.zox in the content root.")]
    # The tool's own messages are as they were: none.
    assert [m for m in diagnostics_of(message) if not m[1].startswith("No file")] == []
