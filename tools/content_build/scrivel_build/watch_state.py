"""What the watcher converted, written into the build state, so that the
change-detecting build after a quiet period finds those files as they were
converted and runs nothing for them, and so that a plain build after the
watcher stops is a no-op."""

import os
from typing import Optional

from .batches import by_folder, folder_batches, folder_of
from .kinds import kind_table
from .settings import Settings
from .source_line import lines_by_path
from .stamps import BATCH_FOLDER, settle, stamped_files
from .state import State, load_files, load_state, save_state

# The line of a file whose last conversion failed: it equals no scan, so the
# next build runs its batch again, as it would after a failed plain build.
FAILED = b"failed"


def scan_order(path: bytes) -> bytes:
    """A key that sorts paths as the scan lists them: a folder's files by
    name, then its folders, depth first. No name holds a NUL byte."""
    parts = path.split(b"/")
    return b"".join(b"\2" + p + b"\0" for p in parts[:-1]) + b"\1" + parts[-1]


def recorded_lines(settings: Settings) -> dict[bytes, bytes]:
    """Each file's line in the build state; none without a usable state."""
    old = load_state(settings.build_dir).state
    if old is None or old.settings != settings.to_bytes():
        return {}
    blob = load_files(settings.build_dir, old) or b""
    return lines_by_path(blob)


def patch_state(settings: Settings, patch: dict[bytes, Optional[bytes]]) -> None:
    """Writes into the state, for each path of `patch`, the line of the file
    as it was converted (FAILED when it failed, None when it is gone). The
    batches of the folders touched get their list files, and a stamp where
    every file of the batch is converted: by the watcher, or by a build
    whose stamp is still there and not changed since. Without a usable
    state nothing is written: the next build converts everything anyway."""
    build_dir = settings.build_dir
    old = load_state(build_dir).state
    if old is None or old.settings != settings.to_bytes():
        return
    old_files = load_files(build_dir, old)
    if old_files is None:
        return
    # At 100,000 files this is most of what a stop waits for: no call per line.
    lines = lines_by_path(old_files)
    kinds = kind_table(settings.formats)
    touched = {folder_of(p) for p in patch}
    old_groups = by_folder(p for p in lines if p.rpartition(b"/")[0] in touched)
    stamped = stamped_files(build_dir, (batch for folder, paths in old_groups.items()
                                        for batch in folder_batches(folder, paths, kinds)))
    inserted = False
    for path, line in patch.items():
        if line is None:
            lines.pop(path, None)
            continue
        inserted = inserted or path not in lines
        lines[path] = line if line != FAILED else path + b"\t" + FAILED
    converted = {p for p, line in patch.items() if line is not None and line != FAILED}
    os.makedirs(os.path.join(build_dir, BATCH_FOLDER), exist_ok=True)
    new_groups = by_folder(sorted(p for p in lines if p.rpartition(b"/")[0] in touched))
    settle(build_dir, (batch for folder, paths in new_groups.items()
                       for batch in folder_batches(folder, paths, kinds)),
           converted, stamped, set(patch))
    if inserted:
        blob = b"".join(lines[p] + b"\n" for p in sorted(lines, key=scan_order))
    else:
        blob = b"\n".join(lines.values()) + b"\n" if lines else b""
    save_state(build_dir, State(old.tool, old.settings, old.batches, old.outputs), blob)
