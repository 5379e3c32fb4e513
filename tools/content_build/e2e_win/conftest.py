import pytest


def pytest_addoption(parser: pytest.Parser) -> None:
    for name in ("wine", "frontend", "tool", "held", "samples"):
        parser.addoption(f"--{name}", required=True)
