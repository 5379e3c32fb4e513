"""Which Ninja runs a build: found in a fixed order, never through PATH
(where a venv's or pip's Ninja may come first), and its version checked
before anything is touched."""

import os
import subprocess

from .errors import Refused

# Ninja 1.10 is the first that reads the Ninja file as it is written.
OLDEST = (1, 10)
# One installed with the package (beside scrivel-scan) comes first, then the
# system's.
OWN = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ninja")
SYSTEM = ("/usr/bin/ninja", "/usr/local/bin/ninja")


def candidates() -> list[str]:
    return [OWN, *SYSTEM]


def version_of(text: str) -> "tuple[int, ...] | None":
    words = text.strip().split(".")
    numbers = []
    for word in words[:3]:
        digits = ""
        for c in word:
            if not c.isdigit():
                break
            digits += c
        if not digits:
            break
        numbers.append(int(digits))
    return tuple(numbers) if len(numbers) >= 2 else None


def find_ninja() -> str:
    """The Ninja to run, or Refused with why none fits."""
    for path in candidates():
        if os.path.isfile(path) and os.access(path, os.X_OK):
            break
    else:
        raise Refused("Ninja is not installed (looked for " + ", ".join(candidates())
                      + ")")
    try:
        run = subprocess.run([path, "--version"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Refused(f"{path}: cannot run it: {error}")
    version = version_of(run.stdout.decode("ascii", "replace"))
    if run.returncode != 0 or version is None:
        raise Refused(f"{path}: does not tell its version; Ninja "
                      f"{'.'.join(map(str, OLDEST))} or newer is needed")
    if version < OLDEST:
        raise Refused(f"{path}: Ninja {'.'.join(map(str, version))} is older than "
                      f"{'.'.join(map(str, OLDEST))}, the oldest that can run a build")
    return path
