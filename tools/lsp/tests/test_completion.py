"""Completion through the protocol: material keywords with snippets,
@include paths from the content root, and the attribute names its units use."""

import os
import urllib.parse
from typing import Any

import pytest

from lsp_support import Server
from test_protocol import open_document

FILES = {
    "units/a.zox": "ZoxNunit\n{\nv : u { seats: 4 model: \"m\" }\n}\n",
    "units/air/Heli.zox": "ZoxNunit\n{\nh : u { rotor: 2 }\n}\n",
    "units/air/jet.zox": "ZoxNunit\n{\nj : u { thrust: 2 }\n}\n",
    "materials/m.mat": "material: \"m\" {\n}\n",
}


@pytest.fixture
def root(tmp_path: "os.PathLike[str]") -> str:
    base = os.path.join(tmp_path, "B")
    os.makedirs(os.path.join(base, "bin", "x"))
    open(os.path.join(base, "bin", "x", "scrivel"), "wb").close()
    for name, text in FILES.items():
        path = os.path.join(base, "R", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return os.path.join(base, "R")


def complete(server: Server, root: str, name: str, text: str, line: int, character: int) -> Any:
    uri = "file://" + urllib.parse.quote(os.path.join(root, name))
    server.write(open_document(uri, text))
    server.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/completion",
                 "params": {"textDocument": {"uri": uri},
                            "position": {"line": line, "character": character}}})
    return server.until(lambda m: m.get("id") == 1)["result"]


@pytest.mark.parametrize("snippets,keyword,text,format", [
    (True, "queue_bias", "queue_bias: ${1:0}", 2),
    (True, "material", "material: \"${1:path}\" {\n\t$0\n}", 2),
    # Without snippets, the placeholders' defaults as plain text.
    (False, "queue_bias", "queue_bias: 0", 1),
    (False, "material", "material: \"path\" {\n\t\n}", 1),
    (False, "color", "color[0]: {1, 1, 1, 1}", 1),
])
def test_material_keywords(server_path: str, root: str, snippets: bool, keyword: str, text: str,
                           format: int) -> None:
    server = Server(server_path)
    server.initialize({"textDocument": {"completion": {"completionItem": {
        "snippetSupport": snippets}}}})
    items = complete(server, root, "materials/n.mat", "material: \"n\" {\n    \n}\n", 1, 4)
    assert len(items) == 23
    found = [i for i in items if i["label"] == keyword][0]
    assert (found["insertText"], found["insertTextFormat"]) == (text, format)
    if keyword == "queue_bias":
        assert found["detail"] == "takes an integer"
    server.close()


@pytest.mark.parametrize("typed,paths", [
    ('@include "', ["units/a.zox", "units/air/jet.zox"]),
    ('@include "units/a', ["units/a.zox", "units/air/jet.zox"]),
    ('@include "x" ', None),
])
def test_include_paths(server: Server, root: str, typed: str, paths: Any) -> None:
    text = "ZoxNunit\n" + typed + "\n{\n}\n"
    items = complete(server, root, "units/b.zox", text, 1, len(typed))
    if paths is None:
        # Past the path: attribute names, not paths.
        assert all(i["kind"] == 5 for i in items)
        return
    # Only lower-case paths: the directive takes no others.
    assert sorted(i["label"] for i in items) == paths
    edit = items[0]["textEdit"]
    assert (edit["range"]["start"]["character"], edit["range"]["end"]["character"]) == (
        len('@include "'), len(typed))


def test_attribute_names_of_the_root(server: Server, root: str) -> None:
    text = "ZoxNunit\n{\nw : u { wings: 2 \n}\n}\n"
    items = complete(server, root, "units/b.zox", text, 2, 17)
    assert sorted(i["label"] for i in items) == ["model", "rotor", "seats", "thrust", "wings"]
