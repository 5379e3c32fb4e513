"""A running `scrivel-build --watch` as the tests drive it."""

import os
import re
import signal
import subprocess
import time
from typing import Callable, Iterator

import pytest

from helpers import Base, read

UP_TO_DATE = "^scrivel-build: up to date; "
STOPPED = 2           # a plain build's status when interrupted


class Watching:
    """A running `scrivel-build --watch` over a base, its output in a file."""

    def __init__(self, base: Base, *options: str, prefix: tuple[str, ...] = ()) -> None:
        self.base = base
        self.log = os.path.join(base.path, "watch.log")
        self.out = open(self.log, "wb")
        command = base.command(*options)
        command.insert(1, "--watch")
        self.process = subprocess.Popen([*prefix, *command], stdout=self.out,
                                        stderr=subprocess.STDOUT)
        self.wait_for(r"scrivel-build: watching \d+ folders? of ", 60)
        self.settled = 0

    def text(self) -> str:
        return read(self.log).decode("utf-8", "replace")

    def count(self, pattern: str) -> int:
        return len(re.findall(pattern, self.text(), re.M))

    def wait_for(self, pattern: str, timeout: float, times: int = 1) -> None:
        deadline = time.monotonic() + timeout
        while self.count(pattern) < times:
            assert self.process.poll() is None, f"the watcher ended:\n{self.text()}"
            assert time.monotonic() < deadline, f"no {pattern!r} in:\n{self.text()}"
            time.sleep(0.02)

    def settle(self, timeout: float = 60) -> None:
        """Waits for the next build that brings the state up to date, after
        a quiet period or lost events: every change made since the last
        settle has then been handled."""
        self.settled += 1
        self.wait_for(UP_TO_DATE, timeout, self.settled)

    def settle_all(self, still: float = 2.5, timeout: float = 60) -> None:
        """Waits until the watcher printed nothing for `still` seconds (more
        than its quiet time) after a build that brought the state up to date.
        For changes that may start one scan or several (a tree deleted as its
        folders' events come in one read or in two), where settle's count
        of builds cannot know which one is the last."""
        deadline = time.monotonic() + timeout
        last, since = "", time.monotonic()
        while True:
            assert self.process.poll() is None, f"the watcher ended:\n{self.text()}"
            assert time.monotonic() < deadline, f"never still in:\n{self.text()}"
            text = self.text()
            if text != last:
                last, since = text, time.monotonic()
            elif (time.monotonic() - since >= still
                  and re.search(UP_TO_DATE + ".*\n\\Z", text, re.M)):
                break
            time.sleep(0.05)
        self.settled = self.count(UP_TO_DATE)

    def stop(self, number: int = signal.SIGTERM) -> float:
        """Stops the watcher by a signal; answers how long it took."""
        start = time.monotonic()
        self.process.send_signal(number)
        code = self.process.wait(10)
        took = time.monotonic() - start
        self.out.close()
        assert code == STOPPED, self.text()
        return took

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


@pytest.fixture(name="watching")
def watching_fixture() -> Iterator[Callable[..., Watching]]:
    started: list[Watching] = []

    def start(base: Base, *options: str, prefix: tuple[str, ...] = ()) -> Watching:
        w = Watching(base, *options, prefix=prefix)
        started.append(w)
        return w

    yield start
    for w in started:
        w.close()


def src(b: Base, rel: str) -> str:
    return os.path.join(b.src, rel)
