"""How the server follows a document: changes that come together are
checked once, in their last text, and the bytes on disk are checked as the
build reads them."""

import os
import urllib.parse
from typing import Optional

import pytest

from lsp_support import Server, diagnostics_of, tool_messages
from test_protocol import change, note, open_document, published, span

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


LATIN1_UNIT = 'ZoxNunit\n{\nu : n\n{\n  s : "caf\u00e9"\n}\n}\n'


@pytest.mark.parametrize("name,disk", [
    # The editor decodes the Latin-1 file and sends good UTF-8; the build
    # reads the byte 0xE9.
    ("latin1", LATIN1_UNIT.encode("latin-1")),
    ("same bytes", LATIN1_UNIT.encode("utf-8")),
    ("not saved yet", None),
])
def test_bytes_on_disk_are_checked_at_open_and_save(
        server: Server, tool_path: str, tmp_path: "os.PathLike[str]", name: str,
        disk: Optional[bytes]) -> None:
    path = os.path.join(tmp_path, "unit.zox")
    if disk is not None:
        with open(path, "wb") as f:
            f.write(disk)
    uri = "file://" + urllib.parse.quote(path)
    expected = tool_messages(tool_path, str(tmp_path), "zox", "unit.zox", disk) if disk else []
    server.write(open_document(uri, LATIN1_UNIT))
    assert diagnostics_of(published(server, uri)) == expected
    # Saved as UTF-8: the file is clean on disk too.
    with open(path, "wb") as f:
        f.write(LATIN1_UNIT.encode("utf-8"))
    server.write(note("textDocument/didSave", {"textDocument": {"uri": uri}}))
    assert diagnostics_of(published(server, uri)) == []
