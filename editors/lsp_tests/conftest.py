"""The server and the tool from the build, and the tool's own messages
about the files the editors open."""

import os
import shutil
import subprocess
import sys
from typing import Iterator

import pytest

HERE = os.path.dirname(os.path.realpath(__file__))
EDITORS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(os.path.dirname(EDITORS), "tools", "lsp", "tests"))

from lsp_support import tool_messages  # noqa: E402

# Each file, the fix of one of its errors (line from 1 and its new text),
# and how many messages the tool has before and after the fix.
FIXES = {
    "two_errors.zox": (6, "    seats: 4", 2, 1),
    "one_error.mat": (3, "    diffuse: {0.8, 0.45, 0.3}", 1, 0),
}

Expected = dict[str, list[tuple[int, str]]]


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--server", required=True, help="the built scrivel-lsp")
    parser.addoption("--tool", required=True, help="the built scrivel")
    parser.addoption("--build", required=True, help="the build folder, for the npm packages")


@pytest.fixture(scope="session")
def server_path(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--server")))


@pytest.fixture(scope="session")
def work(tmp_path_factory: pytest.TempPathFactory) -> Iterator[str]:
    """A folder with a copy of each file, for the editors to open."""
    folder = str(tmp_path_factory.mktemp("files"))
    for name in FIXES:
        shutil.copy(os.path.join(HERE, "files", name), folder)
    yield folder


def fixed(name: str) -> bytes:
    line, text, _, _ = FIXES[name]
    with open(os.path.join(HERE, "files", name), "rb") as f:
        lines = f.read().split(b"\n")
    lines[line - 1] = text.encode("utf-8")
    return b"\n".join(lines)


@pytest.fixture(scope="session")
def expected(request: pytest.FixtureRequest,
             tmp_path_factory: pytest.TempPathFactory) -> dict[str, tuple[Expected, Expected]]:
    """What the tool prints about each file, before and after its fix."""
    tool = os.path.realpath(str(request.config.getoption("--tool")))
    base = str(tmp_path_factory.mktemp("tool"))
    found = {}
    for name, (_, _, before, after) in FIXES.items():
        kind = name.rsplit(".", 1)[1]
        with open(os.path.join(HERE, "files", name), "rb") as f:
            first = tool_messages(tool, base, kind, name, f.read())
        second = tool_messages(tool, base, kind, name, fixed(name))
        assert (len(first), len(second)) == (before, after), (first, second)
        found[name] = ({name: first}, {name: second})
    return found


@pytest.fixture(scope="session")
def extension(request: pytest.FixtureRequest) -> str:
    """The VS Code extension copied into the build folder, with its npm
    packages installed there by `npm ci` from the lock file (again only
    when the lock file changed)."""
    build = os.path.realpath(str(request.config.getoption("--build")))
    source = os.path.join(EDITORS, "vscode", "scrivel")
    folder = os.path.join(build, "vscode", "scrivel")
    lock = os.path.join(source, "package-lock.json")
    stamp = os.path.join(folder, ".installed-lock")
    with open(lock, "rb") as f:
        wanted = f.read()
    installed = b""
    if os.path.exists(stamp):
        with open(stamp, "rb") as f:
            installed = f.read()
    if installed != wanted:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(source, folder, ignore=shutil.ignore_patterns("node_modules", "*.vsix"))
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--ignore-scripts"], cwd=folder,
                       check=True, timeout=600, capture_output=True)
        with open(stamp, "wb") as f:
            f.write(wanted)
    else:
        # The extension's own files as they are now; the packages stay.
        shutil.copytree(source, folder, ignore=shutil.ignore_patterns("node_modules", "*.vsix"),
                        dirs_exist_ok=True)
    return folder
