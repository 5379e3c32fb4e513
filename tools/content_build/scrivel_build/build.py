"""One build of a content root: detect what changed, hand Ninja the batches
that must run, then record what the sources and outputs looked like."""

import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from typing import Callable, Optional

from .batches import Batch
from .clock import file_clock
from .detect import NEVER_RACY, Plan, plan_build, racy_lines, split_lines
from .errors import Refused
from .lock import hold_build_lock, release_build_lock
from .manifest import manifest
from .outputs import names_in_both, output_folder_lines, remove_orphans, remove_outputs
from .ninja_tool import find_ninja
from .results import clear, tally
from .runner import NinjaRun, run_ninja
from .scan import Scan, scan_tree
from .settings import Settings
from .source_line import path_of
from .stamps import BATCH_FOLDER, drop_others, mark_to_run, stamp_name
from .state import DAMAGED, State, files_path, load_files, load_state, save_state, write_atomic
from .summary import Summary, printable, summary_lines
from .tool_identity import tool_record


# The status of an interrupted build, as of a usage error.
INTERRUPTED = 2


@dataclass
class Options:
    ninja: list[str]
    dry_run: bool
    verbose: bool
    colour: bool
    quiet: bool = False     # say nothing unless something was converted, failed or removed
    jobs: int = 0           # runs side by side outside Ninja (the watcher's): 0, one per core
    explain: bool = False   # say why each batch that runs runs
    ninja_path: str = ""    # the Ninja found at start; found by the build when empty
    # Asked once the plan is made, when the build would run the tool or
    # remove outputs: False ends it as interrupted before anything is
    # written (the watcher's quiet build, when a save came meanwhile).
    go_on: Optional[Callable[[], bool]] = None


def scan_sources(settings: Settings, racy_from: int, previous: str) -> Scan:
    cache_prefix = len(os.fsencode(settings.cache)) + 1
    scan = scan_tree(settings.source, cache_prefix, racy_from, previous)
    for warning in scan.warnings:
        print(f"scrivel-build: warning: {warning}", file=sys.stderr)
    # A folder that cannot be read would count its files as deleted.
    if scan.problems:
        for problem in scan.problems:
            print(f"scrivel-build: {problem}", file=sys.stderr)
        raise Refused(f"{len(scan.problems)} problem(s) in {settings.source}; nothing was built")
    return scan


def unchanged(settings: Settings, scan: Scan, old: Optional[State], tool_same: bool,
              present_lists: set[str]) -> bool:
    """The common no-op: the same tool, settings and sources, every batch
    done and every output folder as the last build left it."""
    if old is None or not tool_same or not scan.same or old.settings != settings.to_bytes():
        return False
    if any(f"{i.decode()}.{ext}" not in present_lists for i in old.batches.split()
           for ext in ("list", "done")):
        return False
    keys = [path_of(line) for line in split_lines(old.outputs)]
    folders = sorted({k.partition(b"/")[2] for k in keys})
    lines = output_folder_lines(settings, folders, NEVER_RACY)
    return b"".join(lines[k] for k in sorted(lines)) == old.outputs


def listed(folder: str) -> set[str]:
    try:
        return set(os.listdir(folder))
    except FileNotFoundError:
        return set()


def unlink_quietly(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def prepare(settings: Settings, plan: Plan, present: set[str]) -> None:
    """Marks the batches that must run and drops the files of batches that no
    longer exist, before the state is written."""
    os.makedirs(os.path.join(settings.build_dir, BATCH_FOLDER), exist_ok=True)
    for batch in plan.batches:
        if batch.id in plan.dirty:
            mark_to_run(settings.build_dir, batch)
    drop_others(settings.build_dir, plan.batches, present)
    text = manifest(settings, plan.batches, plan.dirty).encode()
    path = os.path.join(settings.build_dir, "build.ninja")
    try:
        with open(path, "rb") as f:
            same = f.read() == text
    except OSError:
        same = False
    if not same:
        write_atomic(path, text)


def new_state(settings: Settings, tool: bytes, plan: Plan) -> State:
    outputs = b"".join(plan.output_lines[k] for k in sorted(plan.output_lines))
    batches = b"".join(b.id.encode() + b"\n" for b in plan.batches)
    return State(tool, settings.to_bytes(), batches, outputs)


def check_outputs(settings: Settings, plan: Plan) -> None:
    """After Ninja: records each output folder and, where one changed while the
    build ran, checks that the outputs of finished batches are all there. The
    line is taken before the look, so a deletion after it shows next time."""
    by_folder: dict[bytes, list[Batch]] = {}
    for batch in plan.batches:
        by_folder.setdefault(batch.folder, []).append(batch)
    racy_from = file_clock(settings.build_dir)
    lines = output_folder_lines(settings, sorted(by_folder), racy_from)
    for folder, batches in by_folder.items():
        keys = [tree + (b"/" + folder if folder else b"") for tree in (b"@cache", b"@dep")]
        if all(plan.output_lines.get(k) == lines[k] for k in keys):
            continue
        names = names_in_both(settings, folder)
        for batch in batches:
            stamp = os.path.join(settings.build_dir, stamp_name(batch.id))
            if (os.path.exists(stamp)
                    and any(f.rpartition(b"/")[2] not in names for f in batch.files)):
                unlink_quietly(stamp)
    plan.output_lines = lines


def explain(plan: Plan) -> None:
    """A line for each batch that runs: its first source that changed and how."""
    for batch in plan.batches:
        if batch.id in plan.dirty:
            source, reason = plan.why.get(batch.id, (batch.files[0], "failed or stopped last time"))
            print(f"scrivel-build: explain: {printable(source)}: {reason}")


def dry_run(settings: Settings, plan: Plan, options: Options, ninja: str) -> int:
    """Ninja's -n over the batches that would run, in a scratch folder, so
    that nothing of the root's build folder changes."""
    gone = len(plan.gone)
    print(f"scrivel-build: would convert {plan.dirty_files()} file(s) in {len(plan.dirty)} "
          f"run(s)" + (f" and remove the outputs of {gone} deleted source(s)" if gone else ""))
    scratch = tempfile.mkdtemp(prefix="scrivel-build-dry-")
    try:
        dirty = [b for b in plan.batches if b.id in plan.dirty]
        with open(os.path.join(scratch, "build.ninja"), "w") as f:
            f.write(manifest(settings, dirty, plan.dirty))
        status = subprocess.run([ninja, *options.ninja], cwd=scratch).returncode
        return 0 if status == 0 else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def build(settings: Settings, options: Options, held_lock: int = -1) -> int:
    """One build; `held_lock` is the root's lock when the caller holds it
    already (the watcher, between its batches). A lock taken here is let go
    at the end, so that a caller that goes on does not keep other builds out."""
    taken: list[int] = []
    try:
        return _build(settings, options, held_lock, taken)
    finally:
        for lock in taken:
            release_build_lock(lock)


def exit_status(summary: Summary, run: NinjaRun) -> int:
    """scrivel-build's own: 2 interrupted, 1 a file failed or Ninja could not
    finish, else 0."""
    if run.interrupted:
        print("scrivel-build: interrupted", file=sys.stderr)
        return INTERRUPTED
    if summary.failed:
        return 1
    if run.status != 0:
        print(f"scrivel-build: the build did not finish (Ninja exited with {run.status})",
              file=sys.stderr)
        return 1
    return 0


def _build(settings: Settings, options: Options, held_lock: int, taken: list[int]) -> int:
    build_dir = settings.build_dir
    ninja = options.ninja_path or find_ninja()
    lock = held_lock
    if options.dry_run and not os.path.isdir(build_dir):
        old, note = None, None
        racy_from = NEVER_RACY
    else:
        os.makedirs(build_dir, exist_ok=True)
        if lock < 0:
            lock = hold_build_lock(build_dir)
            taken.append(lock)
        loaded = load_state(build_dir)
        old, note = loaded.state, loaded.note
        racy_from = file_clock(build_dir)
    if note:
        print(f"scrivel-build: {note}", file=sys.stderr)
    scan = scan_sources(settings, racy_from, files_path(build_dir, old) if old else "")
    tool, tool_same = tool_record(settings.tool, old.tool if old else b"")
    present = listed(os.path.join(build_dir, BATCH_FOLDER))
    fast = unchanged(settings, scan, old, tool_same, present)
    old_files = b""
    if old is not None and not fast:
        loaded_files = load_files(build_dir, old)
        if loaded_files is None:
            print(f"scrivel-build: {DAMAGED}", file=sys.stderr)
            old = None
        else:
            old_files = loaded_files
            if scan.same:
                scan.blob = old_files
    if not options.quiet:
        print(f"scrivel-build: Entering directory '{settings.source}'", flush=True)
    summary = Summary(failed=[(path, 0, why.encode()) for path, why in scan.bad])
    if fast:
        plan = Plan([])
        if options.dry_run:
            return 0 if subprocess.run([ninja, *options.ninja], cwd=build_dir).returncode == 0 \
                else 1
    else:
        plan = plan_build(settings, scan, old, old_files, tool_same, present)
        # Batches without a stamp run too: those that failed or stopped before.
        for batch in plan.batches:
            if f"{batch.id}.done" not in present and batch.id not in plan.dirty:
                plan.dirty.add(batch.id)
        if options.explain:
            explain(plan)
        if options.dry_run:
            return dry_run(settings, plan, options, ninja)
        if (options.go_on is not None and (plan.dirty or plan.gone or plan.orphan_sweep)
                and not options.go_on()):
            return INTERRUPTED
        if plan.orphan_sweep:
            summary.removed = remove_orphans(settings, set(scan.files))
        elif plan.gone:
            summary.removed = remove_outputs(settings, plan.gone)
        prepare(settings, plan, present)
        save_state(build_dir, new_state(settings, tool, plan), racy_lines(scan))
    clear(build_dir, plan.dirty)
    run = run_ninja(ninja, build_dir, options.ninja, options.verbose, lock, options.quiet)
    if tally(settings.root, build_dir, plan.batches, plan.dirty, run.interrupted, summary):
        check_outputs(settings, plan)
        save_state(build_dir, new_state(settings, tool, plan), racy_lines(scan))
    status = exit_status(summary, run)
    if options.quiet and not (summary.converted or summary.failed or summary.removed):
        return status
    if not options.quiet:
        print(f"scrivel-build: Leaving directory '{settings.source}'")
    for line in summary_lines(summary, settings.source, options.colour):
        print(line)
    return status
