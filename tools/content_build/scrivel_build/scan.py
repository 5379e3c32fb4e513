"""Walks the source tree once and answers each file with what identifies its
contents without reading it: size, modification and status-change times (in
nanoseconds), inode and device. A file changed when any of them changed,
whichever way its times moved.

The walk is the program scrivel-scan, installed beside this package: a
no-op build is mostly this walk, and in Python it cost three times a
`find -newer` of the tree."""

import os
import subprocess
from dataclasses import dataclass, field
from functools import cached_property

from .content import PROBLEMS
from .errors import Refused, show

SCANNER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "scrivel-scan")

WARNINGS = {"folder-link": "not following the symbolic link to a folder"}


@dataclass
class Scan:
    # A line a file, `path TAB size mtime ctime inode device LF`, a folder's
    # files together with names sorted, folders depth first: the same tree
    # gives the same bytes, so an unchanged tree is one comparison.
    blob: bytes = b""
    same: bool = False       # the lines equal the previous build's: `blob` is not filled
    racy: set[bytes] = field(default_factory=set)   # changed at or after the probe
    folders: list[bytes] = field(default_factory=list)
    problems: list[str] = field(default_factory=list)   # the walk is incomplete
    warnings: list[str] = field(default_factory=list)
    # Entries the tool cannot take, each failing alone: (path, why).
    bad: list[tuple[bytes, str]] = field(default_factory=list)

    @cached_property
    def lines(self) -> list[bytes]:
        """The files' lines, without their line feeds."""
        return self.blob.split(b"\n")[:-1]

    @cached_property
    def files(self) -> list[bytes]:
        return [line[:line.rfind(b"\t")] for line in self.lines]


def add_problem(scan: Scan, source: bytes, code: str, error: int, path: bytes) -> None:
    if code in WARNINGS:
        scan.warnings.append(f"{show(path)}: {WARNINGS[code]}")
    elif code == "unreadable":
        full = source + b"/" + path if path else source
        scan.problems.append(f"{show(full)}: cannot read the folder ({os.strerror(error)})")
    elif code == "stat":
        scan.bad.append((path, os.strerror(error)))
    else:
        scan.bad.append((path, PROBLEMS.get(code, code)))


def _program() -> str:
    if not os.access(SCANNER, os.X_OK):
        raise Refused(f"{SCANNER}: the source walk is not installed beside scrivel-build")
    return SCANNER


def scan_tree(source: str, cache_prefix: int, racy_from: int, previous: str) -> Scan:
    """The files and folders under `source`; cache_prefix is the length of the
    cache path in front of a file's path, for the tool's path limit;
    `previous` the file of the last build's lines, or ""."""
    args = [_program(), source, str(cache_prefix), str(racy_from)]
    return _run(args + ([previous] if previous else []), b"", source)


def scan_paths(source: str, paths: list[bytes], cache_prefix: int, racy_from: int) -> Scan:
    """What the walk would say of each of `paths` (relative to `source`), in
    their order: a line for each file, a bad entry for each name the tool
    cannot carry; nothing for a path that is gone, hidden or a folder."""
    args = [_program(), "--paths", source, str(cache_prefix), str(racy_from)]
    return _run(args, b"".join(p + b"\0" for p in paths), source)


def sections(data: bytes) -> dict[bytes, bytes]:
    found = {}
    at = 0
    while at < len(data):
        end = data.index(b"\n", at)
        name, _, size = data[at:end].partition(b" ")
        at = end + 1 + int(size)
        if at > len(data):
            raise ValueError("cut")
        found[name] = data[end + 1:at]
    return found


def _run(args: list[str], paths: bytes, source: str) -> Scan:
    run = subprocess.run(args, input=paths, stdout=subprocess.PIPE)
    try:
        found = sections(run.stdout)
        parts = [found[name] for name in (b"racy", b"folders", b"problems")]
        same = b"same" in found
        files = b"" if same else found[b"files"]
    except (ValueError, KeyError):
        parts = []
    if run.returncode != 0 or not parts:
        raise Refused(f"{source}: the walk of the source tree failed")
    racy, folders, problems = parts
    scan = Scan(files, same, set(racy.split(b"\0")[:-1]), folders.split(b"\0")[:-1])
    fields = problems.split(b"\0")[:-1]
    top = os.fsencode(source)
    for i in range(0, len(fields) - 2, 3):
        add_problem(scan, top, fields[i].decode(), int(fields[i + 1]), fields[i + 2])
    return scan
