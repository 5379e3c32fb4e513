"""JSON-RPC exchanges with the real server process: the protocol, bad
input of every kind, and the server still answering afterwards."""

import os
from typing import Any, Callable

import pytest

from lsp_support import Message, Server, diagnostics_of, encode, frame

Check = Callable[[Message], bool]


def error(code: int, id: Any = None) -> Check:
    return lambda m: bool(m.get("id", "absent") == id and m.get("error", {}).get("code") == code)


def log(part: str) -> Check:
    return lambda m: bool(m.get("method") == "window/logMessage"
                          and part in m["params"]["message"])


def request(method: str, id: Any = 1, params: Any = None) -> bytes:
    return encode({"jsonrpc": "2.0", "id": id, "method": method, "params": params or {}})


def note(method: str, params: Any) -> bytes:
    return encode({"jsonrpc": "2.0", "method": method, "params": params})


# What the client sends after initialize, and what the first message back must be.
EXCHANGES = [
    ("not JSON", frame(b"{\"jsonrpc\": \"2.0\", "), error(-32700)),
    ("JSON but not an object", frame(b"[1, 2]"), error(-32600)),
    ("nested deeper than any message", frame(b"[" * 65 + b"]" * 65), error(-32600)),
    ("no method", encode({"jsonrpc": "2.0", "id": 5}), error(-32600, 5)),
    ("a method that is not a string", encode({"jsonrpc": "2.0", "id": 6, "method": 3}),
     error(-32600, 6)),
    ("an id that is an object", encode({"jsonrpc": "2.0", "id": {}, "method": "shutdown"}),
     error(-32600)),
    ("unknown request", request("textDocument/rename", 7), error(-32601, 7)),
    ("unknown notification", note("workspace/didChangeWatchedFiles", {}),
     log("unknown notification")),
    ("initialize twice", request("initialize", 8), error(-32600, 8)),
    ("no Content-Length", b"Content-Type: x\r\n\r\n", error(-32700)),
    ("a Content-Length that is not a number", b"Content-Length: 1x2\r\n\r\n", error(-32700)),
    ("a header block that never ends", b"Z" * 20000, error(-32700)),
    ("text that is not UTF-8",
     frame(b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
           b'{"uri":"file:///a.zox","languageId":"zox","version":1,"text":"\xff\xfe"}}}'),
     error(-32700)),
    ("didOpen without text",
     note("textDocument/didOpen", {"textDocument": {"uri": "file:///a.zox"}}),
     log("without a uri and a text")),
    ("didOpen with params of the wrong type", note("textDocument/didOpen", [1]),
     log("without a uri")),
    ("a change of a file not open",
     note("textDocument/didChange", {"textDocument": {"uri": "file:///b.zox", "version": 2},
                                     "contentChanges": [{"text": ""}]}), log("which is not open")),
    ("a response to nothing, then a request",
     encode({"jsonrpc": "2.0", "id": 99, "result": None}) + request("nothing/here", 9),
     error(-32601, 9)),
    ("junk before a header",
     b"garbage" + request("nothing/here", 10), error(-32601, 10)),
]


@pytest.mark.parametrize("name,data,check", EXCHANGES, ids=[e[0] for e in EXCHANGES])
def test_exchange(server: Server, name: str, data: bytes, check: Check) -> None:
    server.write(data)
    reply = server.receive()
    assert reply is not None and check(reply), reply
    # Still serving: the next request is answered.
    server.write(request("shutdown", 100))
    assert server.until(lambda m: m.get("id") == 100)["result"] is None


def test_before_initialize(server_path: str) -> None:
    server = Server(server_path)
    server.write(request("shutdown", 1))
    assert error(-32002, 1)(server.until(lambda m: "id" in m))
    server.write(note("exit", {}))
    assert server.close() == 1


@pytest.mark.parametrize("shutdown,code", [(True, 0), (False, 1)])
def test_exit_code(server: Server, shutdown: bool, code: int) -> None:
    if shutdown:
        server.write(request("shutdown", 1))
        server.until(lambda m: m.get("id") == 1)
        # After shutdown a request is refused.
        server.write(request("shutdown", 2))
        assert error(-32600, 2)(server.until(lambda m: m.get("id") == 2))
    server.write(note("exit", {}))
    assert server.process.wait(timeout=30) == code


@pytest.mark.parametrize("cut", [b"Content-Len", b"Content-Length: 100\r\n\r\n{\"jsonrpc\""])
def test_client_vanishes_mid_message(server: Server, cut: bytes) -> None:
    server.write(cut)
    assert server.close() == 1
    assert server.process.stderr is not None
    assert b"went away in the middle of a message" in server.process.stderr.read()


def peak_memory(server: Server) -> int:
    with open(f"/proc/{server.process.pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM")


def open_document(uri: str, text: str, language: str = "") -> bytes:
    return note("textDocument/didOpen",
                {"textDocument": {"uri": uri, "languageId": language, "version": 1, "text": text}})


def published(server: Server, uri: str) -> Message:
    return server.until(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                        and m["params"]["uri"] == uri)


def test_huge_document_and_huge_message(server: Server, sanitized: bool) -> None:
    # A message over the limit (100 MiB of text) is read past without being kept.
    line = "unit : name { a : 1 }\n"
    server.write(open_document("file:///huge.zox", line * ((100 << 20) // len(line))))
    assert log("is over the limit of 48 MiB and was skipped")(server.until(lambda m: "method" in m))
    # A text within the message limit but over the document limit is
    # refused with a diagnostic, and not kept.
    text = line * ((40 << 20) // len(line))
    server.write(open_document("file:///big.zox", text))
    message = published(server, "file:///big.zox")
    assert [d["message"] for d in message["params"]["diagnostics"]] == [
        f"scrivel-lsp: not checked as you type: {len(text)} bytes, over the limit of 32 MiB "
        "(or of 256 MiB for all open files); the build still checks it."]
    # The whole text of a small file brings it back.
    server.write(change("file:///big.zox", 2, {"text": "x"}))
    assert diagnostics_of(published(server, "file:///big.zox"))[0][0] == 1
    # Values that would take many times their bytes as a tree are refused.
    for body in (b"[" * 5_000_000 + b"]" * 5_000_000, b"[" + b"0," * 5_000_000 + b"0]"):
        server.write(frame(body))
        assert error(-32600)(server.until(lambda m: "error" in m))
    if not sanitized:
        assert peak_memory(server) < 256 << 20


def change(uri: str, version: int, *changes: Message) -> bytes:
    return note("textDocument/didChange",
                {"textDocument": {"uri": uri, "version": version}, "contentChanges": list(changes)})


def span(line: int, start: int, end_line: int, end: int) -> Message:
    return {"start": {"line": line, "character": start},
            "end": {"line": end_line, "character": end}}


GOOD_MAT = 'material: "m" {\n    diffuse: {1, 1, 1}\n}\n'


def test_document_life(server: Server) -> None:
    uri = "file:///w/m.mat"
    server.write(open_document(uri, GOOD_MAT))
    assert diagnostics_of(published(server, uri)) == []
    # Incremental: the colon after diffuse goes.
    server.write(change(uri, 2, {"range": span(1, 11, 1, 12), "text": ""}))
    message = published(server, uri)
    assert message["params"]["version"] == 2
    assert diagnostics_of(message) == [(2, "Missing ':' (attribute: diffuse)")]
    diagnostic = message["params"]["diagnostics"][0]
    # At the token where the grammar saw the fault.
    assert diagnostic["range"] == span(1, 12, 1, 13)
    assert (diagnostic["severity"], diagnostic["source"]) == (1, "scrivel")
    # Two changes in one message, then a whole text.
    server.write(change(uri, 3, {"range": span(1, 11, 1, 11), "text": ":"},
                        {"range": span(0, 0, 0, 0), "text": "// first\n"}))
    assert diagnostics_of(published(server, uri)) == []
    server.write(change(uri, 4, {"text": "material"}))
    assert len(diagnostics_of(published(server, uri))) == 1
    # Saved with its text, closed.
    server.write(note("textDocument/didSave", {"textDocument": {"uri": uri}, "text": GOOD_MAT}))
    assert diagnostics_of(published(server, uri)) == []
    server.write(note("textDocument/didClose", {"textDocument": {"uri": uri}}))
    assert diagnostics_of(published(server, uri)) == []


def test_a_change_without_a_range_it_can_read(server: Server) -> None:
    uri = "file:///w/m.mat"
    server.write(open_document(uri, GOOD_MAT))
    published(server, uri)
    server.write(change(uri, 2, {"range": {"start": 1}, "text": ""}))
    assert diagnostics_of(published(server, uri)) == [
        (1, "scrivel-lsp: not checked: a change could not be read; "
            "save the file or open it again.")]
    server.write(change(uri, 3, {"text": GOOD_MAT}))
    assert diagnostics_of(published(server, uri)) == []


@pytest.mark.parametrize("uri,language,text,expected", [
    ("untitled:1", "zox", "unit : a { b 1 }",
     [(1, "syntax error. Most likely missing '}', '[', ']', ':', "
          "attribute value or quote(\") error")]),
    ("untitled:2", "mat", "material: \"m\" {\n diffuse {1,1,1}\n}", [(2, "Missing ':'")]),
    ("untitled:3", "plaintext", "material {", []),
    # The extension wins over the language id.
    ("file:///x.mat", "zox", "material: \"m\" {\n diffuse {1,1,1}\n}", [(2, "Missing ':'")]),
])
def test_format_from_extension_or_language(server: Server, uri: str, language: str, text: str,
                                           expected: list[tuple[int, str]]) -> None:
    server.write(open_document(uri, text, language))
    found = diagnostics_of(published(server, uri))
    assert [(line, message.split(" (")[0]) for line, message in found] == expected


def test_message_quoting_bytes_that_are_not_utf8(server: Server) -> None:
    # The escape puts the byte 0xFF into the string, and the tool quotes it.
    uri = "file:///e.zox"
    server.write(open_document(uri, 'ZoxNunit\n{\nu : n\n{\n a : "\\xff"\n}\n}\n'))
    assert diagnostics_of(published(server, uri)) == [
        (5, "Invalid UTF-8 in string \"\ufffd\" (unit type: u, attribute a)")]


def test_utf8_positions_when_offered(server_path: str) -> None:
    server = Server(server_path)
    reply = server.initialize({"general": {"positionEncodings": ["utf-8", "utf-16"]}})
    assert reply["result"]["capabilities"]["positionEncoding"] == "utf-8"
    uri = "file:///u.mat"
    server.write(open_document(uri, 'material: "\u00e9" {\n diffuse {1,1,1}\n}'))
    published(server, uri)
    # Byte 14 is the blank before the brace; in UTF-16 units it would be the brace.
    server.write(change(uri, 2, {"range": span(0, 14, 0, 15), "text": "\n"}))
    assert diagnostics_of(published(server, uri))[-1] == (3, "Missing ':' (attribute: diffuse)")
    server.write(note("exit", {}))
    server.close()


def json_text(path: str) -> str:
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CORPORA = [(os.path.join(folder, name), kind)
           for folder, kind in ((os.path.join(SOURCE, "samples/content/units"), "zox"),
                                (os.path.join(SOURCE, "samples/content/units/props"), "zox"),
                                (os.path.join(SOURCE, "samples/content/materials"), "mat"),
                                (os.path.join(SOURCE, "fuzz/corpus/zox_parse"), "zox"),
                                (os.path.join(SOURCE, "fuzz/corpus/mat_parse"), "mat"))
           for name in sorted(os.listdir(folder)) if name.endswith("." + kind)]


def test_same_messages_as_the_tool(server: Server, tool_path: str,
                                   tmp_path: "os.PathLike[str]") -> None:
    from lsp_support import tool_messages
    for path, kind in CORPORA:
        with open(path, "rb") as f:
            data = f.read()
        # The client sees text: bytes that are not UTF-8 cannot reach the server.
        text = data.decode("utf-8", "replace")
        name = f"{kind}/{os.path.basename(path)}"
        expected = tool_messages(tool_path, str(tmp_path), kind, name, text.encode("utf-8"))
        uri = f"file:///corpus/{name}"
        server.write(open_document(uri, text))
        assert diagnostics_of(published(server, uri)) == expected, path
    assert any(kind == "zox" for _, kind in CORPORA) and any(kind == "mat" for _, kind in CORPORA)
