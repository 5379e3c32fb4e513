"""The output trees: removing what deleted sources left, and noticing
outputs deleted by hand. Paths to delete come only from our own lists or
from walking the two output trees, so nothing outside them is touched."""

import os
import sys
from typing import Iterable

from .errors import show
from .settings import Settings

TREES = (b"@cache", b"@dep")
ATOMIC = b".atomic"


def _remove_file(path: bytes) -> bool:
    try:
        if os.path.isfile(path) and not os.path.islink(path):
            os.unlink(path)
            return True
    except OSError as error:
        print(f"scrivel-build: cannot remove {show(path)}: {error.strerror}", file=sys.stderr)
    return False


def _prune(folders: set[bytes], tree: bytes) -> None:
    """Removes the folders that are now empty, up to the tree's top."""
    for folder in sorted(folders, key=len, reverse=True):
        while folder.startswith(tree + b"/"):
            try:
                os.rmdir(folder)
            except OSError:
                break
            folder = os.path.dirname(folder)


def remove_outputs(settings: Settings, gone: Iterable[bytes]) -> int:
    """Deletes the cache and dependency files of sources that are gone, and the
    folders that this empties."""
    resources = os.fsencode(settings.resources)
    removed = 0
    for tree in (resources + b"/" + t for t in TREES):
        emptied = set()
        for rel in gone:
            for path in (tree + b"/" + rel, tree + b"/" + rel + ATOMIC):
                if _remove_file(path):
                    removed += not path.endswith(ATOMIC)
                    emptied.add(os.path.dirname(path))
        _prune(emptied, tree)
    return removed


def remove_orphans(settings: Settings, sources: set[bytes]) -> int:
    """Without a record of the last build: deletes every output whose source
    is not among `sources`, found by walking the output trees themselves."""
    resources = os.fsencode(settings.resources)
    removed = 0
    for tree in (resources + b"/" + t for t in TREES):
        emptied = set()
        pending = [b""]
        while pending:
            rel = pending.pop()
            folder = tree + b"/" + rel if rel else tree
            try:
                with os.scandir(folder) as it:
                    entries = [(os.fsencode(e.name), e.is_dir(follow_symlinks=False),
                                e.is_file(follow_symlinks=False)) for e in it]
            except OSError:
                continue
            for name, is_dir, is_file in entries:
                path = rel + b"/" + name if rel else name
                if is_dir:
                    pending.append(path)
                    continue
                source = path[:-len(ATOMIC)] if path.endswith(ATOMIC) else path
                if is_file and source not in sources and _remove_file(tree + b"/" + path):
                    removed += not path.endswith(ATOMIC)
                    emptied.add(folder)
        _prune(emptied, tree)
    return removed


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
