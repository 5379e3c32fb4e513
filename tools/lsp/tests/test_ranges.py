"""A diagnostic's range is the token the scanner stood on when the tool
posted the message, in the client's characters; the whole line when the
message is about another line than the scanner's."""

import pytest

from lsp_support import Server
from test_protocol import open_document, published

UNIT = 'ZoxNunit\n{\nu : n\n{\n%s\n}\n}\n'
MATERIAL = 'material: "m" {\n%s\n}\n'

# Format, the line with the fault, the text the range covers (or None for
# the whole line), and the message's start.
CASES = [
    ("zox", "  a : 1 ` 2", "`", "Invalid character '`'"),
    ("zox", '  s : "\u00e9\U0001f600" ~', "~", "Invalid character '~'"),
    ("zox", "  seats 4", "4", "syntax error"),
    ("zox", '  s : "a\\tb"', "\\t", "Invalid escape sequence"),
    ("mat", "    tint_x: 1", "_", "Invalid character '_'"),
    ("mat", "    materials: 1", "materials", "Invalid attribute name"),
    ("mat", "    diffuse {1, 1, 1}", "{", "Missing ':'"),
    ("mat", '    texture_name[0]: "\u00e9\U0001f600"', '"\u00e9\U0001f600"', "Invalid string"),
]


@pytest.mark.parametrize("utf8", [False, True], ids=["utf-16", "utf-8"])
@pytest.mark.parametrize("kind,line,covered,message", CASES, ids=[c[1] for c in CASES])
def test_range_of_a_message(server_path: str, utf8: bool, kind: str, line: str, covered: str,
                            message: str) -> None:
    server = Server(server_path)
    reply = server.initialize({"general": {"positionEncodings": ["utf-8"]}} if utf8 else {})
    assert reply["result"]["capabilities"]["positionEncoding"] == ("utf-8" if utf8 else "utf-16")
    text = (UNIT if kind == "zox" else MATERIAL) % line
    uri = f"file:///r/a.{kind}"
    server.write(open_document(uri, text))
    diagnostics = published(server, uri)["params"]["diagnostics"]
    found = [d for d in diagnostics if d["message"].startswith(message)]
    assert len(found) == 1, diagnostics
    number = text.split("\n").index(line)
    at = line.index(covered)

    def units(part: str) -> int:
        return len(part.encode("utf-8" if utf8 else "utf-16-le")) // (1 if utf8 else 2)
    assert found[0]["range"] == {"start": {"line": number, "character": units(line[:at])},
                                 "end": {"line": number,
                                         "character": units(line[:at + len(covered)])}}
    server.close()
