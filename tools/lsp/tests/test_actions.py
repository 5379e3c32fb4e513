"""Code actions through the protocol: each quick fix, applied, gives text
on which the tool's message is gone."""

from typing import Any, Optional

import pytest

from lsp_support import Server, diagnostics_of
from test_protocol import open_document, published

UNIT = "ZoxNunit\n{\n%s\n}\n"
MATERIAL = 'material: "m" {\n%s\n}\n'

# Format, text, the line (from 0) asked about, the fix's title and the
# text after it (None: no fix is offered).
CASES = [
    ("mat", MATERIAL % "    diffuse {1, 1, 1}", 1, "Insert ':'",
     MATERIAL % "    diffuse: {1, 1, 1}"),
    ("mat", 'material: "m"\n    diffuse: {1, 1, 1}\n}\n', 1, "Insert '{'",
     'material: "m" {\n    diffuse: {1, 1, 1}\n}\n'),
    ("mat", MATERIAL % "    difuse: {1, 1, 1}", 1, "Change to 'diffuse'",
     MATERIAL % "    diffuse: {1, 1, 1}"),
    ("mat", MATERIAL % "    Diffuse: {1, 1, 1}", 1, "Change to 'diffuse'",
     MATERIAL % "    diffuse: {1, 1, 1}"),
    ("mat", MATERIAL % "    queuebias: 2", 1, "Change to 'queue_bias'",
     MATERIAL % "    queue_bias: 2"),
    ("mat", MATERIAL % "    wobble: 2", 1, None, None),
    ("zox", UNIT % "v units.v\n{\n  a: 1\n}", 2, "Insert ':'", UNIT % "v : units.v\n{\n  a: 1\n}"),
    ("zox", UNIT % "v : units.v\n  a: 1\n}", 3, "Insert '{'", UNIT % "v : units.v {\n  a: 1\n}"),
    ("zox", "ZoxNunit\nv : w { a: 1 }\n}\n", 1, "Insert '{'", "ZoxNunit\n{\nv : w { a: 1 }\n}\n"),
]


def offset(text: str, position: Any) -> int:
    lines = text.split("\n")
    return sum(len(line) + 1 for line in lines[:position["line"]]) + int(position["character"])


@pytest.mark.parametrize("kind,text,line,title,fixed", CASES,
                         ids=[str(i) for i in range(len(CASES))])
def test_quick_fix(server: Server, kind: str, text: str, line: int, title: Optional[str],
                   fixed: Optional[str]) -> None:
    uri = f"file:///q/a.{kind}"
    server.write(open_document(uri, text))
    before = diagnostics_of(published(server, uri))
    assert before != []
    span = {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 0}}
    server.send({"jsonrpc": "2.0", "id": 1, "method": "textDocument/codeAction",
                 "params": {"textDocument": {"uri": uri}, "range": span,
                            "context": {"diagnostics": []}}})
    actions = server.until(lambda m: m.get("id") == 1)["result"]
    if title is None:
        assert actions == []
        return
    assert [a["title"] for a in actions] == [title]
    edit = actions[0]["edit"]["changes"][uri][0]
    start, end = offset(text, edit["range"]["start"]), offset(text, edit["range"]["end"])
    assert text[:start] + edit["newText"] + text[end:] == fixed
    server.write(open_document(uri, fixed))
    after = diagnostics_of(published(server, uri))
    assert len(after) < len(before)
