"""The build after a quiet period, in a child process: a scan of the whole
root takes a while, and a save meanwhile ends it (to be done again after the
next quiet period) rather than wait for it."""

import os
import select
import signal
import sys
import tempfile
import threading
import time
from typing import IO, Callable, Optional

from .build import Options, build
from .errors import Refused
from .settings import Settings
from .watch_state import patch_state

INTERRUPTED = 2      # a plain build's status when it was interrupted
REFUSED = 3          # the build refused the tree: nothing was built, no state saved


class Interrupted(BaseException):
    """SIGINT or SIGTERM, raised only where waiting could last."""


def state_build_options(options: Options, quiet: bool,
                        go_on: Optional[Callable[[], bool]] = None) -> Options:
    # The quiet build goes on past failed batches: they are the watcher's to report.
    ninja = options.ninja + (["-k", "0"] if quiet else [])
    return Options(ninja, False, options.verbose, options.colour, quiet, go_on=go_on)


def say_up_to_date(start: float) -> None:
    took = (time.monotonic() - start) * 1000
    print(f"scrivel-build: up to date; the build state is saved ({took:.0f} ms)", flush=True)


class QuietBuild:
    """The child running the build, if any; its pidfd is polled with the rest.

    It writes what the watcher converted into the build state, then runs
    the change-detecting build. A save meanwhile does not stop either step
    while it writes no output (the save's run goes on beside it), so the
    state is saved, and the root checked, even when saves come faster than
    a whole build; it stops the build before it would run the tool or
    remove an output, and while it does."""

    def __init__(self, poller: "select.poll") -> None:
        self.poller = poller
        self.pid = -1
        self.fd = -1
        self.output: Optional[IO[bytes]] = None
        self.sent: dict[bytes, Optional[bytes]] = {}   # the patch the child writes
        self.said = b""              # "p": it wrote `sent`; "r": it runs the tool
        self.said_all = False
        self.stopping = False
        # Only the watcher holds the writing end: the child reads the end of
        # the pipe when the watcher is gone, even by kill -9, and stops.
        self.alive_read, self.alive_write = os.pipe()
        self.progress = -1

    def start(self, settings: Settings, options: Options, lock: int,
              patch: dict[bytes, Optional[bytes]]) -> None:
        """Under the lock: writes `patch` into the build state and builds, in
        the child. Its output goes to a file, shown when it ended: the same
        failure tried again is not shown again."""
        sys.stdout.flush()
        sys.stderr.flush()
        start = time.monotonic()
        output = tempfile.TemporaryFile()
        progress_read, progress_write = os.pipe()
        # Blocked until the child has its own handlers: a stop that comes
        # at once is then the child's to take, not the watcher's handler's.
        stops = {signal.SIGINT, signal.SIGTERM}
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, stops)
        pid = os.fork()
        if pid == 0:
            os.close(self.alive_write)
            os.close(progress_read)
            threading.Thread(target=stop_when_closed, args=(self.alive_read,),
                             daemon=True).start()
            os.dup2(output.fileno(), 1)
            os.dup2(output.fileno(), 2)
            os._exit(quiet_build(settings, options, lock, patch, start, progress_write,
                                 blocked))
        signal.pthread_sigmask(signal.SIG_SETMASK, blocked)
        os.close(progress_write)
        self.pid = pid
        self.output = output
        self.progress = progress_read
        self.sent = dict(patch)
        self.said = b""
        self.said_all = self.stopping = False
        self.fd = os.pidfd_open(pid)
        self.poller.register(self.fd, select.POLLIN)

    def hear(self) -> bytes:
        """What the child said of its steps so far."""
        while self.pid > 0 and not self.said_all and select.select([self.progress], [], [], 0)[0]:
            data = os.read(self.progress, 16)
            self.said += data
            self.said_all = not data
        return self.said

    def running_tool(self) -> bool:
        """Whether the child may run the tool or remove outputs: no run of
        the watcher's starts before it ended. Until then, once asked to stop,
        it never does."""
        return self.pid > 0 and b"r" in self.hear()

    def request_stop(self) -> None:
        """Asks the child to stop, without waiting for it."""
        if self.pid > 0 and not self.stopping:
            self.stopping = True
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def end(self, stop: bool, wait: float = -1.0) -> Optional[tuple[int, bytes, bool]]:
        """Collects the child (stopping it first when `stop`): its status
        (0 when it brought the state up to date), its output, and whether it
        wrote its patch; None when there was none. The build passes the
        signal to Ninja and waits for it, so no run of the tool outlives it.
        With `wait` >= 0, a child not gone by then is killed."""
        if self.pid <= 0:
            return None
        if stop:
            self.request_stop()
        if wait >= 0 and not select.select([self.fd], [], [], wait)[0]:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _, status = os.waitpid(self.pid, 0)
        patched = b"p" in self.hear()
        self.poller.unregister(self.fd)
        os.close(self.fd)
        os.close(self.progress)
        self.pid = self.fd = self.progress = -1
        assert self.output is not None
        self.output.seek(0)
        text = self.output.read()
        self.output.close()
        self.output = None
        return os.waitstatus_to_exitcode(status), text, patched


def stop_when_closed(fd: int) -> None:
    """In the child: stops it as SIGTERM does once the watcher is gone."""
    while True:
        try:
            if not os.read(fd, 1):
                break
        except InterruptedError:
            continue
        except OSError:
            break
    os.kill(os.getpid(), signal.SIGTERM)


def quiet_build(settings: Settings, options: Options, lock: int,
                patch: dict[bytes, Optional[bytes]], start: float, progress: int,
                blocked: "set[int | signal.Signals]") -> int:
    """In the child: 0 when done, 2 when stopped, else failed. A stop is
    noted, and taken where the build would run the tool or remove outputs;
    from there on it stops at once."""
    asked = []

    def note(number: int, frame: object) -> None:
        asked.append(number)

    def stop(number: int, frame: object) -> None:
        raise Interrupted()

    def go_on() -> bool:
        if asked:
            return False
        os.write(progress, b"r")
        for number in (signal.SIGINT, signal.SIGTERM):
            signal.signal(number, stop)
        return True

    try:
        for number in (signal.SIGINT, signal.SIGTERM):
            signal.signal(number, note)
        signal.pthread_sigmask(signal.SIG_SETMASK, blocked)
        if patch:
            patch_state(settings, patch)
        os.write(progress, b"p")
        try:
            status = build(settings, state_build_options(options, True, go_on), lock)
        except Refused as error:
            print(f"scrivel-build: {error}", file=sys.stderr)
            return REFUSED
        if status == INTERRUPTED:
            return INTERRUPTED
        # Failed conversions are in the state too: their batches run again.
        say_up_to_date(start)
        return 0
    except Interrupted:
        return INTERRUPTED
    except BaseException as error:
        print(f"scrivel-build: the build after a quiet period failed: {error!r}",
              file=sys.stderr)
        return 1
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
