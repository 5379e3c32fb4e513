"""Random changes with the watcher running in half the rounds: edits,
renames, folder times and modes, archives unpacked, slow writers, output
trees deleted, and stops at random moments. After each round's plain build
the trees equal a fresh build's, and a second plain build rewrites nothing.
SCRIVEL_WATCH_ROUNDS makes a longer run by hand, SCRIVEL_WATCH_SEED another."""

import os
import random
import shutil
import subprocess
import threading
import time
from typing import Callable

from conftest import MakeBase
from helpers import Base, converted_since, reference, sources, write
from watch_helpers import Watching, src, watching_fixture  # noqa: F401

DAY = 86400 * 10**9
NOTHING = "0 files converted, 0 failed, 0 sources' outputs removed"


def edit(b: Base, rng: random.Random) -> None:
    files = sources(b.src)
    path = src(b, rng.choice(files))
    action = rng.randrange(4)
    if action == 0:
        os.unlink(path)
    elif action == 1:
        os.rename(path, os.path.join(os.path.dirname(path), f"r{rng.randrange(10**6)}.txt"))
    elif action == 2 or not path.endswith(".txt"):
        write(os.path.join(b.src, rng.choice(["text", "units", "fresh/sub"]),
                           f"n{rng.randrange(10**6)}.txt"), b"n\r\n" * rng.randrange(9))
    else:
        write(path, b"w\r\n" * rng.randrange(1, 50))
        when = time.time_ns() + rng.randrange(-30, 30) * DAY
        os.utime(path, ns=(when, when))


def folder_time_or_mode(b: Base, rng: random.Random) -> None:
    folder = rng.choice([f for f, _, _ in os.walk(b.src)])
    if rng.randrange(2):
        when = time.time_ns() + rng.randrange(-30, 30) * DAY
        os.utime(folder, ns=(when, when))
    else:
        os.chmod(folder, rng.choice([0o755, 0o700, 0o775]))


def unpack(b: Base, rng: random.Random) -> None:
    """A folder of the root archived, changed, and unpacked over itself."""
    folder = rng.choice(["units", "text", "maps", "big"])
    archive = os.path.join(b.path, f"a{rng.randrange(10**6)}.tar")
    subprocess.run(["tar", "cf", archive, "-C", b.src, folder], check=True)
    for name in sorted(os.listdir(src(b, folder)))[:5]:
        path = src(b, f"{folder}/{name}")
        if os.path.isfile(path) and path.endswith(".txt"):
            write(path, b"before the unpack\r\n")
    subprocess.run(["tar", "xf", archive, "-C", b.src], check=True)
    os.unlink(archive)


def slow_writer(b: Base, rng: random.Random) -> None:
    """A file written over about a second, beside the other changes."""
    path = src(b, f"text/slow{rng.randrange(10**6)}.txt")
    pauses = [rng.uniform(0.02, 0.2) for _ in range(8)]

    def run() -> None:
        with open(path, "wb") as f:
            for i, pause in enumerate(pauses):
                f.write(b"slow line %d\r\n" % i * 50)
                f.flush()
                time.sleep(pause)
    thread = threading.Thread(target=run)
    thread.start()
    WRITERS.append(thread)


def delete_outputs(b: Base, rng: random.Random) -> None:
    shutil.rmtree(b.out(rng.choice(["@cache", "@dep"])), ignore_errors=True)


WRITERS: list[threading.Thread] = []
ACTIONS: list[Callable[[Base, random.Random], None]] = [
    edit, edit, edit, folder_time_or_mode, unpack, slow_writer, delete_outputs]


def test_random_changes_with_and_without_the_watcher(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    rounds = int(os.environ.get("SCRIVEL_WATCH_ROUNDS", "4"))
    rng = random.Random(int(os.environ.get("SCRIVEL_WATCH_SEED", "29")))
    b = make_base(generated)
    assert b.build().code == 0
    for round in range(rounds):
        watched = round % 2 == 0
        w = watching(b) if watched else None
        for _ in range(rng.randrange(1, 8)):
            rng.choice(ACTIONS)(b, rng)
            time.sleep(rng.uniform(0, 0.3))
        for thread in WRITERS:
            thread.join()
        WRITERS.clear()
        if w is not None:
            time.sleep(rng.uniform(0, 2.0))
            assert w.stop() < 1.0
        r = b.build("-k", "0")
        assert r.code == 0, (round, r, w.text() if w else "")
        assert b.trees() == reference(make_base, b), (round, r, w.text() if w else "")
        before = b.cache_identities()
        r = b.build("-k", "0")
        assert r.code == 0 and NOTHING in r.out, (round, r)
        assert converted_since(b, before) == [], round
