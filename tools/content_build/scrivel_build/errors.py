"""The one error the build tooling raises on purpose."""

import os


class Refused(Exception):
    """Input that cannot be built correctly; the message says why."""


def show(path: "str | bytes") -> str:
    """A path as text for a message, bytes that are not UTF-8 escaped."""
    if isinstance(path, bytes):
        return path.decode("utf-8", "backslashreplace")
    return os.fsencode(path).decode("utf-8", "backslashreplace")
