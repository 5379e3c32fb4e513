"""The watcher's harder cases, each as a user met it: a file written slowly
into a new folder, a file created and closed without a write, the root's
link repointed, a file system mounted over a watched folder, and a closed
terminal."""

import os
import shutil
import signal
import subprocess
import time
from typing import Callable

import pytest

from conftest import MakeBase
from helpers import Base, file_line, read, recorded_lines, reference, write
from watch_helpers import STOPPED, Watching, src, watching_fixture  # noqa: F401


def cache(b: Base, rel: str) -> str:
    return os.path.join(b.path, "rsrc/content/@cache", rel)


def test_a_file_written_slowly_into_a_new_folder_is_converted_whole(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    os.makedirs(src(b, "fresh/deeper"))
    with open(src(b, "fresh/deeper/slow.txt"), "wb") as f:
        f.write(b"first half\r\n")
        f.flush()
        time.sleep(0.5)      # the new folder is looked at meanwhile
        assert not os.path.exists(cache(b, "fresh/deeper/slow.txt")), w.text()
        f.write(b"second half\r\n")
    w.settle()
    assert read(cache(b, "fresh/deeper/slow.txt")) == b"first half\nsecond half\n"


def test_a_file_created_and_closed_without_a_write_is_converted(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    os.close(os.open(src(b, "text/lock.txt"), os.O_CREAT | os.O_RDONLY, 0o644))
    w.settle()
    assert read(cache(b, "text/lock.txt")) == b""


def test_the_root_link_pointed_elsewhere_stops_the_watcher(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(None)
    real = os.path.join(b.path, "sources")
    shutil.copytree(generated, real)
    shutil.copytree(generated, real + ".other")
    os.symlink(real, b.src)
    w = watching(b)
    os.symlink(real + ".other", b.src + ".new")
    os.rename(b.src + ".new", b.src)           # as ln -sfn does
    assert w.process.wait(10) == 1, w.text()
    assert "the content root was removed or replaced; stopped watching" in w.text()


def test_a_closed_terminal_stops_as_sigterm_does(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    b = make_base(generated)
    w = watching(b)
    write(src(b, "text/saved.txt"), b"saved\r\n")
    w.wait_for(r"^scrivel-build: 1 file converted", 20)
    w.process.send_signal(signal.SIGHUP)
    assert w.process.wait(10) == STOPPED, w.text()
    assert w.text().endswith("scrivel-build: stopped\n"), w.text()
    line = file_line(b"text/saved.txt", os.stat(src(b, "text/saved.txt")))
    assert recorded_lines(b.path).get(b"text/saved.txt") == line, w.text()


def test_a_file_system_mounted_over_a_folder_and_unmounted(
        make_base: MakeBase, generated: str, watching: Callable[..., Watching]) -> None:
    """No folder event comes of a mount: the mount table's change makes the
    watcher look again, and watch the folder that is there now."""
    b = make_base(generated)
    folder = src(b, "units/props")
    w = watching(b)
    if subprocess.run(["mount", "-t", "tmpfs", "scrivel-test", folder],
                      capture_output=True).returncode != 0:
        pytest.skip("mounting needs the privilege to mount")
    try:
        w.settle_all()
        assert b.trees() == reference(make_base, b), w.text()
        write(os.path.join(folder, "on_the_mount.txt"), b"written on the mount\r\n")
        w.settle_all()
        assert b.trees() == reference(make_base, b), w.text()
    finally:
        subprocess.run(["umount", folder], check=True)
    w.settle_all()
    assert b.trees() == reference(make_base, b), w.text()
