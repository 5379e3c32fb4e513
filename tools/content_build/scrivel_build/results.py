"""What the batches of a build did, from the files each batch's command
leaves: its exit status, its output and its stamp."""

import os
from dataclasses import dataclass
from typing import Iterable, Optional

from .batches import Batch
from .stamps import is_done, log_name, status_name
from .summary import Summary, failed_run_files

# scrivel-batch, as xargs: 126 the tool cannot be run (or the list cannot be
# read), 127 it is not there, 125 a run was killed.
NOT_STARTED = {126: "the tool could not be run", 127: "the tool was not found"}
KILLED = 125


@dataclass
class Ran:
    status: int
    output: list[bytes]


def _unlink(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def clear(build_dir: str, batch_ids: Iterable[str]) -> None:
    """Before Ninja runs: the status and output of each batch's last run go,
    so what is there afterwards is this run's."""
    for batch_id in batch_ids:
        _unlink(os.path.join(build_dir, status_name(batch_id)))
        _unlink(os.path.join(build_dir, log_name(batch_id)))


def ran(build_dir: str, batch_id: str) -> Optional[Ran]:
    """The batch's run, or None when it did not run to its end."""
    try:
        with open(os.path.join(build_dir, status_name(batch_id)), "rb") as f:
            status = int(f.read().strip())
    except (OSError, ValueError):
        return None
    try:
        with open(os.path.join(build_dir, log_name(batch_id)), "rb") as f:
            output = f.read().splitlines(keepends=True)
    except OSError:
        output = []
    return Ran(status, output)


def tally(root: str, build_dir: str, batches: Iterable[Batch], to_run: set[str],
          interrupted: bool, summary: Summary) -> bool:
    """Adds the files of the batches that ran to `summary`, by source; answers
    whether any batch ran. The files of a run that failed are those the
    tool's messages name, or all of it when it named none. A run killed by
    an interruption failed no file of its own."""
    any_ran = False
    for batch in batches:
        if batch.id not in to_run:
            continue
        result = ran(build_dir, batch.id)
        if result is None:
            continue
        any_ran = True
        if result.status == 0 and is_done(build_dir, batch.id):
            summary.converted += len(batch.files)
        elif result.status in NOT_STARTED:
            summary.failed += [(f, 0, NOT_STARTED[result.status].encode()) for f in batch.files]
        elif result.status == KILLED and interrupted:
            continue
        else:
            failed = failed_run_files(root, batch.files, result.output)
            summary.failed += failed
            summary.converted += len(batch.files) - len(failed)
    return any_ran
