"""Every request of the server over every file of the samples and the fuzz
corpora, at every line: each gets an answer, not an error, and the server
stays up."""

from typing import Any

from lsp_support import Server
from test_protocol import CORPORA, json_text, open_document

METHODS = ["textDocument/documentSymbol", "textDocument/foldingRange",
           "textDocument/semanticTokens/full", "textDocument/documentLink",
           "textDocument/diagnostic"]
AT_A_PLACE = ["textDocument/hover", "textDocument/definition", "textDocument/completion"]


def test_every_request_is_answered(server: Server) -> None:
    id = 0
    for path, kind in CORPORA:
        text = json_text(path)
        uri = f"file:///corpus/{id}.{kind}"
        server.write(open_document(uri, text))
        asks: list[tuple[str, Any]] = [(m, {"textDocument": {"uri": uri}}) for m in METHODS]
        lines = text.split("\n")
        for number, line in enumerate(lines):
            for character in sorted({0, len(line) // 2, len(line)}):
                place = {"line": number, "character": character}
                asks += [(m, {"textDocument": {"uri": uri}, "position": place}) for m in AT_A_PLACE]
        whole = {"start": {"line": 0, "character": 0},
                 "end": {"line": len(lines), "character": 0}}
        asks.append(("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": whole,
                                                 "context": {"diagnostics": []}}))
        for method, params in asks:
            id += 1
            server.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params})
            answer = server.until(lambda m: m.get("id") == id)
            assert "result" in answer, (path, method, params, answer)
    assert id > 0
