"""A batch's stamp: present means every file of the batch was converted as
the build's record has its line. Whoever converts files or changes the
record (the build, the watcher) sets and clears stamps only here."""

import os
from typing import Iterable

from .batches import Batch
from .state import write_atomic

BATCH_FOLDER = "b"


def stamp_name(batch_id: str) -> str:
    return f"{BATCH_FOLDER}/{batch_id}.done"


def list_name(batch_id: str) -> str:
    return f"{BATCH_FOLDER}/{batch_id}.list"


def log_name(batch_id: str) -> str:
    """What the batch's last run printed, kept by its own command."""
    return f"{BATCH_FOLDER}/{batch_id}.log"


def status_name(batch_id: str) -> str:
    """The exit status of the batch's last run, written by its own command."""
    return f"{BATCH_FOLDER}/{batch_id}.status"


def list_bytes(batch: Batch) -> bytes:
    return b"".join(f + b"\0" for f in batch.files)


def _unlink(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def is_done(build_dir: str, batch_id: str) -> bool:
    return os.path.exists(os.path.join(build_dir, stamp_name(batch_id)))


def mark_to_run(build_dir: str, batch: Batch) -> None:
    """The batch must run: its stamp goes, then its list is written. This
    comes before the record is written, so a kill in between still runs it."""
    _unlink(os.path.join(build_dir, stamp_name(batch.id)))
    write_atomic(os.path.join(build_dir, list_name(batch.id)), list_bytes(batch))


def mark_done(build_dir: str, batch: Batch) -> None:
    """Every file of the batch was converted as the record now has it."""
    write_atomic(os.path.join(build_dir, list_name(batch.id)), list_bytes(batch))
    with open(os.path.join(build_dir, stamp_name(batch.id)), "ab"):
        pass


def stamped_files(build_dir: str, batches: Iterable[Batch]) -> set[bytes]:
    """The files of those batches whose stamp is there."""
    files: set[bytes] = set()
    for batch in batches:
        if is_done(build_dir, batch.id):
            files.update(batch.files)
    return files


def settle(build_dir: str, batches: Iterable[Batch], converted: set[bytes],
           stamped: set[bytes], changed: set[bytes]) -> None:
    """After files were converted outside Ninja: each batch is done when every
    file of it was converted (`converted`) or was done before (`stamped`,
    from stamped_files of the old batches) and has not changed since
    (`changed`: every file whose line was rewritten, converted or not)."""
    for batch in batches:
        if all(f in converted or (f in stamped and f not in changed) for f in batch.files):
            mark_done(build_dir, batch)
        else:
            mark_to_run(build_dir, batch)


def drop_others(build_dir: str, batches: Iterable[Batch], present: set[str]) -> None:
    """Removes the stamps and lists of batches that no longer exist;
    `present` lists the batch folder."""
    wanted = {f"{b.id}.{ext}" for b in batches for ext in ("done", "list", "log", "status")}
    for name in present - wanted:
        _unlink(os.path.join(build_dir, BATCH_FOLDER, name))
