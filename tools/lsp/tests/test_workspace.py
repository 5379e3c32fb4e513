"""The whole content root checked through the protocol: workspace
diagnostics for the files not open, read from disk as the build reads
them, and pull diagnostics for an open one."""

import os
import urllib.parse
from typing import Any

from lsp_support import Server, tool_messages
from test_protocol import open_document

FILES = {
    "units/good.zox": b"ZoxNunit\n{\nv : u { a: 1 }\n}\n",
    "units/bad.zox": b"ZoxNunit\n{\nv u { a: 1 }\n}\n",
    "units/latin1.zox": 'ZoxNunit\n{\nv : u { s: "caf\u00e9" }\n}\n'.encode("latin-1"),
    "materials/bad.mat": b'material: "m" {\n    diffuse {1, 1, 1}\n}\n',
    "units/open.zox": b"ZoxNunit\n{\nv u { a: 1 }\n}\n",
    "notes.txt": b"not checked",
}


def uri_of(path: str) -> str:
    return "file://" + urllib.parse.quote(path)


def request(server: Server, id: int, method: str, params: Any) -> Any:
    server.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params})
    return server.until(lambda m: m.get("id") == id)


def test_workspace_and_pull_diagnostics(server_path: str, tool_path: str,
                                        tmp_path: "os.PathLike[str]") -> None:
    root = os.path.join(tmp_path, "R")
    for name, data in FILES.items():
        os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    server = Server(server_path)
    server.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                 "params": {"processId": None, "rootUri": uri_of(root), "capabilities": {}}})
    reply = server.until(lambda m: m.get("id") == 0)
    assert reply["result"]["capabilities"]["diagnosticProvider"]["workspaceDiagnostics"] is True
    server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    opened = uri_of(os.path.join(root, "units/open.zox"))
    server.write(open_document(opened, FILES["units/open.zox"].decode()))

    reports = request(server, 1, "workspace/diagnostic", {"previousResultIds": []})["result"]
    found = {r["uri"]: [(d["range"]["start"]["line"] + 1, d["message"]) for d in r["items"]]
             for r in reports["items"]}
    expected = {}
    for name, data in FILES.items():
        kind = name.rsplit(".", 1)[1]
        if kind in ("zox", "mat") and name != "units/open.zox":
            expected[uri_of(os.path.join(root, name))] = tool_messages(
                tool_path, os.path.join(tmp_path, "tool"), kind, name, data)
    assert found == expected
    assert any(found.values()) and [] in found.values()

    pulled = request(server, 2, "textDocument/diagnostic", {"textDocument": {"uri": opened}})
    assert pulled["result"]["kind"] == "full"
    assert [(d["range"]["start"]["line"] + 1, d["message"]) for d in pulled["result"]["items"]] == \
        tool_messages(tool_path, os.path.join(tmp_path, "tool"), "zox", "units/open.zox",
                      FILES["units/open.zox"])
    server.process.kill()
    server.close()
