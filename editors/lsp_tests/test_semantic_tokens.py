"""scrivel-lsp's semantic tokens, from the tool's own scanners, give the
shared table's classes: the static grammars are held to what the tool reads."""

from typing import Iterator

import pytest

from highlight_cases import CASES, Case
from lsp_support import Server

# The legend's names of the table's classes.
TYPES = {"keyword": "keyword", "name": "variable", "number": "number", "string": "string",
         "escape": "escape", "comment": "comment", "punctuation": "operator",
         "invalid": "invalid"}


def tokens_of(data: list[int], legend: list[str]) -> list[tuple[int, int, int, str]]:
    """(line, start, length, type) of each token of the protocol's encoding."""
    found = []
    line = start = 0
    for at in range(0, len(data), 5):
        delta_line, delta_start, length, kind, _ = data[at:at + 5]
        start = start + delta_start if delta_line == 0 else delta_start
        line += delta_line
        found.append((line, start, length, legend[kind]))
    return found


@pytest.fixture(scope="module")
def served(server_path: str) -> Iterator[tuple[Server, list[str]]]:
    """One server for all cases, and its legend."""
    running = Server(server_path)
    reply = running.initialize()
    provider = reply["result"]["capabilities"]["semanticTokensProvider"]
    assert (provider["full"], provider["range"]) == (True, True)
    yield running, provider["legend"]["tokenTypes"]
    running.process.kill()
    running.close()


@pytest.mark.parametrize("index", range(len(CASES)),
                         ids=[f"{c.format}:{c.text}:{c.target}" for c in CASES])
def test_class_of_each_case(served: tuple[Server, list[str]], index: int) -> None:
    server, legend = served
    case: Case = CASES[index]
    uri = f"file:///cases/{index}.{case.format}"
    server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                 "params": {"textDocument": {"uri": uri, "languageId": case.format, "version": 1,
                                             "text": case.text + "\n"}}})
    server.send({"jsonrpc": "2.0", "id": index, "method": "textDocument/semanticTokens/full",
                 "params": {"textDocument": {"uri": uri}}})
    tokens = tokens_of(server.until(lambda m: m.get("id") == index)["result"]["data"], legend)
    at = case.text.index(case.target, case.start)
    covering = [kind for line, start, length, kind in tokens
                if line == 0 and start <= at < start + length]
    assert covering == [TYPES[case.cls]], tokens
