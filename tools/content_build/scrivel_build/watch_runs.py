"""Runs of the tool over chunks of changed files, side by side, their output
collected through the watcher's poll."""

import os
import select
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Optional

from .kinds import kind_of, kind_table
from .tool_command import tool_args
from .settings import Settings
from .summary import failed_run_files

CHUNK = 100          # files a run of the tool takes at most


@dataclass
class Run:
    """One run of the tool over a chunk of files of one kind."""
    process: "subprocess.Popen[bytes]"
    files: list[bytes]
    lines: list[bytes]           # each file's line, taken before the run
    output: list[bytes] = field(default_factory=list)
    status: int = 0


class Runs:
    """The files waiting for a run and the runs going on, at most `parallel`."""

    def __init__(self, settings: Settings, parallel: int, poller: "select.poll") -> None:
        self.settings = settings
        self.kinds = kind_table(settings.formats)
        self.parallel = parallel
        self.poller = poller
        self.queue: list[tuple[bytes, bytes]] = []   # files looked at, waiting for a run
        self.running: dict[int, Run] = {}        # by the fd of its output pipe
        self.in_flight: set[bytes] = set()

    def start(self, lock: int) -> None:
        """Hands the queued files to runs of the tool, a run per free core,
        each with at most CHUNK files of one kind."""
        if not self.queue:
            return
        free = self.parallel - len(self.running)
        if free <= 0:
            return
        by_kind: dict[str, list[tuple[bytes, bytes]]] = {}
        for rel, line in self.queue:
            if rel in self.in_flight:
                continue
            by_kind.setdefault(kind_of(rel, self.kinds), []).append((rel, line))
        self.queue = [(r, ln) for r, ln in self.queue if r in self.in_flight]
        waiting = sum(len(v) for v in by_kind.values())
        size = max(1, min(CHUNK, -(-waiting // free)))
        for kind, items in sorted(by_kind.items()):
            seen: dict[bytes, bytes] = {}
            for rel, line in items:
                seen[rel] = line          # the latest look at a file wins
            items = list(seen.items())
            while items:
                if len(self.running) >= self.parallel:
                    self.queue += items
                    break
                chunk, items = items[:size], items[size:]
                self.launch(kind, chunk, lock)

    def launch(self, kind: str, chunk: list[tuple[bytes, bytes]], lock: int) -> None:
        files = [rel for rel, _ in chunk]
        args: list["str | bytes"] = [*tool_args(self.settings, kind), *files]
        # The children hold the root's lock too: should the watcher die,
        # a plain build still waits for them.
        process = subprocess.Popen(args, cwd=self.settings.base, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   pass_fds=(lock,))
        assert process.stdout is not None
        fd = process.stdout.fileno()
        self.running[fd] = Run(process, files, [line for _, line in chunk])
        self.in_flight.update(files)
        self.poller.register(fd, select.POLLIN | select.POLLHUP)

    def collect(self, fd: int) -> Optional[Run]:
        """Reads a run's output; the run once it has ended."""
        run = self.running[fd]
        assert run.process.stdout is not None
        data = os.read(fd, 65536)
        if data:
            run.output.append(data)
            return None
        self.poller.unregister(fd)
        del self.running[fd]
        run.status = run.process.wait()
        run.process.stdout.close()
        self.in_flight.difference_update(run.files)
        return run

    def stop(self, wait: float) -> None:
        """Ends the runs of the tool, which replace each output by a rename:
        every output is left old or whole, so one not gone after `wait`
        seconds is killed."""
        for run in self.running.values():
            try:
                run.process.send_signal(signal.SIGTERM)
            except OSError:
                pass
        deadline = time.monotonic() + wait
        for run in self.running.values():
            try:
                run.process.wait(max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                run.process.kill()
                run.process.wait()
        self.running.clear()


def failures(root: str, run: Run, moved_on: set[bytes]
             ) -> tuple[list[tuple[bytes, int, bytes]], set[bytes]]:
    """The files an ended run failed on, its output shown when it failed,
    and the failed files left out: a failure of a file in `moved_on`
    (changed while the tool read it) says nothing of the file as it is now,
    and its change is an event of its own that converts it again. An output
    about nothing else is not shown."""
    if run.status == 0:
        return [], set()
    text = b"".join(run.output)
    lines = text.splitlines(keepends=True)
    failed = failed_run_files(root, tuple(run.files), lines)
    if run.status < 0:
        # Killed: what it did not name may be cut or not written at all.
        named = {f for f, _, _ in failed}
        failed += [(f, 0, b"the tool's run was ended by signal %d" % -run.status)
                   for f in run.files if f not in named]
    kept = [f for f in failed if f[0] not in moved_on]
    if kept:
        sys.stdout.buffer.write(text)
        sys.stdout.flush()
    return kept, {f[0] for f in failed if f[0] in moved_on}
