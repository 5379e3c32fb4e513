"""Ctrl-C stops scrivel-build.exe under Wine, which hands a SIGINT to the
program as the console's Ctrl-C: the run going on is stopped with its job,
the build says it was interrupted and exits 2, and the next build takes the
lock at once."""

import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest


@pytest.fixture
def base(tmp_path: Path, request: pytest.FixtureRequest) -> Path:
    o = {name: str(request.config.getoption(name))
         for name in ("frontend", "tool", "held", "samples")}
    (tmp_path / "bin/x").mkdir(parents=True)
    for name, source in (("scrivel-build.exe", o["frontend"]), ("scrivel.exe", o["tool"]),
                         ("held.exe", o["held"])):
        shutil.copy(source, tmp_path / "bin/x" / name)
    shutil.copytree(o["samples"], tmp_path / "content")
    (tmp_path / "content/units/broken.zox").unlink()
    return tmp_path


def start(request: pytest.FixtureRequest, base: Path, tool: str) -> "subprocess.Popen[bytes]":
    wine = str(request.config.getoption("wine"))
    return subprocess.Popen([wine, "bin/x/scrivel-build.exe", f"bin/x/{tool}", "content"],
                            cwd=base, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def test_ctrl_c_stops_the_run_and_the_build(request: pytest.FixtureRequest, base: Path) -> None:
    first = start(request, base, "scrivel.exe")
    out, err = first.communicate(timeout=120)
    assert first.returncode == 0, (out, err)
    # One file left to convert, so that the stand-in runs once.
    (base / "rsrc/content/@cache/notes.txt").unlink()

    build = start(request, base, "held.exe")
    for _ in range(600):
        if (base / "started").exists():
            break
        time.sleep(0.05)
    assert (base / "started").exists()
    os.kill(build.pid, signal.SIGINT)
    out, err = build.communicate(timeout=60)
    assert build.returncode == 2, (out, err)
    # Lines end as on Linux: a text-mode stream would make "\r\n" of them.
    assert err == b"scrivel-build: interrupted\n", err

    # The stand-in is gone with its job: the next build takes the lock at once.
    after = start(request, base, "scrivel.exe")
    out, err = after.communicate(timeout=120)
    assert after.returncode == 0, (out, err)
    assert b"waiting for another build" not in err, err
    # The stand-in was the last tool: the real one converts everything again.
    assert b"scrivel-build: 5 files converted, 0 failed, 0 sources' outputs removed" in out, out
