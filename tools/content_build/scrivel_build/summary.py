"""The last lines of a build: counts, then each failed file as the user would
open it, with the tool's first message about it."""

import os
import re
from dataclasses import dataclass, field

ERROR = b"*** ERROR *** : "
LINE = re.compile(rb"\((\d+)\): ")


@dataclass
class Summary:
    converted: int = 0
    removed: int = 0
    # (path relative to the root, line or 0, the tool's first message)
    failed: list[tuple[bytes, int, bytes]] = field(default_factory=list)


def failed_files(root: str, files: tuple[bytes, ...],
                 output: list[bytes]) -> list[tuple[bytes, int, bytes]]:
    """The files of a failed run that the tool's error messages name, each
    with its first message. A parse error reads `[root] path(line): ...`,
    any other `path: ...`."""
    tag = b"[" + os.fsencode(root) + b"] "
    first: dict[bytes, tuple[int, bytes]] = {}
    for raw in output:
        line = raw.rstrip(b"\r\n")
        if not line.startswith(ERROR):
            continue
        text = line[len(ERROR):]
        for path in files:
            if text.startswith(tag + path + b"("):
                m = LINE.match(text, len(tag) + len(path))
                if m:
                    first.setdefault(path, (int(m.group(1)), line))
                    break
            elif text.startswith(path + b": "):
                first.setdefault(path, (0, line))
                break
    return [(path, *first[path]) for path in files if path in first]


def failed_run_files(root: str, files: tuple[bytes, ...],
                     output: list[bytes]) -> list[tuple[bytes, int, bytes]]:
    """The files of a failed run, as `failed_files` names them; every file of
    the run when the run died without a word about any file."""
    failed = failed_files(root, files, output)
    return failed or [(f, 0, b"the tool's run over this file failed") for f in files]


def printable(path: bytes) -> str:
    """A path on one line of text: bytes that are not UTF-8 and the control
    characters a name may hold, escaped."""
    text = path.decode("utf-8", "backslashreplace")
    return text.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def summary_lines(summary: Summary, source: str, colour: bool) -> list[str]:
    """Every figure counts sources."""
    failed = len(summary.failed)
    red, plain = ("\x1b[31m", "\x1b[0m") if colour and failed else ("", "")
    sources = "source's" if summary.removed == 1 else "sources'"
    lines = [f"scrivel-build: {summary.converted} file{'s' if summary.converted != 1 else ''}"
             f" converted, {red}{failed} failed{plain}, {summary.removed} {sources} outputs"
             " removed"]
    for path, line, message in summary.failed:
        where = printable(os.fsencode(source) + b"/" + path)
        text = message.decode("utf-8", "replace")
        lines.append(f"{where}:{line}: {text}" if line else f"{where}: {text}")
    return lines
