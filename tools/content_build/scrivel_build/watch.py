"""scrivel-build --watch: a build of the root, then every change under it
converted as it happens, from the kernel's inotify events (pyinotify).

Events are drained for a few milliseconds and coalesced by path. Under the
root's lock (so that a plain build waits for the batch), the changed files
are converted by the tool run directly, in chunks run side by side, and the
outputs of what is gone are removed. A file changed while it converts is
converted again afterwards, never twice at once. After a quiet second the
lines of the converted files go into the build state and the normal
change-detecting build runs, in a child that the next save stops: it finds
nothing, or what the events missed."""

import fcntl
import logging
import os
import select
import signal
import stat
import sys
import time
from typing import Any, Callable, Optional

from .build import Options, build
from .errors import Refused
from .outputs import ATOMIC, TREES, remove_outputs
from .content import counts_as_content, name_problem
from .lock import let_go_lock, open_lock, take_lock
from .settings import Settings
from .summary import Summary, summary_lines
from .watch_quiet import (INTERRUPTED, REFUSED, Interrupted, QuietBuild, say_up_to_date,
                          state_build_options)
from .watch_runs import Run, Runs, failures
from .source_line import file_line
from .watch_state import FAILED, patch_state, recorded_lines
from .watch_tree import SELF_EVENTS, WatchTree, kernel_setting, pyinotify, watch_limit

OUTPUT_TREES = ("@cache", "@dep", "@build")

# A batch starts once no event came for DRAIN seconds, or DRAIN_MAX after
# its first event while a burst goes on.
DRAIN = 0.005
DRAIN_MAX = 0.1
# Seconds without events before the state is brought up to date; the
# tests shorten it through SCRIVEL_BUILD_QUIET_SECONDS.
QUIET = float(os.environ.get("SCRIVEL_BUILD_QUIET_SECONDS", "") or 1.0)
# A stop waits this long at most for the runs and the quiet build to end,
# then kills them: outputs are replaced whole, and what the quiet build had
# not written into the state, the watcher writes itself.
STOP_WAIT = 0.2
MAX_PAUSE = 60.0     # seconds at most between tries of a build that keeps failing
LIMITED_RESCAN = 10.0  # seconds between full builds while some folders have no watch


class Watcher:
    def __init__(self, settings: Settings, options: Options) -> None:
        self.settings = settings
        self.options = options
        # A linked root (as scrivel_add_content makes it) is watched where it leads.
        self.source = os.fsencode(os.path.realpath(settings.source))
        self.cache_prefix = len(os.fsencode(settings.cache)) + 1
        self.tree = WatchTree(self.source, settings.source)
        self.notifier = pyinotify.Notifier(self.tree.manager, self.on_event)
        self.pending: dict[bytes, int] = {}      # path -> events since it was last looked at
        self.writing: dict[bytes, float] = {}    # path -> when it was last written, until closed
        self.written = False                     # a write came since the loop last looked
        self.first_event = 0.0
        self.last_event = 0.0
        self.poller = select.poll()
        self.poller.register(self.tree.manager.get_fd(), select.POLLIN)
        self.runs = Runs(settings, options.jobs or os.cpu_count() or 1, self.poller)
        self.quiet = QuietBuild(self.poller)
        self.patch: dict[bytes, Optional[bytes]] = {}
        self.recorded: Optional[dict[bytes, bytes]] = None     # the state's lines, once read
        self.summary: Optional[Summary] = None
        self.batch_start = 0.0
        self.overflow = False
        self.odd_name = False        # events lost to a name that is not UTF-8
        self.outputs_wd = -1         # the watch on the folder of the output trees
        self.outputs_gone = ""       # an output tree (or all) deleted
        self.outputs_event = 0.0
        self.limit_reported = ""
        self.converted = False       # since the build state was last brought up to date
        self.failure: Optional[bytes] = None     # what the failing build said, while it fails
        self.pause = 0.0
        self.retry_at = 0.0
        self.last_scan = 0.0
        self.lock = -1
        self.lock_path = os.path.join(settings.build_dir, "lock")
        self.locked = False
        self.stop = False
        self.raise_on_signal = False

    # Signals: a flag, checked at least every DRAIN_MAX; raised where we wait.
    def on_signal(self, number: int, frame: object) -> None:
        self.stop = True
        if self.raise_on_signal:
            raise Interrupted()

    def interruptible_build(self, quiet: bool) -> int:
        options = state_build_options(self.options, quiet)
        self.raise_on_signal = True
        try:
            if self.stop:
                raise Interrupted()
            try:
                status = build(self.settings, options, self.lock)
            except Refused as error:
                print(f"scrivel-build: {error}", file=sys.stderr, flush=True)
                status = REFUSED
        finally:
            self.raise_on_signal = False
        sys.stdout.flush()
        if status == INTERRUPTED or self.stop:
            raise Interrupted()
        return status

    def take_lock(self) -> None:
        if self.locked:
            return

        def before_wait() -> None:
            self.raise_on_signal = True
            if self.stop:
                raise Interrupted()
        try:
            take_lock(self.lock, before_wait)
        finally:
            self.raise_on_signal = False
        self.locked = True

    def let_go_lock(self) -> None:
        # The quiet build holds it too, while it lives.
        if self.locked and self.quiet.pid <= 0:
            let_go_lock(self.lock)
            self.locked = False

    # Events.
    def on_event(self, event: Any) -> None:
        mask = int(event.mask)
        if mask & pyinotify.IN_Q_OVERFLOW:
            self.overflow = True
            return
        wd = int(event.wd)
        if wd == self.outputs_wd:
            if mask & (SELF_EVENTS | pyinotify.IN_IGNORED):
                self.outputs_wd = -1
                self.outputs_gone = self.settings.resources
            elif mask & pyinotify.IN_ISDIR and event.name in OUTPUT_TREES:
                self.outputs_gone = self.outputs_gone or f"{self.settings.resources}/{event.name}"
            self.outputs_event = time.monotonic()
            return
        folder = self.tree.rel_of.get(wd)
        if folder is None:
            return
        if mask & (SELF_EVENTS | pyinotify.IN_IGNORED):
            if wd == self.tree.root_wd:
                self.tree.root_gone = True
            elif mask & pyinotify.IN_IGNORED:
                self.tree.dropped(wd, folder)
            return
        # An event of a watched folder itself (its time, mode or owner) has
        # no name: it is about the folder, never a file called "".
        name = os.fsencode(event.name)
        if not name:
            path = folder
            mask |= pyinotify.IN_ISDIR
        else:
            path = folder + b"/" + name if folder else name
        if mask & pyinotify.IN_ISDIR and mask & pyinotify.IN_MOVED_FROM:
            # The folder keeps its watches where it goes: out of the root,
            # or to a new name that is watched afresh.
            self.tree.forget_tree(path, True)
        now = time.monotonic()
        if mask & pyinotify.IN_MODIFY:
            # A write: activity, and the file is converted at its close, or
            # once no write came for the quiet time.
            self.writing[path] = now
            self.last_event = now
            self.written = True
            return
        if mask & pyinotify.IN_CLOSE_WRITE:
            self.writing.pop(path, None)
        if not self.pending:
            self.first_event = now
        self.last_event = now
        self.pending[path] = self.pending.get(path, 0) | mask

    def read_events(self) -> None:
        try:
            self.notifier.read_events()
        except UnicodeDecodeError:
            # pyinotify decodes names strictly: a name that is not UTF-8
            # loses the rest of the read; the scan of the root finds (and
            # refuses) it, as a plain build does.
            self.odd_name = True
        self.notifier.process_events()

    # Work.
    def outputs_of(self, rel: bytes) -> list[bytes]:
        """The sources whose outputs are at `rel` in either output tree: the
        file itself, or every file below it when it is a folder."""
        resources = os.fsencode(self.settings.resources)
        found: set[bytes] = set()
        for tree in TREES:
            top = resources + b"/" + tree + b"/" + rel
            if os.path.isdir(top) and not os.path.islink(top):
                for folder, _, names in os.walk(top):
                    inner = rel + folder[len(top):]
                    for name in names:
                        source = inner + b"/" + name
                        found.add(source[:-len(ATOMIC)] if source.endswith(ATOMIC) else source)
            elif os.path.lexists(top) or os.path.lexists(top + ATOMIC):
                found.add(rel)
        return sorted(found)

    def gone(self, rel: bytes) -> None:
        assert self.summary is not None
        sources = self.outputs_of(rel)
        if sources:
            self.summary.removed += remove_outputs(self.settings, sources)
        for source in sources:
            self.patch[source] = None
        self.patch[rel] = None
        self.tree.forget_tree(rel, True)

    def look(self, paths: dict[bytes, int]) -> list[tuple[bytes, bytes]]:
        """What became of each changed path: the files to convert (with
        their lines), outputs removed for what is gone, new folders watched."""
        convert: list[tuple[bytes, bytes]] = []
        queue = list(paths.items())
        while queue:
            rel, mask = queue.pop()
            if not counts_as_content(rel):
                continue     # hidden: neither converted nor refused, as in a plain build
            full = self.source + b"/" + rel
            try:
                st = os.stat(full, follow_symlinks=False)
                if stat.S_ISLNK(st.st_mode):
                    st = os.stat(full)
                    if stat.S_ISDIR(st.st_mode):    # links to folders are not followed
                        raise FileNotFoundError()
            except OSError:
                self.gone(rel)
                continue
            if stat.S_ISDIR(st.st_mode):
                if any(os.path.isfile(p) for p in self.output_paths(rel)):
                    self.gone(rel)
                if rel not in self.tree.wd_of:
                    files: list[bytes] = []
                    self.tree.add_tree(rel, files)
                    queue += [(f, pyinotify.IN_CLOSE_WRITE) for f in files]
                else:
                    # Its time, mode or owner: its files as they are now,
                    # converted only where their lines differ from the known.
                    queue += [(f, pyinotify.IN_CLOSE_WRITE) for f in self.changed_files(rel)]
                continue
            if not stat.S_ISREG(st.st_mode):
                self.gone(rel)
                continue
            if ((mask == pyinotify.IN_CREATE and st.st_nlink == 1 and not os.path.islink(full))
                    or rel in self.writing):
                continue     # still being written: its close is an event of its own
            if any(os.path.isdir(p) for p in self.output_paths(rel)):
                self.gone(rel)
            if name_problem(rel, self.cache_prefix):
                continue     # the build after the quiet period reports it
            convert.append((rel, file_line(rel, st)))
        return convert

    def changed_files(self, folder: bytes) -> list[bytes]:
        """The files of a watched folder whose lines are not those last
        converted or recorded, nor being converted."""
        full = self.source + b"/" + folder if folder else self.source
        prefix = folder + b"/" if folder else b""
        try:
            entries = [(prefix + os.fsencode(e.name), e) for e in os.scandir(full)]
        except OSError:
            return []
        known = self.known_lines()
        found = []
        for rel, entry in entries:
            if rel in self.runs.in_flight or rel in self.pending:
                continue
            try:
                if entry.is_dir(follow_symlinks=False):
                    continue
                line: Optional[bytes] = file_line(rel, entry.stat())
            except OSError:
                line = None
            if line is None or line != known(rel):
                found.append(rel)
        return found

    def known_lines(self) -> Callable[[bytes], Optional[bytes]]:
        """A file's line as last converted by this watcher or recorded in the state."""
        if self.recorded is None:
            self.recorded = recorded_lines(self.settings)
        recorded = self.recorded

        def known(rel: bytes) -> Optional[bytes]:
            if rel in self.patch:
                return self.patch[rel]
            return recorded.get(rel)
        return known

    def output_paths(self, rel: bytes) -> list[bytes]:
        resources = os.fsencode(self.settings.resources)
        return [resources + b"/" + tree + b"/" + rel for tree in TREES]

    def start_batch(self) -> None:
        """Looks at every pending path not being converted and starts runs."""
        ready = {p: m for p, m in self.pending.items() if p not in self.runs.in_flight}
        if not ready:
            return
        self.take_lock()
        if self.summary is None:
            self.summary = Summary()
            self.batch_start = time.monotonic()
        for path in ready:
            del self.pending[path]
        self.recorded = None           # a plain build may have run since
        self.runs.queue += self.look(ready)
        self.runs.start(self.lock)

    def collect(self, fd: int) -> None:
        run = self.runs.collect(fd)
        if run is not None and not self.stop:
            # After Ctrl-C (which reached the run too) its files are not converted, nor failed.
            self.ended(run)

    def line_now(self, rel: bytes) -> Optional[bytes]:
        try:
            return file_line(rel, os.stat(self.source + b"/" + rel))
        except OSError:
            return None

    def ended(self, run: Run) -> None:
        moved_on = set()
        if run.status != 0:
            moved_on = {rel for rel, line in zip(run.files, run.lines)
                        if self.line_now(rel) != line}
        failed, dropped = failures(self.settings.root, run, moved_on)
        assert self.summary is not None
        bad = {f for f, _, _ in failed} | dropped
        self.summary.failed += failed
        self.summary.converted += len(run.files) - len(bad)
        for rel, line in zip(run.files, run.lines):
            self.patch[rel] = FAILED if rel in bad else line

    def end_batch(self) -> None:
        assert self.summary is not None
        took = (time.monotonic() - self.batch_start) * 1000
        summary = self.summary
        self.summary = None
        if self.patch:
            self.converted = True
            self.retry_at = 0.0        # a change: the failed build is tried after its quiet time
        if summary.converted or summary.failed or summary.removed:
            lines = summary_lines(summary, self.settings.source, self.options.colour)
            lines[0] += f" in {took:.0f} ms"
            print("\n".join(lines), flush=True)
        self.let_go_lock()

    def full_build(self, why: str) -> None:
        """The events lost or incomplete: a change-detecting build of the
        root, once the runs going on have ended; quiet without a reason."""
        if why:
            print(f"scrivel-build: {why}; scanning the whole root", file=sys.stderr, flush=True)
        self.pending.clear()
        self.runs.queue = []
        self.end_quiet_build(True)
        while self.runs.running:
            self.wait(DRAIN_MAX)
        self.overflow = self.odd_name = False
        if self.summary is not None:
            self.end_batch()
        self.outputs_gone = ""
        self.reopen_lock()
        self.take_lock()
        self.tree.resync()
        self.bring_state_up_to_date(not why)
        self.last_scan = time.monotonic()
        self.watch_outputs()
        self.let_go_lock()

    def reopen_lock(self) -> None:
        """With the build folder deleted, the lock is a file no other build
        opens: a new one, in the folder made again."""
        try:
            same = os.path.samestat(os.stat(self.lock_path), os.fstat(self.lock))
        except OSError:
            same = False
        if same:
            return
        self.let_go_lock()
        os.close(self.lock)
        self.lock = -1
        os.makedirs(self.settings.build_dir, exist_ok=True)
        self.lock = open_lock(self.settings.build_dir)

    def watch_outputs(self) -> None:
        if self.outputs_wd < 0:
            self.outputs_wd = self.tree.watch_outputs(self.settings.resources)

    def bring_state_up_to_date(self, quiet: bool) -> None:
        """Under the lock, with no run going on."""
        start = time.monotonic()
        if self.patch:
            patch_state(self.settings, self.patch)
            self.patch = {}
        status = self.interruptible_build(quiet)
        if status != REFUSED and not quiet:
            say_up_to_date(start)
        # Failed conversions are in the state too: their batches run again.
        self.outcome(REFUSED if status == REFUSED else 0, b"")

    def outcome(self, status: int, output: bytes) -> None:
        """Takes in how a build that brings the state up to date ended. One
        that failed is tried again after a change, or after a pause that
        grows while it keeps failing; the same failure is shown once."""
        if status == INTERRUPTED:
            return
        if status == 0:
            sys.stdout.buffer.write(output)
            sys.stdout.flush()
            self.converted = bool(self.patch)
            self.pause = 0.0
            self.failure = None
            return
        self.converted = True
        if output != self.failure:
            sys.stdout.buffer.write(output)
            sys.stdout.flush()
        if self.failure is None:
            print("scrivel-build: waiting for the problems above to be fixed; the build state "
                  "is saved once they are", file=sys.stderr, flush=True)
        self.failure = output
        self.pause = min(max(1.0, self.pause * 2), MAX_PAUSE)
        self.retry_at = time.monotonic() + self.pause

    def start_quiet_build(self) -> None:
        self.take_lock()
        self.quiet.start(self.settings, self.options, self.lock, self.patch)

    def end_quiet_build(self, stop: bool, wait: float = -1.0) -> None:
        sent = self.quiet.sent
        ended = self.quiet.end(stop, wait)
        if ended is None:
            return
        status, output, patched = ended
        if patched:
            # In the state now, unless converted again since.
            for path, line in sent.items():
                if path in self.patch and self.patch[path] == line:
                    del self.patch[path]
        self.outcome(status, output)
        self.last_scan = time.monotonic()
        if self.summary is None and not self.runs.running:
            self.let_go_lock()

    def wait(self, timeout: float) -> None:
        for fd, _ in self.poller.poll(max(0, int(timeout * 1000))):
            if fd in self.runs.running:
                self.collect(fd)
            elif fd == self.quiet.fd:
                self.end_quiet_build(False)
            else:
                self.read_events()

    def loop(self) -> None:
        self.last_scan = time.monotonic()
        while not self.stop:
            if (self.pending or self.written) and self.quiet.pid > 0:
                self.quiet.request_stop()
            # Runs go on beside a quiet build asked to stop, unless it runs
            # the tool: then none starts before its end (which the poll
            # reports, while signals are still looked at).
            building = self.quiet.running_tool()
            self.written = False
            now = time.monotonic()
            for path, when in list(self.writing.items()):
                if now - when >= QUIET:
                    # Held open, but its line has not changed for the quiet time.
                    del self.writing[path]
                    self.pending[path] = self.pending.get(path, 0) | pyinotify.IN_CLOSE_WRITE
                    self.first_event = self.last_event = now
            timeout = DRAIN_MAX
            if not building and any(p not in self.runs.in_flight for p in self.pending):
                due = min(self.last_event + DRAIN, self.first_event + DRAIN_MAX)
                if now >= due:
                    self.start_batch()
                else:
                    timeout = due - now
            if self.runs.queue and not building:
                self.runs.start(self.lock)
            if not (self.pending or self.runs.queue or self.runs.running or self.quiet.pid > 0):
                if self.summary is not None:
                    self.end_batch()
                if (self.converted and now - self.last_event >= QUIET
                        and now >= self.retry_at):
                    self.tree.check_root()
                    self.start_quiet_build()
                elif self.tree.limited and now - self.last_scan >= LIMITED_RESCAN:
                    self.tree.limited = ""
                    self.full_build("")
            self.wait(timeout)
            if self.tree.root_gone:
                self.tree.check_root()
            if self.overflow:
                self.full_build("the kernel's queue of file events overflowed (raise "
                                "fs.inotify.max_queued_events, now "
                                f"{kernel_setting('fs.inotify.max_queued_events')})")
            elif self.odd_name:
                self.full_build("a file name that is not UTF-8 came with the events")
            elif self.outputs_gone and time.monotonic() - self.outputs_event >= QUIET:
                # Not at once: a removal of the whole tree is still going on.
                self.full_build(f"{self.outputs_gone} was deleted")
            self.report_limit()

    def save_converted(self) -> None:
        """On a stop: what was converted goes into the build state, so that
        the next plain build does not convert it again. Not when another
        build holds the lock: the stop does not wait."""
        if not self.patch:
            return
        if not self.locked:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                return
            self.locked = True
        try:
            patch_state(self.settings, self.patch)
        except OSError as error:
            print(f"scrivel-build: the build state is not saved: {error.strerror}",
                  file=sys.stderr, flush=True)
        self.let_go_lock()

    def report_limit(self) -> None:
        limited = self.tree.limited
        if limited and limited != self.limit_reported:
            self.limit_reported = limited
            print(f"scrivel-build: {limited}: no watch left (raise {watch_limit()}); "
                  f"its changes are found by a scan every {LIMITED_RESCAN:.0f} s",
                  file=sys.stderr, flush=True)

    def run(self) -> int:
        os.makedirs(self.settings.build_dir, exist_ok=True)
        self.lock = open_lock(self.settings.build_dir)
        previous = {n: signal.signal(n, self.on_signal) for n in (signal.SIGINT, signal.SIGTERM)}
        try:
            self.tree.note_root()
            started = time.monotonic()
            self.take_lock()
            self.tree.watch_root()
            if self.interruptible_build(False) == REFUSED:
                self.outcome(REFUSED, b"")
            self.watch_outputs()
            self.let_go_lock()
            took = time.monotonic() - started
            count = len(self.tree.wd_of)
            print(f"scrivel-build: watching {count} folder"
                  f"{'s' if count != 1 else ''} of {self.settings.source} "
                  f"(first build {took:.1f} s); Ctrl-C stops", flush=True)
            self.report_limit()
            self.loop()
            raise Interrupted()
        except Interrupted:
            self.runs.stop(STOP_WAIT)
            # Bounded: a quiet build that writes no output is not waited
            # for, as the watcher writes the same patch itself.
            self.end_quiet_build(True, STOP_WAIT if self.quiet.running_tool() else 0.0)
            self.save_converted()
            print("scrivel-build: stopped", file=sys.stderr, flush=True)
            return INTERRUPTED
        finally:
            self.runs.stop(STOP_WAIT)
            self.end_quiet_build(True, STOP_WAIT)
            for number, handler in previous.items():
                signal.signal(number, handler)
            if self.lock >= 0:
                os.close(self.lock)
            self.tree.close()


def watch(settings: Settings, options: Options) -> int:
    logging.getLogger("pyinotify").setLevel(logging.CRITICAL + 1)
    return Watcher(settings, options).run()
