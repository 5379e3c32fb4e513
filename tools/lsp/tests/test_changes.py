"""How the server follows a document: changes that come together are
checked once, in their last text."""

from lsp_support import Server, diagnostics_of
from test_protocol import change, open_document, published, span

UNIT = "ZoxNunit\n{\nu : n\n{\n  a : 1\n}\n}\n"


def test_a_burst_of_changes_is_checked_once(server: Server) -> None:
    uri = "file:///w/burst.zox"
    server.write(open_document(uri, UNIT))
    assert diagnostics_of(published(server, uri)) == []
    # 200 edits in one write, as an editor sends them when the server is
    # busy: each types one more "1" after the value.
    burst = b"".join(change(uri, 2 + n, {"range": span(4, 7 + n, 4, 7 + n), "text": "1"})
                     for n in range(200))
    burst += change(uri, 202, {"range": span(4, 2, 4, 3), "text": ""})
    server.write(burst)
    message = published(server, uri)
    assert message["params"]["version"] == 202
    assert len(diagnostics_of(message)) == 1
    # Nothing more about the burst: the next message is the answer to this.
    server.send({"jsonrpc": "2.0", "id": 7, "method": "shutdown"})
    assert server.receive() == {"jsonrpc": "2.0", "id": 7, "result": None}
