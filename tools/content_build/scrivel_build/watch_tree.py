"""The inotify watches of a content root: a watch per folder, the maps
between watch descriptors and folders, and the root's identity."""

import ctypes
import errno
import importlib.util
import os
import stat
from typing import Optional

from .errors import Refused, show

if importlib.util.find_spec("pyinotify") is None:
    # scrivel-build starts without the site packages (python3 -S starts sooner).
    import site
    site.main()
try:
    import pyinotify as pyinotify  # type: ignore[import]
except ImportError:
    # Only --watch needs it, so the package recommends it rather than depends on it.
    raise Refused("--watch needs pyinotify: install the package python3-pyinotify "
                  "(apt install python3-pyinotify)") from None

FILE_EVENTS = (pyinotify.IN_CLOSE_WRITE | pyinotify.IN_ATTRIB | pyinotify.IN_CREATE
               | pyinotify.IN_MODIFY
               | pyinotify.IN_DELETE | pyinotify.IN_MOVED_FROM | pyinotify.IN_MOVED_TO)
SELF_EVENTS = pyinotify.IN_DELETE_SELF | pyinotify.IN_MOVE_SELF | pyinotify.IN_UNMOUNT
MASK = FILE_EVENTS | SELF_EVENTS | pyinotify.IN_ONLYDIR
OUTPUT_EVENTS = (pyinotify.IN_DELETE | pyinotify.IN_MOVED_FROM | SELF_EVENTS
                 | pyinotify.IN_ONLYDIR)


def kernel_setting(name: str) -> str:
    try:
        with open(f"/proc/sys/{name.replace('.', '/')}") as f:
            return f.read().strip()
    except OSError:
        return "?"


def watch_limit() -> str:
    """The limit of watches that applies to this process, and its setting:
    the host's, or its user namespace's where that is lower."""
    host = "fs.inotify.max_user_watches"
    own = "user.max_inotify_watches"
    values = {name: kernel_setting(name) for name in (host, own)}
    if values[own].isdigit() and (not values[host].isdigit()
                                  or int(values[own]) < int(values[host])):
        return f"{own}, now {values[own]}"
    return f"{host}, now {values[host]}"


class WatchTree:
    """The watched folders of the root at `source`, by their paths relative to it."""

    def __init__(self, source: bytes, shown: str) -> None:
        self.source = source
        self.shown = shown                       # the root as messages name it
        self.manager = pyinotify.WatchManager()
        self.rel_of: dict[int, bytes] = {}       # watch descriptor -> folder
        self.wd_of: dict[bytes, int] = {}
        self.root_wd = -1
        self.root_id = (0, 0)
        self.root_gone = False
        self.limited = ""                        # a folder that could not be watched

    def add_folder(self, rel: bytes) -> bool:
        """Watches one folder; False when the kernel refused it."""
        path = self.source + b"/" + rel if rel else self.source
        # pyinotify takes a path as text and encodes it strictly, so the
        # folder is opened by its bytes (not following a link: only the
        # root, resolved already, may be one) and watched through the
        # descriptor's name under /proc, which is always ASCII.
        try:
            fd = os.open(path, os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC
                         | (os.O_NOFOLLOW if rel else 0))
        except OSError:
            return False
        try:
            name = f"/proc/self/fd/{fd}"
            wd = self.manager.add_watch(name, MASK, quiet=True).get(name, -1)
            code = ctypes.get_errno()
        finally:
            os.close(fd)
        if wd < 0:
            if code == errno.ENOSPC and not self.limited:
                self.limited = show(path)
            return False
        old = self.rel_of.get(wd)
        if old is not None and old != rel:
            self.wd_of.pop(old, None)
        self.rel_of[wd] = rel
        self.wd_of[rel] = wd
        return True

    def add_tree(self, rel: bytes, files: Optional[list[bytes]],
                 known: frozenset[bytes] = frozenset()) -> None:
        """Watches a folder and every folder below it but those `known` to
        be watched (the watch first, then the look, so that nothing made in
        between is missed); the files found go to `files`."""
        pending = [rel]
        while pending:
            folder = pending.pop()
            if folder not in known and not self.add_folder(folder):
                continue
            try:
                entries = list(os.scandir(self.source + b"/" + folder if folder else self.source))
            except OSError:
                continue
            prefix = folder + b"/" if folder else b""
            for entry in entries:
                path = prefix + os.fsencode(entry.name)
                try:
                    is_dir = entry.is_dir(follow_symlinks=False)
                except OSError:
                    continue
                if is_dir:
                    pending.append(path)
                elif files is not None:
                    files.append(path)

    def forget_tree(self, rel: bytes, remove: bool) -> None:
        """Drops the watches of a folder gone from its place and of those below."""
        prefix = rel + b"/"
        for folder in [f for f in self.wd_of if f == rel or f.startswith(prefix)]:
            wd = self.wd_of.pop(folder)
            self.rel_of.pop(wd, None)
            if remove:
                self.manager.rm_watch(wd, quiet=True)

    def dropped(self, wd: int, folder: bytes) -> None:
        """The kernel ended the watch `wd` of `folder` itself."""
        self.rel_of.pop(wd, None)
        if self.wd_of.get(folder) == wd:
            del self.wd_of[folder]

    def resync(self) -> None:
        """After lost events: watches every folder there is, and forgets the
        watches of folders that are gone."""
        for folder in list(self.wd_of):
            if folder and not os.path.isdir(self.source + b"/" + folder):
                self.forget_tree(folder, True)
        self.add_tree(b"", None, frozenset(self.wd_of))

    def note_root(self) -> None:
        """Takes the root's identity, to tell it from one put in its place."""
        st = os.stat(self.source)
        self.root_id = (st.st_ino, st.st_dev)

    def watch_root(self) -> None:
        """Watches the whole tree (the root's identity taken before)."""
        self.add_tree(b"", None)
        self.root_wd = self.wd_of.get(b"", -1)
        if self.root_wd < 0:
            raise Refused(f"{self.shown}: cannot watch the content root")

    def check_root(self) -> None:
        try:
            st = os.stat(self.source)
            same = (st.st_ino, st.st_dev) == self.root_id and stat.S_ISDIR(st.st_mode)
        except OSError:
            same = False
        if self.root_gone or not same:
            raise Refused(f"{self.shown}: the content root was removed or replaced; "
                          "stopped watching")

    def watch_outputs(self, resources: str) -> int:
        """Watches the folder of the output trees for their deletion; -1
        when it cannot."""
        try:
            fd = os.open(resources, os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC)
        except OSError:
            return -1
        try:
            name = f"/proc/self/fd/{fd}"
            return int(self.manager.add_watch(name, OUTPUT_EVENTS, quiet=True).get(name, -1))
        finally:
            os.close(fd)

    def close(self) -> None:
        self.manager.close()
