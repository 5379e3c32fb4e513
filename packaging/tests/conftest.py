"""Shared fixtures: the project's build, an install of it, its Debian package."""

import glob
import os
import shutil
import subprocess
import sys
from typing import Callable, Iterator

import pytest

HERE = os.path.dirname(os.path.realpath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "content_build", "tests"))

from helpers import Base  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--build-dir", required=True, help="the project's build folder")
    parser.addoption("--source-dir", required=True, help="the project's checkout")
    parser.addoption("--tool", required=True, help="the built scrivel")


@pytest.fixture(scope="session")
def build_dir(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--build-dir")))


@pytest.fixture(scope="session")
def source_dir(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--source-dir")))


@pytest.fixture(scope="session")
def tool(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--tool")))


@pytest.fixture(scope="session")
def samples(source_dir: str) -> str:
    return os.path.join(source_dir, "samples", "content")


@pytest.fixture(scope="session")
def prefix(tmp_path_factory: pytest.TempPathFactory, build_dir: str) -> str:
    """The project as `cmake --install` lays it out."""
    path = str(tmp_path_factory.mktemp("prefix"))
    subprocess.run(["cmake", "--install", build_dir, "--prefix", path], check=True,
                   capture_output=True)
    return path


@pytest.fixture(scope="session")
def deb(tmp_path_factory: pytest.TempPathFactory, build_dir: str) -> str:
    """The Debian package, made by CPack from the build."""
    out = str(tmp_path_factory.mktemp("package"))
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                    "-B", out], check=True, capture_output=True, cwd=out, timeout=300)
    found = glob.glob(os.path.join(out, "*.deb"))
    assert len(found) == 1, found
    return found[0]


@pytest.fixture(scope="session")
def unpacked(tmp_path_factory: pytest.TempPathFactory, deb: str) -> str:
    """The package unpacked as dpkg would install it, under a scratch root."""
    root = str(tmp_path_factory.mktemp("root"))
    subprocess.run(["dpkg", "-x", deb, root], check=True)
    return root


@pytest.fixture(scope="session")
def no_python_on_path(tmp_path_factory: pytest.TempPathFactory) -> str:
    """A PATH whose first python3 (and python) fails, like a broken
    version-manager shim: what runs must be /usr/bin/python3."""
    shims = tmp_path_factory.mktemp("shims")
    for name in ("python3", "python"):
        shim = shims / name
        shim.write_text("#!/bin/sh\necho \"$0 must not run\" >&2\nexit 97\n")
        shim.chmod(0o755)
    return f"{shims}:{os.environ['PATH']}"


MakeBase = Callable[[str], Base]


@pytest.fixture
def reference_base(tmp_path_factory: pytest.TempPathFactory, tool: str) -> Iterator[MakeBase]:
    """Bases where the built tool, run directly on every source of a copy of a
    root, makes the trees a build must match."""
    made: list[Base] = []

    def make(content: str) -> Base:
        base = Base(str(tmp_path_factory.mktemp("reference")), tool, "", content)
        base.direct()
        made.append(base)
        return base

    yield make
    for base in made:
        shutil.rmtree(base.path)


def output_trees(resources: str) -> dict[str, "bytes | None"]:
    """Every folder and file (with its bytes) of the cache and dependency
    trees under B/rsrc/ROOT."""
    found: dict[str, "bytes | None"] = {}
    for tree in ("@cache", "@dep"):
        top = os.path.join(resources, tree)
        for folder, _, files in os.walk(top):
            rel = os.path.relpath(folder, top)
            found[f"{tree}/{rel}/"] = None
            for f in files:
                with open(os.path.join(folder, f), "rb") as data:
                    found[f"{tree}/{rel}/{f}"] = data.read()
    return found
