"""Walks the source tree once and answers each file with what identifies its
contents without reading it: size, modification and status-change times (in
nanoseconds), inode and device. A file changed when any of them changed,
whichever way its times moved.

The walk is the program scrivel-scan where it is installed beside this
package (a no-op build is mostly this walk, and in Python it cost three times
a `find -newer` of the tree); otherwise the same walk in Python, which gives
the same bytes."""

import os
import stat
import subprocess
from dataclasses import dataclass, field
from functools import cached_property

from .errors import Refused, show
from .settings import PATH_LIMIT

SCANNER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "scrivel-scan")

# What each problem code of a walk means for the user.
PROBLEMS = {
    "linebreak": "Ninja cannot express a line break in a file name",
    "tab": "Ninja's log cannot hold a tab in a file name",
    "utf8": "the name is not UTF-8, which the tool cannot open",
    "dash": "the tool would read a name beginning with '-' as an option",
    "long": f"its cache path would be longer than the tool's {PATH_LIMIT} bytes",
    "dangling": "dangling symbolic link",
    "special": "not a regular file",
}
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
    problems: list[str] = field(default_factory=list)
    warnings: list[str] = field(default_factory=list)

    @cached_property
    def lines(self) -> list[bytes]:
        """The files' lines, without their line feeds."""
        return self.blob.split(b"\n")[:-1]

    @cached_property
    def files(self) -> list[bytes]:
        return [line[:line.rfind(b"\t")] for line in self.lines]


def name_problem(path: bytes, cache_prefix: int) -> "str | None":
    """The code of why a source path cannot be handed to the tool, or None."""
    if b"\n" in path or b"\r" in path:
        return "linebreak"
    if b"\t" in path:
        return "tab"
    if not path.isascii():
        try:
            path.decode("utf-8")
        except UnicodeDecodeError:
            return "utf8"
    if path.startswith(b"-"):
        return "dash"
    if cache_prefix and cache_prefix + len(path) > PATH_LIMIT:
        return "long"
    return None


def add_problem(scan: Scan, source: bytes, code: str, error: int, path: bytes) -> None:
    if code in WARNINGS:
        scan.warnings.append(f"{show(path)}: {WARNINGS[code]}")
    elif code == "unreadable":
        full = source + b"/" + path if path else source
        scan.problems.append(f"{show(full)}: cannot read the folder ({os.strerror(error)})")
    elif code == "stat":
        scan.problems.append(f"{show(path)}: {os.strerror(error)}")
    else:
        scan.problems.append(f"{show(path)}: {PROBLEMS.get(code, code)}")


def scan_tree(source: str, cache_prefix: int, racy_from: int, previous: str) -> Scan:
    """The files and folders under `source`; cache_prefix is the length of the
    cache path in front of a file's path, for the tool's path limit;
    `previous` the file of the last build's lines, or ""."""
    if os.access(SCANNER, os.X_OK):
        return scan_with_program(source, cache_prefix, racy_from, previous)
    scan = scan_in_python(source, cache_prefix, racy_from)
    if previous:
        try:
            with open(previous, "rb") as f:
                scan.same = f.read() == scan.blob
        except OSError:
            pass
    if scan.same:
        scan.blob = b""
    return scan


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


def scan_with_program(source: str, cache_prefix: int, racy_from: int, previous: str) -> Scan:
    args = [SCANNER, source, str(cache_prefix), str(racy_from)] + ([previous] if previous else [])
    run = subprocess.run(args, stdout=subprocess.PIPE)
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


def scan_in_python(source: str, cache_prefix: int, racy_from: int) -> Scan:
    scan = Scan()
    lines: list[bytes] = []
    pending = [b""]
    top = os.fsencode(source)
    while pending:
        rel = pending.pop()
        subfolders = _scan_folder(top, rel, cache_prefix, racy_from, scan, lines)
        pending.extend(reversed(subfolders))
    scan.blob = b"".join(lines)
    return scan


def _scan_folder(top: bytes, rel: bytes, cache_prefix: int, racy_from: int, scan: Scan,
                 lines: list[bytes]) -> list[bytes]:
    scan.folders.append(rel)
    try:
        fd = os.open(top + b"/" + rel if rel else top, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError as error:
        add_problem(scan, top, "unreadable", error.errno, rel)
        return []
    subfolders = []
    try:
        try:
            with os.scandir(fd) as it:
                entries = sorted((os.fsencode(e.name), e.is_dir(follow_symlinks=False),
                                  e.is_symlink()) for e in it)
        except OSError as error:
            add_problem(scan, top, "unreadable", error.errno, rel)
            return []
        prefix = rel + b"/" if rel else b""
        for name, is_dir, is_link in entries:
            path = prefix + name
            if is_dir:
                problem = name_problem(path, 0)
                if problem:
                    add_problem(scan, top, problem, 0, path + b"/")
                else:
                    subfolders.append(path)
                continue
            try:
                st = os.stat(name, dir_fd=fd, follow_symlinks=is_link)
            except FileNotFoundError:
                if is_link:
                    add_problem(scan, top, "dangling", 0, path)
                continue     # deleted while we looked: it is gone
            except OSError as error:
                add_problem(scan, top, "stat", error.errno, path)
                continue
            if stat.S_ISREG(st.st_mode):
                problem = name_problem(path, cache_prefix)
                if problem:
                    add_problem(scan, top, problem, 0, path)
                    continue
                lines.append(b"%s\t%d %d %d %d %d\n" % (
                    path, st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino, st.st_dev))
                if st.st_ctime_ns >= racy_from:
                    scan.racy.add(path)
            elif stat.S_ISDIR(st.st_mode):
                add_problem(scan, top, "folder-link", 0, path)
            else:
                add_problem(scan, top, "special", 0, path)
    finally:
        os.close(fd)
    return subfolders
