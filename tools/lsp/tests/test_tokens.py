"""Semantic tokens through the protocol: the encoding of pieces over several
lines and after characters of more than one unit, ranges, and requests that
cannot be answered."""

from typing import Any

import pytest

from lsp_support import Server
from test_protocol import error, open_document

UNIT = 'ZoxNunit\n{\n/* one\r\n two */ u : "\u00e9\U0001f600" // c\n}\n'


def tokens(server: Server, id: int, method: str, params: Any) -> Any:
    server.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params})
    return server.until(lambda m: m.get("id") == id)


@pytest.mark.parametrize("utf8", [False, True], ids=["utf-16", "utf-8"])
def test_full_and_range(server_path: str, utf8: bool) -> None:
    server = Server(server_path)
    server.initialize({"general": {"positionEncodings": ["utf-8"]}} if utf8 else {})
    uri = "file:///t/a.zox"
    server.write(open_document(uri, UNIT))
    wide = 6 if utf8 else 3  # "é😀"
    # keyword, punctuation, a comment on two lines (without its "\r"), a
    # name, punctuation, a string (the scanner's pieces made one), a
    # comment, punctuation.
    full = [0, 0, 8, 0, 0,
            1, 0, 1, 6, 0,
            1, 0, 6, 5, 0,
            1, 0, 7, 5, 0,
            0, 8, 1, 1, 0,
            0, 2, 1, 6, 0,
            0, 2, wide + 2, 3, 0,
            0, wide + 3, 4, 5, 0,
            1, 0, 1, 6, 0]
    assert tokens(server, 1, "textDocument/semanticTokens/full",
                  {"textDocument": {"uri": uri}})["result"] == {"data": full}
    # Lines 3 and 4 only; the first token's line is counted from line 0.
    span = {"start": {"line": 3, "character": 0}, "end": {"line": 4, "character": 0}}
    assert tokens(server, 2, "textDocument/semanticTokens/range",
                  {"textDocument": {"uri": uri}, "range": span})["result"] == {
                      "data": [3] + full[16:]}
    server.close()


@pytest.mark.parametrize("method,params", [
    ("textDocument/semanticTokens/full", {"textDocument": {"uri": "file:///t/none.zox"}}),
    ("textDocument/semanticTokens/full", {}),
    ("textDocument/semanticTokens/range", {"textDocument": {"uri": "file:///t/a.mat"}}),
])
def test_requests_that_cannot_be_answered(server: Server, method: str, params: Any) -> None:
    server.write(open_document("file:///t/a.mat", "material: \"m\" {}\n"))
    assert error(-32602, 3)(tokens(server, 3, method, params))


def test_a_document_in_no_format_has_no_tokens(server: Server) -> None:
    server.write(open_document("file:///t/a.txt", "material: \"m\" {}\n"))
    assert tokens(server, 4, "textDocument/semanticTokens/full",
                  {"textDocument": {"uri": "file:///t/a.txt"}})["result"] == {"data": []}
