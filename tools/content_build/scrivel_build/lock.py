"""One build of a content root at a time."""

import fcntl
import os
import sys


def hold_build_lock(build_dir: str) -> int:
    """Waits until no other build of this root runs, then holds the root's
    lock until the build lets it go or this process exits (Ninja, which
    gets it too, keeps it should this process die first). Two builds at once
    would run the same batches side by side, and the second writer of each
    file is refused, failing a build for nothing."""
    descriptor = os.open(os.path.join(build_dir, "lock"), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC,
                         0o644)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print("scrivel-build: waiting for another build of this content root to finish",
              file=sys.stderr, flush=True)
        fcntl.flock(descriptor, fcntl.LOCK_EX)
    return descriptor


def release_build_lock(descriptor: int) -> None:
    os.close(descriptor)
