"""Shared fixtures: real messages of the tool, through scrivel-build and run
directly, for a zox error, a mat error, an unreadable file and a file too big
for the memory the tool may use."""

import os
import resource
import shutil
import subprocess
import sys
from dataclasses import dataclass
from typing import Iterator, Optional

import pytest

EDITORS = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(EDITORS), "tools", "content_build", "tests"))

from helpers import ROOT, Base, write  # noqa: E402

# The address space each process may take: room for scrivel-build, Ninja
# and the tool, not for a copy of BIG in memory.
MEMORY_LIMIT = 256 << 20
BIG = 512 << 20

FILES = {
    "units/air/heli_bad.zox": b'ZoxNunit\r\n{\r\n  // transport helicopter\r\n'
                              b'  vehicle : units.air.heli\r\n  {\r\n'
                              b'    model: "models/heli.mdl"\r\n    seats 4\r\n  }\r\n}\r\n',
    "materials/bad.mat": b'// broken material\r\nmaterial: "walls/bad" {\r\n'
                         b'    diffuse {0.8, 0.45, 0.3}\r\n}\r\n',
    "locked.txt": b"not for everyone\r\n",
    "notes/fine.txt": b"converted\r\n",
}

# Where each failure must take the user: (file in the root, line or None for
# the file as a whole). A parse error is followed by a line for its file.
EXPECTED = {
    ("units/air/heli_bad.zox", 7), ("units/air/heli_bad.zox", None),
    ("materials/bad.mat", 3), ("materials/bad.mat", None),
    ("locked.txt", None),
    ("big.bin", None),
}


@dataclass
class Output:
    text: str        # what the tool printed, as a terminal shows it
    path: str        # the same in a file
    root: str        # the content root, against which the paths resolve
    folder: str      # the folder the command ran in


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--tool", required=True, help="the built scrivel")
    parser.addoption("--frontend", required=True, help="the scrivel-build to run")


def limited() -> None:
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run_limited(command: list[str], cwd: str, env: Optional[dict[str, str]] = None) -> str:
    """Runs a command with the memory limit, and unable to read a file of
    mode 000: as root, without the capabilities that bypass permissions."""
    if os.geteuid() == 0:
        command = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", *command]
    run = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         preexec_fn=limited, timeout=120, env=env, stdin=subprocess.DEVNULL)
    return run.stdout.decode("utf-8", "replace")


@pytest.fixture(scope="session")
def failing_base(tmp_path_factory: pytest.TempPathFactory,
                 request: pytest.FixtureRequest) -> Iterator[Base]:
    tool = os.path.realpath(str(request.config.getoption("--tool")))
    frontend = os.path.realpath(str(request.config.getoption("--frontend")))
    base = Base(str(tmp_path_factory.mktemp("editors")), tool, frontend, None)
    for name, data in FILES.items():
        write(os.path.join(base.src, name), data)
    os.chmod(os.path.join(base.src, "locked.txt"), 0)
    with open(os.path.join(base.src, "big.bin"), "wb") as big:
        big.truncate(BIG)  # sparse: no disk, and no carriage returns
    yield base
    shutil.rmtree(base.path)


def save(base: Base, name: str, text: str, root: str, folder: str) -> Output:
    path = os.path.join(base.path, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return Output(text, path, root, folder)


@pytest.fixture(scope="session", params=["scrivel-build", "the tool run directly"])
def output(request: pytest.FixtureRequest, failing_base: Base) -> Output:
    base = failing_base
    if request.param == "scrivel-build":
        # Run from elsewhere: scrivel-build names the root it enters.
        text = run_limited(base.command("-k", "0"), cwd="/")
        assert " 4 failed" in text, text
        return save(base, "build.out", text, base.src, "/")
    text = ""
    for kind, names in (("zox", ["units/air/heli_bad.zox"]), ("mat", ["materials/bad.mat"]),
                        ("", ["locked.txt", "big.bin", "notes/fine.txt"])):
        option = ["-format", kind] if kind else []
        text += run_limited([base.tool, "-root", ROOT, *option, *names], cwd=base.src)
    return save(base, "direct.out", text, base.src, base.src)


Locations = set[tuple[str, Optional[int]]]


def in_root(output: Output, found: list[tuple[str, Optional[int]]]) -> Locations:
    """Absolute paths made relative to the root; a path outside it stays
    absolute and so fails the comparison."""
    root = os.path.realpath(output.root)
    located: Locations = set()
    for path, line in found:
        real = os.path.realpath(path)
        rel = os.path.relpath(real, root) if real.startswith(root + "/") else real
        located.add((rel, line))
    return located
