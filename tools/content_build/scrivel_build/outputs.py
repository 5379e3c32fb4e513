"""The output trees: removing what deleted sources left, and noticing
outputs deleted by hand. Paths to delete come only from our own lists or
from walking the two output trees, so nothing outside them is touched."""

import os
import stat
import sys
from typing import Iterable

from .errors import show
from .settings import Settings

TREES = (b"@cache", b"@dep")
ATOMIC = b".atomic"


FOLDER_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


def _open_folder(tree: bytes, parts: list[bytes]) -> int:
    """The folder tree/parts..., opened one name at a time without following
    a symbolic link: a link in an output tree leads out of it. -1 when any
    part is missing, not a folder or a link."""
    try:
        fd = os.open(tree, FOLDER_FLAGS)
    except OSError:
        return -1
    for part in parts:
        try:
            inner = os.open(part, FOLDER_FLAGS, dir_fd=fd)
        except OSError:
            os.close(fd)
            return -1
        os.close(fd)
        fd = inner
    return fd


def _remove_file(tree: bytes, rel: bytes) -> bool:
    """Deletes the regular file tree/rel; never a link, nor anything a link
    in its path leads to."""
    parts = rel.split(b"/")
    fd = _open_folder(tree, parts[:-1])
    if fd < 0:
        return False
    try:
        st = os.stat(parts[-1], dir_fd=fd, follow_symlinks=False)
        if not stat.S_ISREG(st.st_mode):
            return False
        os.unlink(parts[-1], dir_fd=fd)
        return True
    except FileNotFoundError:
        return False
    except OSError as error:
        print(f"scrivel-build: cannot remove {show(tree + b'/' + rel)}: {error.strerror}",
              file=sys.stderr)
        return False
    finally:
        os.close(fd)


def _prune(folders: set[bytes], tree: bytes) -> None:
    """Removes the folders (relative to the tree) that are now empty, up to
    the tree's top."""
    for folder in sorted(folders, key=len, reverse=True):
        parts = folder.split(b"/") if folder else []
        while parts:
            fd = _open_folder(tree, parts[:-1])
            if fd < 0:
                break
            try:
                os.rmdir(parts[-1], dir_fd=fd)
            except OSError:
                break
            finally:
                os.close(fd)
            parts.pop()


def remove_outputs(settings: Settings, gone: Iterable[bytes]) -> int:
    """Deletes the cache and dependency files of sources that are gone, and the
    folders that this empties; answers how many sources had an output."""
    resources = os.fsencode(settings.resources)
    removed: set[bytes] = set()
    for tree in (resources + b"/" + t for t in TREES):
        emptied = set()
        for rel in gone:
            for path in (rel, rel + ATOMIC):
                if _remove_file(tree, path):
                    removed.add(rel)
                    emptied.add(path.rpartition(b"/")[0])
        _prune(emptied, tree)
    return len(removed)


def remove_orphans(settings: Settings, sources: set[bytes]) -> int:
    """Without a record of the last build: deletes every output whose source
    is not among `sources`, found by walking the output trees themselves;
    answers how many sources had an output."""
    resources = os.fsencode(settings.resources)
    removed: set[bytes] = set()
    for tree in (resources + b"/" + t for t in TREES):
        emptied = set()
        pending = [b""]
        while pending:
            rel = pending.pop()
            fd = _open_folder(tree, rel.split(b"/") if rel else [])
            if fd < 0:
                continue
            try:
                with os.scandir(fd) as it:
                    entries = [(os.fsencode(e.name), e.is_dir(follow_symlinks=False),
                                e.is_file(follow_symlinks=False)) for e in it]
            except OSError:
                continue
            finally:
                os.close(fd)
            for name, is_dir, is_file in entries:
                path = rel + b"/" + name if rel else name
                if is_dir:
                    pending.append(path)
                    continue
                source = path[:-len(ATOMIC)] if path.endswith(ATOMIC) else path
                if is_file and source not in sources and _remove_file(tree, path):
                    removed.add(source)
                    emptied.add(rel)
        _prune(emptied, tree)
    return len(removed)


def folder_line(key: bytes, path: bytes, racy_from: int) -> bytes:
    """`key TAB mtime ctime inode device LF` of one output folder. A folder
    changed within the tick of the probe could change again unseen, so it is
    written as racy and looked into next time."""
    try:
        st = os.stat(path, follow_symlinks=False)
    except OSError:
        return key + b"\tmissing\n"
    if st.st_ctime_ns >= racy_from:
        return key + b"\tracy\n"
    return b"%s\t%d %d %d %d\n" % (key, st.st_mtime_ns, st.st_ctime_ns, st.st_ino, st.st_dev)


def output_folder_lines(settings: Settings, folders: Iterable[bytes],
                        racy_from: int) -> dict[bytes, bytes]:
    """The line of each output folder of source folders `folders`, by key."""
    resources = os.fsencode(settings.resources)
    lines = {}
    for folder in folders:
        for tree in TREES:
            key = tree + b"/" + folder if folder else tree
            lines[key] = folder_line(key, resources + b"/" + key, racy_from)
    return lines


def names_in_both(settings: Settings, folder: bytes) -> set[bytes]:
    """The names present in both output folders of a source folder."""
    resources = os.fsencode(settings.resources)
    present: list[set[bytes]] = []
    for tree in TREES:
        path = resources + b"/" + tree + (b"/" + folder if folder else b"")
        try:
            present.append(set(os.listdir(path)))
        except OSError:
            present.append(set())
    return present[0] & present[1]
