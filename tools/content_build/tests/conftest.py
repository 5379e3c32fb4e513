"""Shared fixtures: the built tool, the front end under test, content roots."""

import os
import random
import sys
from typing import Callable, Iterator

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from helpers import Base, read, write  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--tool", required=True, help="the built scrivel")
    parser.addoption("--frontend", required=True, help="the scrivel-build under test")
    parser.addoption("--samples", required=True, help="the bundled sample content root")


@pytest.fixture(scope="session")
def tool(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--tool")))


@pytest.fixture(scope="session")
def frontend(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--frontend")))


@pytest.fixture(scope="session")
def samples(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--samples")))


def make_content(root: str, samples: str) -> None:
    """A few hundred files in nested folders: valid units and materials taken
    from the samples, and CRLF text. Seeded, so every run builds the same."""
    rng = random.Random(17)
    templates = {
        "zox": [read(os.path.join(samples, p)) for p in ("units/infantry.zox",
                                                         "units/props/crate.zox")],
        "mat": [read(os.path.join(samples, p)) for p in ("materials/brick.mat",
                                                         "materials/glass.mat")],
    }
    folders = ["", "units", "units/props", "units/props/small", "materials", "maps/harbour",
               "maps/harbour/night", "text"]
    for i in range(360):
        folder = folders[i % len(folders)]
        ext = ("zox", "mat", "txt")[rng.randrange(3)]
        if ext == "txt":
            data = bytes(rng.choice(b"abcdefgh \r\n") for _ in range(rng.randrange(1, 600)))
        else:
            data = rng.choice(templates[ext])
        write(os.path.join(root, folder, f"f{i:03}.{ext}"), data)
    # More files than one run takes.
    for i in range(250):
        write(os.path.join(root, "big", f"b{i:03}.txt"), b"%d\r\n" % i)
    os.makedirs(os.path.join(root, "empty"), exist_ok=True)


@pytest.fixture(scope="session")
def generated(tmp_path_factory: pytest.TempPathFactory, samples: str) -> str:
    root = str(tmp_path_factory.mktemp("generated") / "content")
    make_content(root, samples)
    return root


MakeBase = Callable[..., Base]


@pytest.fixture
def make_base(tmp_path_factory: pytest.TempPathFactory, tool: str,
              frontend: str) -> Iterator[MakeBase]:
    """Bases with the tool staged and a copy of the given content root."""
    made: list[Base] = []

    def make(content: "str | None", front: "str | None" = None) -> Base:
        base = Base(str(tmp_path_factory.mktemp("base")), tool, front or frontend, content)
        made.append(base)
        return base

    yield make
    for base in made:
        base.remove()
