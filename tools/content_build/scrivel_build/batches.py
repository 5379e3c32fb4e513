"""Groups sources into batches: one run of the tool over one folder's files
of one format. A process costs about as much as 50 files of 4 KiB."""

import hashlib
import zlib
from dataclasses import dataclass
from typing import Iterable

from .kinds import kind_of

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


def folder_of(path: bytes) -> bytes:
    cut = path.rfind(b"/")
    return path[:cut] if cut > 0 else b""


def by_folder(paths: Iterable[bytes]) -> dict[bytes, list[bytes]]:
    groups: dict[bytes, list[bytes]] = {}
    for path in paths:
        cut = path.rfind(b"/")
        groups.setdefault(path[:cut] if cut > 0 else b"", []).append(path)
    return groups


def _cut(paths: list[bytes]) -> Iterable[list[bytes]]:
    if len(paths) <= BATCH_FILES and sum(map(len, paths)) + 3 * len(paths) <= BATCH_BYTES:
        yield paths
        return
    batch: list[bytes] = []
    size = 0
    for path in paths:
        batch.append(path)
        size += len(path) + 3
        name = path.rpartition(b"/")[2]
        if (zlib.crc32(name) % BOUNDARY == 0 or len(batch) >= BATCH_FILES
                or size >= BATCH_BYTES):
            yield batch
            batch, size = [], 0
    if batch:
        yield batch


def folder_batches(folder: bytes, paths: list[bytes], kinds: dict[bytes, str]) -> list[Batch]:
    """The batches of one folder's sorted paths, a kind at a time."""
    groups: dict[str, list[bytes]] = {}
    for path in paths:
        groups.setdefault(kind_of(path, kinds), []).append(path)
    batches = []
    for kind, group in sorted(groups.items()):
        for part in _cut(group):
            digest = hashlib.blake2b(b"%s\0%s\0%s" % (kind.encode(), folder, part[0]),
                                     digest_size=10).hexdigest()
            batches.append(Batch(digest, folder, kind, tuple(part)))
    return batches
