"""scrivel-build --watch against what users and tools do to a root besides
saving files: folder times and modes, archives unpacked, slow writers, output
trees deleted, odd names, kills. After each case the trees equal a fresh
build's and a plain build rewrites nothing."""

import os
import re
import shutil
import subprocess
import tarfile
import time
from typing import Callable

import pytest

from conftest import MakeBase
from helpers import (Base, converted_since, file_line, read, recorded_lines, reference, sources,
                     write)
from watch_helpers import UP_TO_DATE, Watching, src, watching_fixture  # noqa: F401

QUIET = 1.0           # the watcher's quiet time
CONVERTED = r"^scrivel-build: \d+ files? converted, "
NOTHING = "0 files converted, 0 failed, 0 sources' outputs removed"


def exact_after_stop(make_base: MakeBase, b: Base, w: Watching) -> None:
    """The trees a fresh build makes, and after the stop a plain build with
    nothing to do."""
    assert b.trees() == reference(make_base, b), w.text()
    w.stop()
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and NOTHING in r.out, (r, w.text())
    assert converted_since(b, before) == []


def touch_folder(b: Base) -> None:
    os.utime(src(b, "units/props"), (1e9, 1e9))


def chmod_folder(b: Base) -> None:
    os.chmod(src(b, "units/props"), 0o700)


def chown_folder(b: Base) -> None:
    st = os.stat(src(b, "units/props"))
    os.chown(src(b, "units/props"), st.st_uid, st.st_gid)


def touch_every_folder(b: Base) -> None:
    subprocess.run(["find", b.src, "-type", "d", "-exec", "touch", "{}", "+"], check=True)


FOLDER_CHANGES = [touch_folder, chmod_folder, chown_folder, touch_every_folder]


@pytest.mark.parametrize("change", FOLDER_CHANGES, ids=[f.__name__ for f in FOLDER_CHANGES])
def test_a_change_to_a_folder_itself_converts_and_removes_nothing(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        change: Callable[[Base], None]) -> None:
    b = make_base(generated)
    w = watching(b)
    before = b.cache_identities()
    change(b)
    time.sleep(QUIET + 1.5)
    assert converted_since(b, before) == []
    # Nothing changed, so nothing is said.
    assert w.count(CONVERTED) == 1 and w.count(UP_TO_DATE) == 0, w.text()
    exact_after_stop(make_base, b, w)


def tar_over_the_root(b: Base) -> None:
    """An archive of three folders, changed, unpacked over them (folder
    times and modes set after their files)."""
    scratch = os.path.join(b.path, "scratch")
    for rel in ("units/props", "text", "maps"):
        shutil.copytree(src(b, rel), os.path.join(scratch, rel))
    for folder, _, names in os.walk(scratch):
        for name in names[::3]:
            if name.endswith(".txt"):
                path = os.path.join(folder, name)
                write(path, read(path) + b"unpacked\r\n")
    archive = os.path.join(b.path, "a.tar")
    with tarfile.open(archive, "w") as tar:
        tar.add(scratch, arcname=".")
    subprocess.run(["tar", "xf", archive, "-C", b.src], check=True)


def cp_a_folder(b: Base) -> None:
    subprocess.run(["cp", "-a", src(b, "units"), src(b, "copied")], check=True)


def cp_a_over_a_folder(b: Base) -> None:
    subprocess.run(["cp", "-a", src(b, "big/."), src(b, "text")], check=True)


def rsync_a_folder(b: Base) -> None:
    if shutil.which("rsync") is None:
        pytest.skip("rsync is not installed (scripts/setup installs it)")
    subprocess.run(["rsync", "-a", src(b, "maps/"), src(b, "units/props/small/")], check=True)


TOOLS = [tar_over_the_root, cp_a_folder, cp_a_over_a_folder, rsync_a_folder]


@pytest.mark.parametrize("change", TOOLS, ids=[f.__name__ for f in TOOLS])
def test_files_put_by_tools_that_keep_times_are_converted_once_and_kept(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        change: Callable[[Base], None]) -> None:
    b = make_base(generated)
    w = watching(b)
    change(b)
    w.settle()
    time.sleep(QUIET + 1.0)          # a second quiet period must not undo the first
    assert not re.search(r"converted, [1-9]\d* failed", w.text()), w.text()
    assert "//" not in w.text()
    exact_after_stop(make_base, b, w)


def scratch_tree(b: Base, count: int) -> str:
    """A tree of `count` files beside the root, ready to be copied in."""
    scratch = os.path.join(b.path, "scratch")
    for i in range(count):
        write(os.path.join(scratch, f"d{i // 100}/f{i % 100:02}.txt"), b"copied %d\r\n" % i * 10)
    return scratch


def cp_a_new_folders(b: Base) -> None:
    subprocess.run(["cp", "-a", scratch_tree(b, 400), src(b, "copied")], check=True)


def cp_a_twice_in_a_row(b: Base) -> None:
    """The second copy rewrites each file while its first run may go on."""
    scratch = scratch_tree(b, 400)
    for _ in range(2):
        subprocess.run(["cp", "-a", f"{scratch}/.", src(b, "copied")], check=True)


def cp_a_over_existing_files(b: Base) -> None:
    scratch = os.path.join(b.path, "scratch")
    shutil.copytree(src(b, "big"), scratch)
    for name in os.listdir(scratch):
        path = os.path.join(scratch, name)
        write(path, read(path) + b"copied over\r\n")
    subprocess.run(["cp", "-a", f"{scratch}/.", src(b, "big")], check=True)


BURSTS = [cp_a_new_folders, cp_a_twice_in_a_row, cp_a_over_existing_files]


@pytest.mark.parametrize("copy", BURSTS, ids=[f.__name__ for f in BURSTS])
def test_a_cp_a_burst_converts_no_file_twice_at_once(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        copy: Callable[[Base], None]) -> None:
    """A second run of a file while its first goes on is refused by the
    tool ("Failed to create target file"): never seen, whatever the burst."""
    b = make_base(generated)
    w = watching(b)
    copy(b)
    w.settle()
    assert "Failed to create target file" not in w.text(), w.text()
    assert not re.search(r"converted, [1-9]\d* failed", w.text()), w.text()
    exact_after_stop(make_base, b, w)


def delete_tree(tree: str) -> Callable[[Base], bool]:
    def delete(b: Base) -> bool:
        shutil.rmtree(os.path.join(b.path, "rsrc", "content", tree))
        return True
    delete.__name__ = f"delete {tree or 'rsrc/ROOT'}"
    return delete


def damage_state(b: Base) -> bool:
    path = os.path.join(b.path, "rsrc/content/@build/state")
    write(path, read(path)[:40])
    return False        # found by the next build


OUTPUT_DAMAGE = [delete_tree("@cache"), delete_tree("@dep"), delete_tree("@build"),
                 delete_tree(""), damage_state]


@pytest.mark.parametrize("damage", OUTPUT_DAMAGE, ids=[f.__name__ for f in OUTPUT_DAMAGE])
def test_outputs_and_state_damaged_while_watching_are_rebuilt(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        damage: Callable[[Base], bool]) -> None:
    b = make_base(generated)
    w = watching(b)
    if damage(b):
        w.wait_for(r" was deleted; scanning the whole root$", 20)
        w.settle_all()
        assert b.trees() == reference(make_base, b), w.text()
    write(src(b, "text/saved.txt"), b"saved after the damage\r\n")
    w.settle()
    assert w.process.poll() is None, w.text()
    exact_after_stop(make_base, b, w)


def dangling_link(b: Base) -> str:
    os.symlink("nowhere.txt", src(b, "text/dangling.txt"))
    return src(b, "text/dangling.txt")


def dash_name(b: Base) -> str:
    write(src(b, "-dash.txt"), b"dash\r\n")
    return src(b, "-dash.txt")


def line_break_name(b: Base) -> str:
    write(src(b, "text/two\nlines.txt"), b"two\r\n")
    return src(b, "text/two\nlines.txt")


def unreadable_folder(b: Base) -> str:
    write(src(b, "locked/inner.txt"), b"locked\r\n")
    if os.geteuid() == 0:
        pytest.skip("root reads every folder")
    os.chmod(src(b, "locked"), 0)
    return src(b, "locked")


def not_utf8_folder(b: Base) -> str:
    folder = os.fsencode(src(b, "text")) + b"/caf\xe9"
    write(folder + b"/inner.txt", b"latin-1\r\n")
    return os.fsdecode(folder)


REFUSED = [dangling_link, dash_name, line_break_name, unreadable_folder, not_utf8_folder]


@pytest.mark.parametrize("refused", REFUSED, ids=[f.__name__ for f in REFUSED])
def test_refused_names_are_reported_once_and_built_when_fixed(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        refused: Callable[[Base], str]) -> None:
    b = make_base(generated)
    w = watching(b)
    write(src(b, "text/saved.txt"), b"saved\r\n")
    path = refused(b)
    # The plain build's answer: the name counted as failed, the rest built.
    refusal = r"^scrivel-build: \d+ files? converted, [1-9]\d* failed"
    w.wait_for(refusal, 20)
    time.sleep(QUIET + 3.0)
    assert w.process.poll() is None, w.text()
    assert w.count(refusal) <= 2, w.text()      # not tried again and again
    assert w.count(r"; nothing was built$") == 0, w.text()
    if os.path.isdir(path) and not os.path.islink(path):
        os.chmod(path, 0o700)
        shutil.rmtree(path)
    else:
        os.unlink(path)
    w.settle()
    assert "Traceback" not in w.text()
    exact_after_stop(make_base, b, w)


def test_a_file_written_slowly_is_converted_after_its_writer_is_done(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """Written on one descriptor over 3 s, with pauses shorter than the
    quiet time, while a quiet period of another save falls due: no cut cache
    copy at any moment, the whole file converted after the close."""
    b = make_base(generated)
    w = watching(b)
    write(src(b, "text/other.txt"), b"a save before\r\n")
    cache = os.path.join(b.out("@cache"), "text/slow.txt")
    with open(src(b, "text/slow.txt"), "wb") as f:
        for i in range(30):
            f.write(b"line %d of a slow writer\r\n" % i * 200)
            f.flush()
            time.sleep(0.1)
            assert not os.path.exists(cache), (i, w.text())
    w.settle()
    exact_after_stop(make_base, b, w)


def test_a_file_held_open_is_converted_once_its_line_is_still(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    cache = os.path.join(b.out("@cache"), "text/held.txt")
    with open(src(b, "text/held.txt"), "wb") as f:
        f.write(b"written, then held open\r\n")
        f.flush()
        deadline = time.monotonic() + 10
        while not os.path.exists(cache) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert read(cache) == b"written, then held open\n", w.text()
    w.settle()
    exact_after_stop(make_base, b, w)


def children(pid: int) -> list[int]:
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def command_line(pid: int) -> bytes:
    try:
        return read(f"/proc/{pid}/cmdline")
    except OSError:
        return b""


def stage_tool_wrapper(b: Base, when_flag: str) -> str:
    """The staged tool behind a script that does `when_flag` (shell) while a
    flag file exists; answers the flag's path."""
    real = b.tool + ".real"
    os.rename(b.tool, real)
    flag = os.path.join(b.path, "flag")
    with open(b.tool, "w") as f:
        f.write(f"#!/bin/sh\nif [ -e {flag} ]; then\n  {when_flag}\nfi\n"
                f'exec {real} "$@"\n')
    os.chmod(b.tool, 0o755)
    return flag


def test_kill_of_the_watcher_during_its_quiet_build_leaves_no_process(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """The quiet build made long (its state damaged, and the tool stalling)
    while the watcher is killed: the build ends with it, and a plain build
    after it is not kept waiting for the lock."""
    b = make_base(generated)
    flag = stage_tool_wrapper(b, "sleep 30")
    w = watching(b)
    mine = command_line(w.process.pid)
    write(src(b, "text/saved.txt"), b"saved\r\n")
    w.wait_for(r"^scrivel-build: 1 file converted", 20)
    write(flag, b"")
    damage_state(b)
    deadline = time.monotonic() + 20
    quiet = 0
    while not quiet:
        assert time.monotonic() < deadline, w.text()
        quiet = next((c for c in children(w.process.pid) if command_line(c) == mine), 0)
        time.sleep(0.005)
    time.sleep(0.5)
    w.process.kill()
    w.process.wait()
    deadline = time.monotonic() + 3
    while os.path.exists(f"/proc/{quiet}") and command_line(quiet) == mine:
        assert time.monotonic() < deadline, "the quiet build outlived the watcher"
        time.sleep(0.02)
    os.unlink(flag)
    r = b.build()
    assert r.code == 0, r
    assert b.trees() == reference(make_base, b)


def quiet_build_of(w: Watching) -> int:
    """The watcher's quiet build, once it runs: a child that is a copy of it."""
    mine = command_line(w.process.pid)
    deadline = time.monotonic() + 20
    while True:
        assert time.monotonic() < deadline, w.text()
        quiet = next((c for c in children(w.process.pid) if command_line(c) == mine), 0)
        if quiet:
            return quiet
        time.sleep(0.005)


def hang_in_a_run(b: Base, w: Watching) -> int:
    write(src(b, "text/hanging.txt"), b"its run hangs\r\n")
    time.sleep(0.5)
    return 0


def hang_in_the_quiet_build(b: Base, w: Watching) -> int:
    damage_state(b)          # the quiet build then runs every batch
    quiet = quiet_build_of(w)
    time.sleep(1.0)          # in its runs of the tool by now
    return quiet


HANGS = [hang_in_a_run, hang_in_the_quiet_build]


@pytest.mark.parametrize("hang", HANGS, ids=[f.__name__ for f in HANGS])
def test_a_stop_does_not_wait_for_runs_of_the_tool_that_hang(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        hang: Callable[[Base, Watching], int]) -> None:
    """Runs of the tool that ignore SIGTERM, the watcher's own or the quiet
    build's: the stop kills them rather than wait, and the state keeps
    what was converted before."""
    b = make_base(generated)
    flag = stage_tool_wrapper(b, "trap '' TERM INT; sleep 15")
    w = watching(b)
    mine = command_line(w.process.pid)
    write(src(b, "text/saved.txt"), b"saved\r\n")
    w.wait_for(r"^scrivel-build: 1 file converted", 20)
    write(flag, b"")
    quiet = hang(b, w)
    w.stop()
    assert not quiet or not os.path.exists(f"/proc/{quiet}") or command_line(quiet) != mine
    assert w.text().endswith("scrivel-build: stopped\n"), w.text()
    recorded = recorded_lines(b.path)
    assert recorded.get(b"text/saved.txt") == saved_line(b, "text/saved.txt"), w.text()


def burst(b: Base, count: int) -> None:
    for i in range(count):
        write(src(b, f"burst/d{i // 100:03}/f{i % 100:02}.txt"), b"line %d\r\n" % i * 20)


def test_a_linked_root_is_watched_where_it_leads(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """As scrivel_add_content lays a root out: B/ROOT a link to the sources."""
    b = make_base(None)
    real = os.path.join(b.path, "sources")
    shutil.copytree(generated, real)
    os.symlink(real, b.src)
    w = watching(b)
    write(os.path.join(real, "text/saved.txt"), b"saved\r\n")
    w.settle()
    exact_after_stop(make_base, b, w)


def test_watch_in_the_layout_of_the_cmake_function(
        tmp_path_factory: pytest.TempPathFactory, make_base: MakeBase, generated: str,
        tool: str, frontend: str, watching: Callable[..., Watching]) -> None:
    """A consumer project's content target as scrivel_add_content makes it:
    the tool staged in the project's build folder, the root a link to the
    real folder. Watched with the target's own tool and root, a save lands
    in the cache, and the target built after the stop converts nothing."""
    project = str(tmp_path_factory.mktemp("game"))
    here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    real = os.path.join(project, "content")
    shutil.copytree(generated, real)
    write(os.path.join(project, "CMakeLists.txt"), f"""
cmake_minimum_required(VERSION 3.25)
project(game NONE)
add_executable(scrivel::scrivel IMPORTED)
set_target_properties(scrivel::scrivel PROPERTIES IMPORTED_LOCATION {tool})
set_property(GLOBAL PROPERTY SCRIVEL_BUILD_FRONTEND {frontend})
include({os.path.join(here, "scrivel_content.cmake")})
scrivel_add_content(game_content ALL ROOT {real} NINJA_OPTIONS -k 0)
""".encode())
    build = os.path.join(project, "build")

    def cmake(*args: str) -> str:
        r = subprocess.run(["cmake", *args], capture_output=True, text=True, timeout=300)
        assert r.returncode == 0, r.stdout + r.stderr
        return r.stdout

    cmake("-S", project, "-B", build, "-G", "Ninja")
    cmake("--build", build)
    b = Base(os.path.join(build, "game_content"), tool, frontend, None, staged=True)
    assert os.path.islink(b.src) and os.path.realpath(b.src) == real
    w = watching(b)
    write(os.path.join(real, "text/saved.txt"), b"saved through the link\r\n")
    w.settle()
    assert read(os.path.join(b.out("@cache"), "text/saved.txt")) == b"saved through the link\n"
    assert b.trees() == reference(make_base, b), w.text()
    w.stop()
    before = b.cache_identities()
    out = cmake("--build", build)
    assert NOTHING in out, (out, w.text())
    assert converted_since(b, before) == []


@pytest.mark.parametrize("delay", [0.1, 0.5, 1.5])
def test_a_stop_after_a_burst_leaves_nothing_to_the_next_build(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        delay: float) -> None:
    b = make_base(generated)
    w = watching(b)
    burst(b, 300)
    os.rename(src(b, "units/props"), src(b, "units/crates"))
    # Every file of the burst and of the renamed folder has its cache file:
    # the runs that wrote them end, or are ending, as the stop comes. (A file
    # found in a new folder may wait a second for its writer to be done.)
    expected = [os.path.join(b.out("@cache"), "burst", rel) for rel in sources(src(b, "burst"))]
    expected += [os.path.join(b.out("@cache"), "units/crates", rel)
                 for rel in sources(src(b, "units/crates"))]
    deadline = time.monotonic() + 60
    while not all(os.path.exists(path) for path in expected):
        assert time.monotonic() < deadline, w.text()
        time.sleep(0.01)
    time.sleep(delay)
    assert w.stop() < 1.0
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and NOTHING in r.out, (r, w.text())
    assert converted_since(b, before) == []
    assert b.trees() == reference(make_base, b)


def test_a_run_that_dies_leaves_its_files_unconverted(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """A run of the tool that names one failed file and is killed: none of
    the others counts as converted either, so the quiet build converts them
    once the tool runs again."""
    b = make_base(generated)
    flag = stage_tool_wrapper(b, "echo '*** ERROR *** : text/f015.txt: cannot read'; kill -9 $$")
    w = watching(b, "-j1")       # one run takes both files
    write(flag, b"")
    write(src(b, "text/f015.txt"), b"saved while the tool dies\r\n")
    write(src(b, "big/b001.txt"), b"saved beside it\r\n")
    w.wait_for(r"^scrivel-build: .*in \d+ ms$", 20)
    assert w.count(r"^scrivel-build: 0 files converted, 2 failed") == 1, w.text()
    os.unlink(flag)
    w.settle()
    exact_after_stop(make_base, b, w)


def saved_line(b: Base, rel: str) -> bytes:
    return file_line(rel.encode(), os.stat(src(b, rel)))


def test_the_state_is_saved_under_steady_saves(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """Each save a little after the quiet time, so each one lands in the
    quiet build: what was converted goes into the state all the same, and
    a watcher killed then leaves the next plain build only the last saves."""
    quiet = 0.3
    b = make_base(generated)
    w = watching(b, prefix=("env", f"SCRIVEL_BUILD_QUIET_SECONDS={quiet}"))
    saved = [f"units/steady{i:02}.txt" for i in range(12)]
    for rel in saved:
        write(src(b, rel), b"a steady save\r\n")
        time.sleep(quiet + 0.15)
    w.process.kill()
    w.process.wait()
    recorded = recorded_lines(b.path)
    kept = [rel for rel in saved if recorded.get(rel.encode()) == saved_line(b, rel)]
    assert saved[:-2] == kept[:len(saved) - 2], w.text()
