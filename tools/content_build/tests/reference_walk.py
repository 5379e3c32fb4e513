"""The source walk written plainly in Python: the reference that
scrivel-scan is held to, byte for byte."""

import os
import stat

from scrivel_build.content import counts_as_content, name_problem
from scrivel_build.scan import Scan, add_problem
from scrivel_build.source_line import file_line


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
                                  e.is_symlink()) for e in it
                                 if counts_as_content(os.fsencode(e.name)))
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
                lines.append(file_line(path, st) + b"\n")
                if st.st_ctime_ns >= racy_from:
                    scan.racy.add(path)
            elif stat.S_ISDIR(st.st_mode):
                add_problem(scan, top, "folder-link", 0, path)
            else:
                add_problem(scan, top, "special", 0, path)
    finally:
        os.close(fd)
    return subfolders
