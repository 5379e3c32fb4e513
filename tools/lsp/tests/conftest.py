"""The server and the tool under test, from the build."""

import os
import sys
from typing import Iterator

import pytest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))

from lsp_support import Server  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--server", required=True, help="the built scrivel-lsp")
    parser.addoption("--tool", required=True, help="the built scrivel")
    parser.addoption("--tool-runner", default="",
                     help="a command the tool runs under (wine64 for a Windows build)")
    parser.addoption("--sanitized", action="store_true",
                     help="the server runs under a sanitizer: its memory is not bounded")


def pytest_configure(config: pytest.Config) -> None:
    import lsp_support
    lsp_support.TOOL_RUNNER = str(config.getoption("--tool-runner")).split()


@pytest.fixture(scope="session")
def sanitized(request: pytest.FixtureRequest) -> bool:
    return bool(request.config.getoption("--sanitized"))


@pytest.fixture(scope="session")
def server_path(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--server")))


@pytest.fixture(scope="session")
def tool_path(request: pytest.FixtureRequest) -> str:
    return os.path.realpath(str(request.config.getoption("--tool")))


@pytest.fixture
def server(server_path: str) -> Iterator[Server]:
    """A server past initialize."""
    running = Server(server_path)
    running.initialize()
    yield running
    if running.process.poll() is None:
        running.process.kill()
    running.close()
