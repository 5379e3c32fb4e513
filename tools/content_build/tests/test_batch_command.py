"""scrivel-batch, the command of one batch: the status it writes for each way
a run can end, the stamp only for success, the output kept and passed on,
and a list longer than one command line in several runs."""

import os
import subprocess
from typing import Optional

import pytest

from helpers import read, write

# What the fake tool does, and what the batch must write of it.
ENDINGS = [
    ("exit 0", 0, True),
    ("echo 'scrivel: some failure' >&2; exit 1", 1, False),
    ("exit 3", 3, False),
    ("kill -9 $$", 125, False),
]


@pytest.fixture(scope="module")
def batch_command(frontend: str) -> str:
    return os.path.join(os.path.dirname(os.path.dirname(frontend)), "lib/scrivel/scrivel-batch")


def run_batch(folder: str, command: str, tool: list[str],
              paths: Optional[bytes] = b"a\0b c\0") -> "subprocess.CompletedProcess[bytes]":
    list_path = os.path.join(folder, "list")
    if paths is not None:
        write(list_path, paths)
    return subprocess.run([command, "1", list_path, os.path.join(folder, "log"),
                           os.path.join(folder, "status"), os.path.join(folder, "done"),
                           *tool], capture_output=True, timeout=60)


def fake_tool(folder: str, body: str) -> str:
    path = os.path.join(folder, "tool")
    write(path, b"#!/bin/sh\necho \"$@\" >> \"$0.args\"\n" + body.encode() + b"\n")
    os.chmod(path, 0o755)
    return path


@pytest.mark.parametrize("body,status,stamped", ENDINGS)
def test_the_status_and_stamp_of_each_ending(tmp_path: str, batch_command: str, body: str,
                                             status: int, stamped: bool) -> None:
    folder = str(tmp_path)
    tool = fake_tool(folder, body)
    run = run_batch(folder, batch_command, [tool, "-q"])
    assert read(os.path.join(folder, "status")) == b"%d\n" % status
    assert os.path.exists(os.path.join(folder, "done")) == stamped
    assert run.returncode == (0 if stamped else 1)
    assert read(tool + ".args") == b"-q a b c\n"
    # The output is kept for the summary and passed on to Ninja.
    assert run.stdout == read(os.path.join(folder, "log"))


@pytest.mark.parametrize("case,status", [("missing tool", 127), ("not executable", 126),
                                         ("missing list", 126), ("empty list", 126)])
def test_a_batch_that_cannot_run_its_tool(tmp_path: str, batch_command: str, case: str,
                                          status: int) -> None:
    folder = str(tmp_path)
    tool = os.path.join(folder, "tool")
    if case != "missing tool":
        write(tool, b"#!/bin/sh\n")
        if case != "not executable":
            os.chmod(tool, 0o755)
    paths = {"missing list": None, "empty list": b""}.get(case, b"a\0")
    run = run_batch(folder, batch_command, [tool], paths)
    assert read(os.path.join(folder, "status")) == b"%d\n" % status
    assert not os.path.exists(os.path.join(folder, "done"))
    assert run.returncode == 1 and run.stdout.startswith(b"scrivel-batch: ")


def test_a_long_list_runs_in_parts_that_take_every_path_once(tmp_path: str,
                                                             batch_command: str) -> None:
    folder = str(tmp_path)
    tool = fake_tool(folder, "exit 0")
    names = [b"%0250d" % i for i in range(30000)]
    run = run_batch(folder, batch_command, [tool], b"".join(n + b"\0" for n in names))
    assert run.returncode == 0
    lines = read(tool + ".args").splitlines()
    assert len(lines) > 1
    assert b" ".join(lines).split() == names


def test_the_last_path_of_a_list_without_its_nul(tmp_path: str, batch_command: str) -> None:
    folder = str(tmp_path)
    tool = fake_tool(folder, "exit 0")
    assert run_batch(folder, batch_command, [tool], b"a\0b").returncode == 0
    assert read(tool + ".args") == b"a b\n"


def group_paths(folder: str, count: int) -> list[str]:
    args = [str(count)]
    for i in range(count):
        write(os.path.join(folder, f"l{i}"), b"%d-a\0%d-b\0" % (i, i))
        args += [os.path.join(folder, f"{name}{i}") for name in ("l", "log", "status", "done")]
    return args


def test_batches_that_all_run_share_one_run_of_the_tool(tmp_path: str,
                                                        batch_command: str) -> None:
    folder = str(tmp_path)
    tool = fake_tool(folder, "exit 0")
    run = subprocess.run([batch_command, *group_paths(folder, 3), tool], capture_output=True,
                         timeout=60)
    assert run.returncode == 0
    assert read(tool + ".args") == b"0-a 0-b 1-a 1-b 2-a 2-b\n"
    for i in range(3):
        assert read(os.path.join(folder, f"status{i}")) == b"0\n"
        assert os.path.exists(os.path.join(folder, f"done{i}"))


def test_a_failed_shared_run_gives_each_batch_its_own_status_and_output(
        tmp_path: str, batch_command: str) -> None:
    folder = str(tmp_path)
    tool = fake_tool(folder, 'case "$*" in *1-a*) echo "scrivel: 1-a failed"; exit 1;; esac')
    run = subprocess.run([batch_command, *group_paths(folder, 3), tool], capture_output=True,
                         timeout=60)
    assert run.returncode == 1
    # The shared run, then each batch alone.
    assert read(tool + ".args").splitlines() == [b"0-a 0-b 1-a 1-b 2-a 2-b", b"0-a 0-b",
                                                 b"1-a 1-b", b"2-a 2-b"]
    for i, status in enumerate((b"0\n", b"1\n", b"0\n")):
        assert read(os.path.join(folder, f"status{i}")) == status
        assert os.path.exists(os.path.join(folder, f"done{i}")) == (status == b"0\n")
    assert read(os.path.join(folder, "log1")) == b"scrivel: 1-a failed\n"
    assert read(os.path.join(folder, "log0")) == b""
    # Only the batch runs' output is passed on, once.
    assert run.stdout == b"scrivel: 1-a failed\n"
