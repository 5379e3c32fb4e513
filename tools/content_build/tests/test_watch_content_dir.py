"""scrivel-build --watch DIR: a content folder anywhere, watched."""

import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

from helpers import Result, read, write


@pytest.fixture
def home(tmp_path: "os.PathLike[str]", generated: str) -> str:
    """A user's folder holding a content folder named `content`."""
    path = os.path.join(str(tmp_path), "my game")
    shutil.copytree(generated, os.path.join(path, "content"))
    return path


def test_watches_a_folder_anywhere(home: str, frontend: str) -> None:
    log = os.path.join(home, "watch.log")
    with open(log, "wb") as out:
        watcher = subprocess.Popen([frontend, "--watch", "content"], cwd=home, stdout=out,
                                   stderr=subprocess.STDOUT)
    try:
        def wait_for(text: str) -> None:
            deadline = time.monotonic() + 60
            while text not in read(log).decode():
                assert watcher.poll() is None, read(log)
                assert time.monotonic() < deadline, read(log)
                time.sleep(0.02)

        wait_for("scrivel-build: watching ")
        write(os.path.join(home, "content/saved.txt"), b"saved\r\n")
        wait_for("scrivel-build: 1 file converted, 0 failed, ")
        assert read(os.path.join(home, ".scrivel/content/rsrc/content/@cache/saved.txt")) == \
            b"saved\n"
        watcher.send_signal(signal.SIGTERM)
        assert watcher.wait(10) == 2
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()


def test_watching_without_pyinotify_says_what_to_install(home: str, frontend: str) -> None:
    package = os.path.join(os.path.dirname(os.path.dirname(frontend)), "lib", "scrivel")
    blocked = ("import sys; sys.modules['pyinotify'] = None; "
               f"sys.path.insert(0, {package!r}); "
               "from scrivel_build.cli import main; sys.exit(main(sys.argv))")
    result = Result(subprocess.run([sys.executable, "-S", "-c", blocked, "--watch", "content"],
                                   cwd=home, capture_output=True, timeout=60))
    assert result.code == 1, result
    assert result.err.endswith("scrivel-build: --watch needs pyinotify: install the package "
                               "python3-pyinotify (apt install python3-pyinotify)\n"), result
