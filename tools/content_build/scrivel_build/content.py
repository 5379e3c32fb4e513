"""What counts as content, and which names the tool cannot carry.

The engine's own folder listing skips names beginning with "." or "@" (its
@cache and @dep trees, and everything hidden): such a name at any depth is
neither converted nor refused, so a .git folder, an editor's swap and lock
files stay out of a build. scrivel-scan applies the same rules to the walk
(name_checks.h); the parity test holds the two to each other."""

from .errors import show
from .settings import PATH_LIMIT

# Why a path cannot be handed to the tool, by the code the scan gives.
PROBLEMS = {
    "linebreak": "Ninja cannot express a line break in a file name",
    "tab": "Ninja's log cannot hold a tab in a file name",
    "utf8": "the name is not UTF-8, which the tool cannot open",
    "dash": "the tool would read a name beginning with '-' as an option",
    "long": f"its cache path would be longer than the tool's {PATH_LIMIT} bytes",
    "dangling": "dangling symbolic link",
    "special": "not a regular file",
}


def hidden(name: bytes) -> bool:
    """A file or folder name the engine's listing skips."""
    return name[:1] in (b".", b"@")


def counts_as_content(path: bytes) -> bool:
    """Whether a path relative to the source holds no hidden name."""
    return not any(hidden(part) for part in path.split(b"/"))


def name_problem(path: bytes, cache_prefix: int) -> "str | None":
    """The code of why a source path cannot be handed to the tool, or None;
    `cache_prefix` is the length of the cache path in front of it (0 for a
    folder)."""
    if b"\n" in path or b"\r" in path:
        return "linebreak"
    if b"\t" in path:
        return "tab"
    if not path.isascii():
        try:
            path.decode("utf-8")
        except UnicodeDecodeError:
            return "utf8"
    if path.startswith(b"-"):
        return "dash"
    if cache_prefix and cache_prefix + len(path) > PATH_LIMIT:
        return "long"
    return None


def problem_text(code: str, path: bytes) -> str:
    return f"{show(path)}: {PROBLEMS.get(code, code)}"
