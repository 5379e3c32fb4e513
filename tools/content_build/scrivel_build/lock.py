"""One build of a content root at a time: the lock file in the build folder,
held with flock by the build, by Ninja and by every run of the tool."""

import fcntl
import os
import sys
from typing import Callable


def open_lock(build_dir: str) -> int:
    return os.open(os.path.join(build_dir, "lock"), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)


def take_lock(descriptor: int, before_wait: Callable[[], None] = lambda: None) -> None:
    """Waits until no other build of this root runs. Two builds at once would
    run the same batches side by side, and the second writer of each file is
    refused, failing a build for nothing. `before_wait` runs once when the
    lock is held elsewhere, before the wait (a caller that is stopping can
    raise there)."""
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print("scrivel-build: waiting for another build of this content root to finish",
              file=sys.stderr, flush=True)
        before_wait()
        fcntl.flock(descriptor, fcntl.LOCK_EX)


def let_go_lock(descriptor: int) -> None:
    fcntl.flock(descriptor, fcntl.LOCK_UN)


def hold_build_lock(build_dir: str) -> int:
    """The root's lock, held until release_build_lock or until this process
    and every child given the descriptor have exited (Ninja keeps it should
    this process die first)."""
    descriptor = open_lock(build_dir)
    try:
        take_lock(descriptor)
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def release_build_lock(descriptor: int) -> None:
    os.close(descriptor)
