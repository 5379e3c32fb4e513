"""The kind of a source: which check the tool runs on it, chosen by its
extension. A new kind is one more entry in KINDS."""

from typing import Iterable

# Each kind the tool can check a file as; "none" converts without a check.
KINDS = ("zox", "mat", "none")
# The extensions a build checks unless told otherwise: each kind but "none"
# by its own name.
DEFAULT_FORMATS = {kind: kind for kind in KINDS if kind != "none"}


def kind_table(formats: Iterable[tuple[str, str]]) -> dict[bytes, str]:
    return {ext.encode(): kind for ext, kind in formats}


def kind_of(path: bytes, kinds: dict[bytes, str]) -> str:
    """A file's kind from its extension, matched exactly. The extension
    follows the last dot of the name; a leading dot starts none."""
    start = path.rfind(b"/") + 1
    dot = path.rfind(b".")
    return kinds.get(path[dot + 1:] if dot > start else b"", "none")
