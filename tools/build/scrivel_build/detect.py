"""Decides which batches must run, by comparing a scan of the sources with
the state of the last build: a batch runs when one of its files changed in
any way, when its list of files or its format changed, when one of its
outputs is gone, or when the tool changed. Times are compared for equality,
never for order."""

from dataclasses import dataclass, field
from typing import Optional

from .batches import Batch, make_batches
from .outputs import names_in_both, output_folder_lines
from .scan import Scan
from .settings import Settings, settings_from_bytes
from .state import State, path_of


NEVER_RACY = 1 << 62


@dataclass
class Plan:
    batches: list[Batch]
    dirty: set[str] = field(default_factory=set)     # ids of batches that must run
    gone: list[bytes] = field(default_factory=list)  # sources deleted since the last build
    orphan_sweep: bool = False       # no record of the last build: walk the output trees
    output_lines: dict[bytes, bytes] = field(default_factory=dict)

    def dirty_files(self) -> int:
        return sum(len(b.files) for b in self.batches if b.id in self.dirty)


def split_lines(blob: bytes) -> list[bytes]:
    return [line + b"\n" for line in blob.split(b"\n")[:-1]]


def racy_lines(scan: Scan) -> bytes:
    """The files' lines as the state keeps them. A file whose status changed
    within the clock tick of the scan's start could change again unseen, with
    the same signature ("racily clean"): it is kept as racy, which no scan
    equals, so the next build converts it again rather than trust its times."""
    if not scan.racy:
        return scan.blob
    return b"".join(path_of(line) + b"\tracy\n" if path_of(line) in scan.racy else line
                    for line in scan.lines)


def plan_build(settings: Settings, scan: Scan, old: Optional[State], old_files: bytes,
               tool_same: bool, present_lists: set[str]) -> Plan:
    """`old_files` holds the lines of the old state's sources."""
    batches = make_batches(scan.files, settings.kind_of)
    plan = Plan(batches)
    folders = sorted({b.folder for b in batches})
    plan.output_lines = output_folder_lines(settings, folders, NEVER_RACY)
    if old is None:
        plan.dirty = {b.id for b in batches}
        plan.orphan_sweep = True
        return plan
    old_lines = split_lines(old_files)
    old_paths = [path_of(line) for line in old_lines]
    old_settings = settings_from_bytes(old.settings)
    old_keys = {}
    if old_settings is not None:
        old_keys = {b.id: b.key for b in make_batches(old_paths, old_settings.kind_of)}
    changed = {path_of(line) for line in set(scan.lines).difference(old_lines)}
    plan.gone = sorted(set(old_paths).difference(scan.files))
    old_outputs = {path_of(line): line for line in split_lines(old.outputs)}
    # Output folders that changed since the last build: look for missing outputs.
    touched = {key.partition(b"/")[2] for key, line in plan.output_lines.items()
               if old_outputs.get(key) != line}
    present = {folder: names_in_both(settings, folder) for folder in touched}
    for batch in batches:
        if (not tool_same or old_keys.get(batch.id) != batch.key
                or f"{batch.id}.list" not in present_lists
                or any(f in changed for f in batch.files)):
            plan.dirty.add(batch.id)
        elif batch.folder in present:
            names = present[batch.folder]
            if any(f.rpartition(b"/")[2] not in names for f in batch.files):
                plan.dirty.add(batch.id)
    return plan
