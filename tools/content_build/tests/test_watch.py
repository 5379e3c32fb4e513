"""scrivel-build --watch as a real process over real files: after each change
settles, the output trees equal the tool run directly on the sources, and a
plain build after the watcher stops has nothing to do."""

import os
import re
import shutil
import signal
import subprocess
import time
from typing import Callable, Optional

import pytest

from conftest import MakeBase
from helpers import Base, converted_since, read, reference, write
from watch_helpers import Watching, src, watching_fixture  # noqa: F401

UNIT = "units/f001.zox"
BROKEN = b"unit {\r\n  type = \r\n"


def save_in_place(b: Base) -> None:
    data = read(src(b, UNIT))
    write(src(b, UNIT), data.replace(b"\r\n", b"\r\n\r\n", 1))


def save_by_rename(b: Base) -> None:
    """As editors and version control save: a temporary file renamed over."""
    temp = src(b, "text/.f015.txt.swp")
    write(temp, b"saved by rename\r\n")
    os.rename(temp, src(b, "text/f015.txt"))


def add_folder_of_files(b: Base) -> None:
    for i in range(30):
        write(src(b, f"new/deep/er/n{i}.txt"), b"%d\r\n" % i)


def delete(b: Base) -> None:
    os.unlink(src(b, "text/f015.txt"))
    shutil.rmtree(src(b, "maps/harbour/night"))


def rename_folder(b: Base) -> None:
    os.rename(src(b, "units/props"), src(b, "units/crates"))


def move_folder_out_and_back(b: Base) -> None:
    os.rename(src(b, "maps"), os.path.join(b.path, "maps.away"))
    time.sleep(0.3)
    os.rename(os.path.join(b.path, "maps.away"), src(b, "atlas"))


def replace_file_by_folder(b: Base) -> None:
    os.unlink(src(b, "text/f015.txt"))
    write(src(b, "text/f015.txt/inner.txt"), b"inner\r\n")


def new_symbolic_link(b: Base) -> None:
    os.symlink("f015.txt", src(b, "text/link.txt"))


CHANGES = [save_in_place, save_by_rename, add_folder_of_files, delete, rename_folder,
           move_folder_out_and_back, replace_file_by_folder, new_symbolic_link]


@pytest.mark.parametrize("change", CHANGES, ids=[f.__name__ for f in CHANGES])
def test_change_is_converted_as_a_fresh_build_would(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        change: Callable[[Base], None]) -> None:
    b = make_base(generated)
    w = watching(b)
    change(b)
    w.settle()
    assert b.trees() == reference(make_base, b)
    assert w.stop() < 1.0
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and "0 files converted, 0 failed, 0 sources' outputs removed" in r.out, r
    assert converted_since(b, before) == []


def test_parse_error_is_reported_and_fixed_by_the_next_save(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    good = read(src(b, UNIT))
    write(src(b, UNIT), BROKEN)
    w.wait_for(r"^scrivel-build: 0 files converted, 1 failed, 0 sources' outputs removed in ", 20)
    assert f"[content] {UNIT}(" in w.text()          # the tool's own message
    write(src(b, UNIT), good)
    w.wait_for(r"^scrivel-build: 1 file converted, 0 failed, 0 sources' outputs removed in ", 20)
    w.settle()
    assert b.trees() == reference(make_base, b)
    w.stop()
    r = b.build()
    assert r.code == 0 and "0 files converted, 0 failed" in r.out, r


def test_a_file_left_broken_fails_again_in_the_next_plain_build(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    write(src(b, UNIT), BROKEN)
    w.settle()
    w.stop()
    r = b.build()
    assert r.code != 0 and f"{UNIT}:" in r.out, r


def burst(b: Base, count: int, folder: str = "burst") -> None:
    """count files of 1 KiB, 100 to a folder, written as fast as we can."""
    for i in range(count):
        write(src(b, f"{folder}/d{i // 100:03}/f{i % 100:02}.txt"),
              (b"line %d of a burst\r\n" % i) * 50)


def test_burst_is_converted_in_batches(make_base: MakeBase, generated: str,
                                       watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    burst(b, 5000)
    w.settle(120)
    assert b.trees() == reference(make_base, b)
    converted = [int(n) for n in re.findall(r"^scrivel-build: (\d+) files? converted, 0 failed",
                                            w.text(), re.M)]
    first_build = converted[0]
    assert sum(converted[1:]) >= 5000
    # File by file would be a line, and a run of the tool, per file.
    assert len(converted) - 1 < 5000 / 20, w.text()
    assert first_build > 0
    w.stop()


def test_changes_during_conversions_are_converted_again(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """Each file rewritten while the burst converts: a second conversion after
    the first, never beside it (the tool refuses a second writer of a file,
    which would show as a failure)."""
    b = make_base(generated)
    w = watching(b)
    burst(b, 2000)
    for i in range(0, 2000, 7):
        write(src(b, f"burst/d{i // 100:03}/f{i % 100:02}.txt"), b"changed %d\r\n" % i)
    big = src(b, "big/large.txt")
    write(big, b"first version\r\n" * 400000)
    time.sleep(0.05)
    write(big, b"second version\r\n" * 400000)
    w.settle(120)
    assert b.trees() == reference(make_base, b)
    assert not re.search(r"^scrivel-build: \d+ files? converted, [1-9]", w.text(), re.M), \
        w.text()
    w.stop()


def test_queue_overflow_rescans_the_root(make_base: MakeBase, generated: str,
                                         watching: Callable[..., Watching]) -> None:
    """A real overflow of the kernel's queue, its limit untouched: the
    watcher stopped while more changes are made than the queue holds."""
    with open("/proc/sys/fs/inotify/max_queued_events") as f:
        limit = int(f.read())
    b = make_base(generated)
    w = watching(b)
    w.process.send_signal(signal.SIGSTOP)
    try:
        # Into a watched folder (a new one has no watch yet): a creation and
        # a close each.
        for i in range(limit // 2 + 500):
            write(src(b, f"big/flood{i:05}.txt"), b"%d\r\n" % i)
    finally:
        w.process.send_signal(signal.SIGCONT)
    w.wait_for(r"queue of file events overflowed \(raise fs\.inotify\.max_queued_events, "
               rf"now {limit}\); scanning the whole root", 60)
    w.settle(120)
    assert b.trees() == reference(make_base, b)
    w.stop()


def test_watch_limit_is_reported_and_its_folders_scanned(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """The limit lowered in a user namespace of the watcher's own (the
    machine's setting is left alone): four watches for eleven folders."""
    lower = ("unshare", "--user", "--map-root-user", "sh", "-c",
             'echo 4 > /proc/sys/user/max_inotify_watches && exec "$@"', "sh")
    probe = subprocess.run([*lower, "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip(f"no user namespace to lower the watch limit in: {probe.stderr!r}")
    b = make_base(generated)
    w = watching(b, prefix=lower)
    w.wait_for(r"no watch left \(raise user\.max_inotify_watches, now 4\); its changes "
               r"are found by a scan every 10 s", 10)
    for folder, _, names in os.walk(b.src):
        if names:
            path = os.path.join(folder, names[0])
            data = read(path)
            write(path, data + b"changed\r\n" if path.endswith(".txt")
                  else data.replace(b"\r\n", b"\r\n\r\n", 1))
    ref = reference(make_base, b)
    deadline = time.monotonic() + 60
    while b.trees() != ref and time.monotonic() < deadline:
        time.sleep(0.5)
    assert b.trees() == ref, w.text()
    w.stop()


def test_plain_build_beside_the_watcher_waits_for_its_batch(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    burst(b, 3000)
    plain = b.build()
    assert plain.code == 0, plain
    save_in_place(b)
    plain = b.build()
    assert plain.code == 0, plain
    w.settle(120)
    assert b.trees() == reference(make_base, b)
    assert not re.search(r"converted, [1-9]\d* failed", w.text()), w.text()
    w.stop()
    r = b.build()
    assert r.code == 0 and "0 files converted, 0 failed, 0 sources' outputs removed" in r.out, r


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM], ids=["INT", "TERM"])
def test_stop_in_a_burst_leaves_every_output_old_or_whole(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        number: int) -> None:
    b = make_base(generated)
    w = watching(b)
    burst(b, 4000)
    deadline = time.monotonic() + 30
    while not os.path.isdir(b.out("@cache/burst")) and time.monotonic() < deadline:
        time.sleep(0.005)
    assert w.stop(number) < 1.0
    ref = reference(make_base, b)
    for path, data in b.trees().items():
        if not path.endswith(".atomic"):
            assert path in ref and data == ref[path], path
    r = b.build()
    assert r.code == 0, r
    assert b.trees() == ref


@pytest.mark.parametrize("how", ["removed", "renamed", "replaced"])
def test_root_removed_or_replaced_ends_the_watcher(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        how: str) -> None:
    b = make_base(generated)
    w = watching(b)
    if how == "removed":
        shutil.rmtree(b.src)
    else:
        os.rename(b.src, b.src + ".old")
        if how == "replaced":
            shutil.copytree(b.src + ".old", b.src)
    code: Optional[int] = w.process.wait(10)
    assert code == 1, w.text()
    assert "the content root was removed or replaced; stopped watching" in w.text()


def test_watch_with_dry_run_is_refused(make_base: MakeBase, generated: str) -> None:
    b = make_base(generated)
    r = subprocess.run([b.frontend, "--watch", b.tool, "content", "-n"], capture_output=True)
    assert r.returncode == 2 and b"cannot be combined with -n" in r.stderr
