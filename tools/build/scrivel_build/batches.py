"""Groups sources into batches: one run of the tool over one folder's files
of one format. A process costs about as much as 50 files of 4 KiB."""

import hashlib
import zlib
from dataclasses import dataclass
from typing import Callable, Iterable

# A folder of more than BATCH_FILES files (or BATCH_BYTES of names) is cut
# after each name whose hash is 0 modulo BOUNDARY, so adding or removing a
# file changes one batch (two when the name is a cut), not every batch after
# it. The caps keep one run's share of a rebuild small and its argument list
# far below what Linux allows.
BOUNDARY = 48
BATCH_FILES = 100
BATCH_BYTES = 16384


@dataclass(frozen=True)
class Batch:
    id: str                  # stable name of its stamp and list files
    folder: bytes
    kind: str                # zox, mat or none
    files: tuple[bytes, ...]

    @property
    def key(self) -> tuple[str, tuple[bytes, ...]]:
        """What a run of the batch depends on besides the files' contents."""
        return self.kind, self.files


def _cut(paths: list[bytes]) -> Iterable[list[bytes]]:
    cut = len(paths) > BATCH_FILES or sum(len(p) + 3 for p in paths) > BATCH_BYTES
    batch: list[bytes] = []
    size = 0
    for path in paths:
        batch.append(path)
        size += len(path) + 3
        name = path.rpartition(b"/")[2]
        if ((cut and zlib.crc32(name) % BOUNDARY == 0) or len(batch) >= BATCH_FILES
                or size >= BATCH_BYTES):
            yield batch
            batch, size = [], 0
    if batch:
        yield batch


def make_batches(files: Iterable[bytes], kind_of: Callable[[bytes], str]) -> list[Batch]:
    """The batches of sorted source paths, in a stable order."""
    groups: dict[tuple[bytes, str], list[bytes]] = {}
    for path in files:
        folder, _, name = path.rpartition(b"/")
        groups.setdefault((folder, kind_of(name)), []).append(path)
    batches = []
    taken: set[str] = set()
    for (folder, kind), paths in sorted(groups.items()):
        part: list[bytes]
        for part in _cut(paths):
            digest = hashlib.blake2b(b"%s\0%s\0%s" % (kind.encode(), folder, part[0]),
                                     digest_size=10).hexdigest()
            unique, n = digest, 1
            while unique in taken:      # never seen, but two batches must not share a stamp
                unique, n = f"{digest}-{n}", n + 1
            taken.add(unique)
            batches.append(Batch(unique, folder, kind, tuple(part)))
    return batches
