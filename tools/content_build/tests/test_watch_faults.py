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
from helpers import Base, converted_since, read, reference, write
from watch_helpers import UP_TO_DATE, Watching, src, watching_fixture  # noqa: F401

QUIET = 1.0           # the watcher's quiet time
CONVERTED = r"^scrivel-build: \d+ files? converted, "


def exact_after_stop(make_base: MakeBase, b: Base, w: Watching) -> None:
    """The trees a fresh build makes, and after the stop a plain build with
    nothing to do."""
    assert b.trees() == reference(make_base, b), w.text()
    w.stop()
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and "0 files converted, 0 failed, 0 removed" in r.out, (r, w.text())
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
        w.settle()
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
def test_refused_names_are_reported_and_waited_for(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching],
        refused: Callable[[Base], str]) -> None:
    b = make_base(generated)
    w = watching(b)
    write(src(b, "text/saved.txt"), b"saved\r\n")
    path = refused(b)
    w.wait_for(r"; nothing was built$", 20)
    w.wait_for(r"^scrivel-build: waiting for the problems above to be fixed", 20)
    time.sleep(QUIET + 3.0)
    assert w.process.poll() is None, w.text()
    assert w.count(UP_TO_DATE) == 0, w.text()
    # Retried with a growing pause, not in a loop: 1 s, then 2 s, ...
    assert w.count(r"; nothing was built$") <= 3, w.text()
    assert w.count(r"^scrivel-build: waiting for the problems above") == 1, w.text()
    if os.path.isdir(path) and not os.path.islink(path):
        os.chmod(path, 0o700)
        shutil.rmtree(path)
    else:
        os.unlink(path)
    w.settle()
    assert "Traceback" not in w.text()
    exact_after_stop(make_base, b, w)
