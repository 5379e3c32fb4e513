"""A bare client of scrivel-lsp over its standard streams, and the tool's
own messages about a file, for the tests to compare."""

import json
import os
import re
import select
import shutil
import subprocess
import time
from typing import Any, Optional

Message = dict[str, Any]

# "*** ERROR *** : [ROOT] PATH(LINE): text"
TOOL_LINE = re.compile(r"^\*\*\* (ERROR|WARNING) \*\*\* : \[[^]]*\] (.+?)\((\d+)\): (.*)$")


def frame(body: bytes) -> bytes:
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def encode(message: Message) -> bytes:
    return frame(json.dumps(message).encode("utf-8"))


class Server:
    """One scrivel-lsp process; what it writes is read back message by
    message, each within a bounded time."""

    def __init__(self, path: str) -> None:
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.pending = b""

    def write(self, data: bytes) -> None:
        assert self.process.stdin is not None
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message: Message) -> None:
        self.write(encode(message))

    def _fill(self, deadline: float) -> bool:
        assert self.process.stdout is not None
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.process.stdout], [], [], left)
        if not ready:
            return False
        data = os.read(self.process.stdout.fileno(), 1 << 20)
        if not data:
            return False
        self.pending += data
        return True

    def receive(self, timeout: float = 30) -> Optional[Message]:
        """The next message, or None when none came in time or the server ended."""
        deadline = time.monotonic() + timeout
        while b"\r\n\r\n" not in self.pending:
            if not self._fill(deadline):
                return None
        header, _, rest = self.pending.partition(b"\r\n\r\n")
        found = re.search(rb"Content-Length: (\d+)", header)
        assert found is not None, header
        length = int(found.group(1))
        self.pending = rest
        while len(self.pending) < length:
            if not self._fill(deadline):
                return None
        body, self.pending = self.pending[:length], self.pending[length:]
        return json.loads(body)  # type: ignore[no-any-return]

    def until(self, wanted: "Any", timeout: float = 30) -> Message:
        """The first message for which wanted(message) holds; the others are dropped."""
        deadline = time.monotonic() + timeout
        while True:
            message = self.receive(max(0.0, deadline - time.monotonic()))
            assert message is not None, "no such message came"
            if wanted(message):
                return message

    def initialize(self, capabilities: Optional[Message] = None) -> Message:
        self.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"processId": None, "rootUri": None,
                              "capabilities": capabilities or {}}})
        reply = self.until(lambda m: m.get("id") == 0)
        self.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        return reply

    def close(self) -> int:
        if self.process.stdin is not None and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        try:
            return self.process.wait(timeout=30)
        finally:
            if self.process.poll() is None:
                self.process.kill()


def diagnostics_of(message: Message) -> list[tuple[int, str]]:
    """(line from 1, message) of each diagnostic published."""
    return [(d["range"]["start"]["line"] + 1, d["message"])
            for d in message["params"]["diagnostics"]]


# The command the tool runs under, if any: wine64 for a Windows build.
TOOL_RUNNER: list[str] = []


def tool_messages(tool: str, base: str, kind: str, name: str, data: bytes) -> list[tuple[int, str]]:
    """(line, message) of every line message of the tool about `data` saved
    as `name` in a content root: the tool staged under base/bin/x/."""
    staged = os.path.join(base, "bin", "x", "scrivel.exe" if tool.endswith(".exe") else "scrivel")
    if not os.path.exists(staged):
        os.makedirs(os.path.dirname(staged))
        shutil.copy(tool, staged)
    source = os.path.join(base, "R", name)
    os.makedirs(os.path.dirname(source), exist_ok=True)
    with open(source, "wb") as f:
        f.write(data)
    run = subprocess.run([*TOOL_RUNNER, staged, "-root", "R", "-format", kind, name],
                         capture_output=True, timeout=60, cwd=base)
    found = []
    for line in run.stderr.decode("utf-8", "replace").splitlines():
        match = TOOL_LINE.match(line)
        if match and match.group(2) == name:
            found.append((int(match.group(3)), match.group(4)))
    return found
