"""Decides which batches must run, by comparing a scan of the sources with
the state of the last build: a batch runs when one of its files changed in
any way, when its list of files or its format changed, when one of its
outputs is gone, or when the tool changed. Times are compared for equality,
never for order."""

from dataclasses import dataclass, field
from typing import Optional

from .batches import Batch, by_folder, folder_batches
from .kinds import kind_table
from .outputs import names_in_both, output_folder_lines
from .scan import Scan
from .settings import Settings, settings_from_bytes
from .source_line import path_of, what_changed
from .state import State

NEVER_RACY = 1 << 62


@dataclass
class Plan:
    batches: list[Batch]
    dirty: set[str] = field(default_factory=set)     # ids of batches that must run
    gone: list[bytes] = field(default_factory=list)  # sources deleted since the last build
    orphan_sweep: bool = False       # no record of the last build: walk the output trees
    output_lines: dict[bytes, bytes] = field(default_factory=dict)
    # Why each dirty batch runs: the first source that made it and what changed.
    why: dict[str, tuple[bytes, str]] = field(default_factory=dict)

    def mark(self, batch: Batch, source: bytes, reason: str) -> None:
        self.dirty.add(batch.id)
        self.why.setdefault(batch.id, (source, reason))

    def dirty_files(self) -> int:
        return sum(len(b.files) for b in self.batches if b.id in self.dirty)


def split_lines(blob: bytes) -> list[bytes]:
    """The lines of a blob, without their line feeds."""
    return blob.split(b"\n")[:-1]


def racy_lines(scan: Scan) -> bytes:
    """The files' lines as the state keeps them. A file whose status changed
    within the clock tick of the scan's start could change again unseen, with
    the same signature ("racily clean"): it is kept as racy, which no scan
    equals, so the next build converts it again rather than trust its times."""
    if not scan.racy:
        return scan.blob
    return b"".join((path_of(line) + b"\tracy" if path_of(line) in scan.racy else line) + b"\n"
                    for line in scan.lines)


def plan_build(settings: Settings, scan: Scan, old: Optional[State], old_files: bytes,
               tool_same: bool, present_lists: set[str]) -> Plan:
    """`old_files` holds the lines of the old state's sources."""
    kinds = kind_table(settings.formats)
    new_groups = by_folder(scan.files)
    batches = []
    for folder, paths in sorted(new_groups.items()):
        batches += folder_batches(folder, paths, kinds)
    plan = Plan(batches)
    plan.output_lines = output_folder_lines(settings, sorted(new_groups), NEVER_RACY)
    old_settings = settings_from_bytes(old.settings) if old is not None else None
    if old is None or old_settings is None:
        for batch in batches:
            plan.mark(batch, batch.files[0], "no usable record")
        plan.orphan_sweep = True
        return plan
    old_lines = split_lines(old_files)
    old_groups = by_folder(path_of(line) for line in old_lines)
    # Where a folder's files and the formats are as before, so are its batches.
    same_formats = old_settings.formats == settings.formats
    old_kinds = kind_table(old_settings.formats)
    regrouped = {f for f, paths in new_groups.items()
                 if not same_formats or old_groups.get(f) != paths}
    old_keys = {b.id: b.key for f in regrouped if f in old_groups
                for b in folder_batches(f, old_groups[f], old_kinds)}
    old_by_path = {path_of(line): line for line in set(old_lines).difference(scan.lines)}
    changed = {path_of(line): line for line in set(scan.lines).difference(old_lines)}
    plan.gone = sorted(p for f, paths in old_groups.items() if old_groups[f] != new_groups.get(f)
                       for p in set(paths).difference(new_groups.get(f, ())))
    old_outputs = {path_of(line): line + b"\n" for line in split_lines(old.outputs)}
    # Output folders that changed since the last build: look for missing outputs.
    touched = {key.partition(b"/")[2] for key, line in plan.output_lines.items()
               if old_outputs.get(key) != line}
    present = {folder: names_in_both(settings, folder) for folder in touched}
    gone_in = by_folder(plan.gone)
    for batch in batches:
        first = batch.files[0]
        if not tool_same:
            plan.mark(batch, first, "the tool changed")
        elif not same_formats and old_keys.get(batch.id) != batch.key:
            plan.mark(batch, first, "the settings changed")
        elif batch.folder in regrouped and old_keys.get(batch.id) != batch.key:
            new = [f for f in batch.files if f in changed and f not in old_by_path]
            if new:
                plan.mark(batch, new[0], "new")
            else:
                plan.mark(batch, gone_in.get(batch.folder, [first])[0], "deleted")
        elif f"{batch.id}.list" not in present_lists:
            plan.mark(batch, first, "no usable record")
        else:
            for f in batch.files:
                if f in changed:
                    plan.mark(batch, f, what_changed(old_by_path[f], changed[f])
                              if f in old_by_path else "new")
                    break
            else:
                if batch.folder in present:
                    names = present[batch.folder]
                    missing = [f for f in batch.files if f.rpartition(b"/")[2] not in names]
                    if missing:
                        plan.mark(batch, missing[0], "an output missing")
    return plan
