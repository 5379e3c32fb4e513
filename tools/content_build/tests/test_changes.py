"""Any change to a source since its last conversion converts it again, and
any output deleted by hand is made again, whatever happened to file times."""

import os
import random
import shutil
import subprocess
import tarfile
import time
from typing import Callable

import pytest

from conftest import MakeBase
from helpers import Base, converted_since, read, reference, sources, write

DAY = 86400 * 10**9
UNIT = "units/f001.zox"
TEXT = "text/f015.txt"


def set_times(path: str, mtime_ns: int) -> None:
    os.utime(path, ns=(mtime_ns, mtime_ns), follow_symlinks=False)


def keep_times(path: str, change: Callable[[], None]) -> None:
    """Makes a change and puts back the modification time it had."""
    mtime = os.stat(path).st_mtime_ns
    change()
    set_times(path, mtime)


def same_size_other_bytes(path: str) -> None:
    """The last byte toggled between a line feed and a space, so that unit
    and material text stays well formed."""
    data = read(path)
    write(path, data[:-1] + (b" " if data[-1:] == b"\n" else b"\n"))


def src(b: Base, rel: str) -> str:
    return os.path.join(b.src, rel)


def cached(b: Base, rel: str) -> bytes:
    return read(os.path.join(b.out("@cache"), rel))


def replace_by_older_backup(b: Base) -> None:
    path = src(b, TEXT)
    backup = path + ".bak"
    shutil.copy2(path, backup)              # the backup, with the old time
    set_times(backup, os.stat(path).st_mtime_ns - 3 * DAY)
    write(backup, b"from the backup\r\n")
    set_times(backup, os.stat(path).st_mtime_ns - 3 * DAY)
    os.rename(backup, path)


def swap_names(b: Base) -> None:
    first, second = src(b, "text/f015.txt"), src(b, "text/f023.txt")
    os.rename(first, first + ".swap")
    os.rename(second, first)
    os.rename(first + ".swap", second)


def repoint_link(b: Base) -> None:
    old, new = src(b, "text/old.txt"), src(b, "text/new.txt")
    write(old, b"old\r\n")
    write(new, b"new, and older\r\n")
    set_times(new, os.stat(old).st_mtime_ns - DAY)
    link = src(b, "text/link.txt")
    os.symlink("old.txt", link)
    yield_build(b)
    os.unlink(link)
    os.symlink("new.txt", link)


def yield_build(b: Base) -> None:
    r = b.build()
    assert r.code == 0, r


def tar_adds_a_file(b: Base) -> None:
    folder = src(b, "maps/harbour")
    before = os.stat(folder).st_mtime_ns // 10**9 * 10**9 - DAY    # tar keeps whole seconds
    set_times(folder, before)
    archive = os.path.join(b.path, "a.tar")
    extra = os.path.join(b.path, "extra")
    write(os.path.join(extra, "maps/harbour/from_tar.txt"), b"unpacked\r\n")
    set_times(os.path.join(extra, "maps/harbour/from_tar.txt"), before - 5 * DAY)
    set_times(os.path.join(extra, "maps/harbour"), before)
    with tarfile.open(archive, "w") as t:
        t.add(os.path.join(extra, "maps"), "maps")
    subprocess.run(["tar", "-xf", archive, "-C", b.src], check=True)
    assert os.stat(folder).st_mtime_ns == before


def delete_keeping_folder_time(b: Base) -> None:
    folder = src(b, "text")
    keep_times(folder, lambda: os.unlink(src(b, TEXT)))


def folder_in_the_future(b: Base) -> None:
    add_file = src(b, "maps/harbour/later.txt")
    write(add_file, b"later\r\n")
    set_times(src(b, "maps/harbour"), time.time_ns() + 3600 * 10**9)


def file_in_the_future(b: Base) -> None:
    path = src(b, TEXT)
    write(path, b"from the future\r\n")
    set_times(path, time.time_ns() + 3600 * 10**9)


def older_tool_with_kept_time(b: Base) -> None:
    # cp -p of another build of the tool, with an older time than the one it replaces.
    other = os.path.join(b.path, "other-scrivel")
    write(other, read(b.real_tool) + b"\0")
    os.chmod(other, 0o755)
    set_times(other, os.stat(b.tool).st_mtime_ns - 30 * DAY)
    subprocess.run(["cp", "-p", other, b.tool], check=True)


def state_deleted_while_sources_deleted(b: Base) -> None:
    shutil.rmtree(b.out("@build"))
    os.unlink(src(b, TEXT))
    shutil.rmtree(src(b, "units/props/small"))


def mtime_moves(days: int) -> Callable[[Base], None]:
    def change(b: Base) -> None:
        path = src(b, TEXT)
        write(path, b"changed\r\n")
        set_times(path, os.stat(path).st_mtime_ns + days * DAY)
    return change


# (what the user did, the change, the files whose cache must be converted anew)
CASES: list[tuple[str, Callable[[Base], None], list[str]]] = [
    ("other bytes, old time put back", lambda b: keep_times(
        src(b, TEXT), lambda: write(src(b, TEXT), b"CHANGED\r\n")), [TEXT]),
    ("same size, other bytes, old time put back", lambda b: keep_times(
        src(b, UNIT), lambda: same_size_other_bytes(src(b, UNIT))), [UNIT]),
    ("time moved three days back", mtime_moves(-3), [TEXT]),
    ("time moved a day forward", mtime_moves(1), [TEXT]),
    ("only the status changed", lambda b: os.chmod(src(b, TEXT), 0o600), [TEXT]),
    ("replaced by mv of an older backup", replace_by_older_backup, [TEXT]),
    ("two names swapped", swap_names, ["text/f015.txt", "text/f023.txt"]),
    ("link pointed at an older file", repoint_link, ["text/link.txt"]),
    ("tar x adds a file, folder time put back", tar_adds_a_file,
     ["maps/harbour/from_tar.txt"]),
    ("file in the future", file_in_the_future, [TEXT]),
    ("folder in the future", folder_in_the_future, ["maps/harbour/later.txt"]),
]


@pytest.mark.parametrize("what,change,expected", CASES, ids=[c[0] for c in CASES])
def test_a_changed_source_is_converted_again_then_nothing(
        make_base: MakeBase, generated: str, what: str, change: Callable[[Base], None],
        expected: list[str]) -> None:
    b = make_base(generated)
    yield_build(b)
    change(b)
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0, r
    # The batch of each file converts; nothing outside those folders does.
    converted = converted_since(b, before)
    assert set(expected) <= set(converted), r
    folders = {e.rpartition("/")[0] for e in expected}
    assert {c.rpartition("/")[0] for c in converted} <= folders
    assert b.trees() == reference(make_base, b)
    r = b.build()
    assert "no work to do" in r.out and "0 files converted" in r.out, r


# (what the user did, the change, whether everything converts)
WHOLE: list[tuple[str, Callable[[Base], None]]] = [
    ("file deleted, folder time put back", delete_keeping_folder_time),
    ("older copy of the tool put in with cp -p", older_tool_with_kept_time),
    ("build state deleted while sources were deleted", state_deleted_while_sources_deleted),
]


@pytest.mark.parametrize("what,change", WHOLE, ids=[c[0] for c in WHOLE])
def test_structure_tool_and_state_changes(make_base: MakeBase, generated: str, what: str,
                                          change: Callable[[Base], None]) -> None:
    b = make_base(generated)
    yield_build(b)
    change(b)
    r = b.build()
    assert r.code == 0, r
    assert b.trees() == reference(make_base, b)
    r = b.build()
    assert "no work to do" in r.out, r


def delete_cache_file(b: Base) -> None:
    os.unlink(os.path.join(b.out("@cache"), TEXT))


def delete_dep_file(b: Base) -> None:
    os.unlink(os.path.join(b.out("@dep"), UNIT))


def delete_output_folder(b: Base) -> None:
    shutil.rmtree(os.path.join(b.out("@cache"), "units/props"))


def delete_both_trees(b: Base) -> None:
    shutil.rmtree(b.out("@cache"))
    shutil.rmtree(b.out("@dep"))


OUTPUTS = [("cache file", delete_cache_file), ("dependency file", delete_dep_file),
           ("output folder", delete_output_folder), ("both trees", delete_both_trees)]


@pytest.mark.parametrize("what,change", OUTPUTS, ids=[c[0] for c in OUTPUTS])
def test_outputs_deleted_by_hand_are_made_again(make_base: MakeBase, generated: str, what: str,
                                                change: Callable[[Base], None]) -> None:
    b = make_base(generated)
    yield_build(b)
    change(b)
    r = b.build()
    assert r.code == 0, r
    assert b.trees() == reference(make_base, b)
    assert "no work to do" in b.build().out


def test_the_same_size_edited_in_the_same_second_is_seen(make_base: MakeBase,
                                                         generated: str) -> None:
    """The racy case: an edit that keeps the size, right after the build, with
    the modification time put back into the second the build recorded."""
    b = make_base(generated)
    yield_build(b)
    path = src(b, UNIT)
    second = os.stat(path).st_mtime_ns // 10**9 * 10**9
    same_size_other_bytes(path)
    set_times(path, second)
    yield_build(b)
    assert cached(b, UNIT) == read(path).replace(b"\r", b"")


def test_a_change_while_the_build_runs_is_seen_next_time(make_base: MakeBase,
                                                         generated: str) -> None:
    """The tool is wrapped by a script that, once, edits a source (same size,
    time put back) after the build's scan, just before the tool reads it. The
    build records what the file looked like before: the next build converts
    it again."""
    b = make_base(generated)
    real = os.path.join(b.path, "bin/y/scrivel")
    os.makedirs(os.path.dirname(real))
    shutil.copy2(b.tool, real)
    path = src(b, UNIT)
    flag = os.path.join(b.path, "edit-once")
    script = f"""#!/bin/sh
if [ -e '{flag}' ]; then
  rm '{flag}'
  /usr/bin/python3 -c '
import os, sys
p = sys.argv[1]
t = os.stat(p).st_mtime_ns
d = open(p, "rb").read()
open(p, "wb").write(d[:-1] + (b" " if d[-1:] == b"\\n" else b"\\n"))
os.utime(p, ns=(t, t))' '{path}'
fi
exec '{real}' "$@"
"""
    os.unlink(b.tool)
    write(b.tool, script.encode())
    os.chmod(b.tool, 0o755)
    yield_build(b)
    write(flag, b"")
    os.utime(path)                       # the batch of this file runs
    yield_build(b)
    assert not os.path.exists(flag)
    before = b.cache_identities()
    yield_build(b)
    assert UNIT in converted_since(b, before)
    assert cached(b, UNIT) == read(path).replace(b"\r", b"")
    assert "no work to do" in b.build().out


def test_random_edits_with_random_times(make_base: MakeBase, generated: str) -> None:
    """Edits, deletions, additions and renames with times set forwards and
    backwards, interleaved with builds: after each build the trees equal a
    fresh build's. SCRIVEL_RANDOM_ROUNDS makes a longer run by hand."""
    rounds = int(os.environ.get("SCRIVEL_RANDOM_ROUNDS", "8"))
    rng = random.Random(int(os.environ.get("SCRIVEL_RANDOM_SEED", "5")))
    b = make_base(generated)
    yield_build(b)
    for _ in range(rounds):
        for _ in range(rng.randrange(1, 12)):
            files = sources(b.src)
            path = src(b, rng.choice(files))
            action = rng.randrange(5)
            if action == 0:
                os.unlink(path)
            elif action == 1:
                new = os.path.join(os.path.dirname(path), f"r{rng.randrange(10**6)}.txt")
                os.rename(path, new)
                path = new
            elif action == 2:
                write(os.path.join(b.src, rng.choice(["text", "units", "fresh/sub"]),
                                   f"n{rng.randrange(10**6)}.txt"), b"n\r\n" * rng.randrange(9))
            elif action == 3 or not path.endswith(".txt"):
                same_size_other_bytes(path)     # units and materials stay well formed
            else:
                write(path, b"w\r\n" * rng.randrange(1, 50))
            if action != 0 and os.path.exists(path):
                set_times(path, time.time_ns() + rng.randrange(-30, 30) * DAY)
        r = b.build("-k", "0")
        assert b.trees() == reference(make_base, b), r
        assert "no work to do" in b.build("-k", "0").out


def test_the_state_cut_anywhere_counts_as_everything_changed(make_base: MakeBase,
                                                             generated: str) -> None:
    b = make_base(generated)
    yield_build(b)
    state = os.path.join(b.out("@build"), "state")
    data = read(state)
    for cut in sorted({0, 1, 19, len(data) // 3, len(data) // 2, len(data) - 1}):
        write(state, data[:cut])
        before = b.cache_identities()
        r = b.build()
        assert r.code == 0 and "damaged" in r.err, (cut, r)
        assert converted_since(b, before) == sources(b.src)


def test_a_state_of_another_version_is_thrown_away_with_a_note(make_base: MakeBase,
                                                               generated: str) -> None:
    b = make_base(generated)
    yield_build(b)
    state = os.path.join(b.out("@build"), "state")
    data = read(state)
    write(state, data.replace(b"state 3 ", b"state 9 ", 1))
    before = b.cache_identities()
    r = b.build()
    assert r.err.count("another version") == 1, r
    assert converted_since(b, before) == sources(b.src)


def test_a_kill_while_the_state_is_written_leaves_old_or_new(make_base: MakeBase,
                                                             generated: str) -> None:
    """The build is killed at many points of its run (the state is written
    twice in each); the next build then leaves the trees a fresh build makes,
    and the one after it converts nothing."""
    b = make_base(generated)
    yield_build(b)
    rng = random.Random(3)
    for delay in [0.02 * i for i in range(1, 10)]:
        for rel in rng.sample(sources(b.src), 5):
            same_size_other_bytes(src(b, rel))
        process = subprocess.Popen(b.command(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(delay)
        try:
            os.killpg(process.pid, 9)
        except ProcessLookupError:
            pass
        process.wait()
        yield_build(b)
        assert b.trees() == reference(make_base, b), delay
        assert "no work to do" in b.build().out
        assert not [n for n in os.listdir(b.out("@build")) if n.endswith(".tmp")]


def test_odd_entries_and_times_are_read_alike_by_every_build(
        make_base: MakeBase, samples: str) -> None:
    """Names the tool cannot take fail alone, hidden names are no content, and
    times past 2262 or before 1970 are recorded whole: the next build finds
    nothing changed, and a change of such a time is seen."""
    b = make_base(samples)
    s = os.fsencode(b.src)
    write(os.path.join(s, b"odd/tab\there"), b"x")
    write(os.path.join(s, b"odd/latin\xe9"), b"x")
    write(os.path.join(s, b"odd/sub/" + b"n" * 240), b"x")
    write(os.path.join(s, b"-top"), b"x")
    for hidden in (b".git/config", b"@dep/x", b"odd/.x.swp", b"odd/@y/z"):
        write(os.path.join(s, hidden), b"x")
    os.symlink("nowhere", os.path.join(b.src, "odd/.#lock"))
    os.symlink("nowhere", os.path.join(b.src, "odd/dangling"))
    os.symlink("../units", os.path.join(b.src, "odd/folder-link"))
    os.symlink("../notes.txt", os.path.join(b.src, "odd/file-link"))
    os.mkfifo(os.path.join(b.src, "odd/fifo"))
    os.makedirs(os.path.join(s, b"odd/line\nbreak"))
    write(os.path.join(s, b"odd/times/empty"), b"")
    os.link(os.path.join(b.src, "notes.txt"), os.path.join(b.src, "odd/times/hard-link"))
    for name, mtime_ns in ((b"past-2262", 13569465600123456789), (b"before-1970", -1500000000),
                           (b"before-1902", -2147471999500000000), (b"at-0", 0)):
        write(os.path.join(s, b"odd/times/" + name), b"t")
        os.utime(os.path.join(s, b"odd/times/" + name), ns=(0, mtime_ns))
    r = b.build()
    # Seven odd entries and the broken unit of the samples.
    assert r.code == 1 and "12 files converted, 8 failed" in r.out, r
    assert r.err.count("not following the symbolic link to a folder") == 1, r
    assert not [p for p in b.trees() if ".git" in p or "@" in p.partition("/")[2]]
    r = b.build()
    assert "0 files converted, 8 failed" in r.out, r
    before = b.cache_identities()
    os.utime(os.path.join(s, b"odd/times/past-2262"), ns=(0, 13569465600123456788))
    b.build()
    assert converted_since(b, before) == ["odd/times/past-2262"]
