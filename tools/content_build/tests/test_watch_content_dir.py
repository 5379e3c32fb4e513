"""scrivel-build DIR --watch: a content folder anywhere, watched, the option
where a new user puts it."""

import os
import shutil
import signal
import subprocess
import time

import pytest

from helpers import read, write


@pytest.fixture
def home(tmp_path: "os.PathLike[str]", generated: str) -> str:
    """A user's folder holding a content folder named `content`."""
    path = os.path.join(str(tmp_path), "my game")
    shutil.copytree(generated, os.path.join(path, "content"))
    return path


def test_watches_a_folder_anywhere(home: str, frontend: str) -> None:
    log = os.path.join(home, "watch.log")
    with open(log, "wb") as out:
        watcher = subprocess.Popen([frontend, "content", "--watch"], cwd=home, stdout=out,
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
