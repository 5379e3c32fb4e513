"""Whether the tool is still the one the last build ran. An older copy put
in place with its time kept (cp -p) must count as a new tool, so times are
compared for equality and, when they differ, the bytes decide."""

import hashlib
import os


def tool_signature(path: str) -> bytes:
    st = os.stat(path)
    return b"%d %d %d %d %d" % (
        st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino, st.st_dev)


def tool_digest(path: str) -> bytes:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().encode()


def tool_record(path: str, previous: bytes) -> tuple[bytes, bool]:
    """The tool's record (`signature digest`) and whether it equals `previous`.
    The bytes are hashed only when the signature changed."""
    signature = tool_signature(path)
    old_signature, _, old_digest = previous.rpartition(b" ")
    if previous and old_signature == signature:
        return previous, True
    digest = tool_digest(path)
    return signature + b" " + digest, bool(previous) and digest == old_digest
