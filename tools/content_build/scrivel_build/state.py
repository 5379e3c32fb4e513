"""The detector's record of the last build: what every source and every output
folder looked like, the tool and the settings.

Two files: `state`, small, and the sources' lines in a file named by their
checksum and length, which a no-op never reads (the scanner compares it with
its own walk). The lines are written first under their new name, then
`state` is replaced by one rename, then the old lines are deleted: a kill at
any point leaves the old state or the new one. A state that is missing, cut,
damaged or from another version counts as "everything changed"."""

import os
import zlib
from dataclasses import dataclass
from typing import Optional

MAGIC = b"scrivel-build state"
VERSION = 2
SECTIONS = (b"tool", b"settings", b"batches", b"outputs", b"files")
FILES_PREFIX = "files-"


@dataclass
class State:
    tool: bytes = b""        # the tool's signature and the hash of its bytes
    settings: bytes = b""    # Settings.to_bytes() of the build
    batches: bytes = b""     # the id of every batch, a line each
    outputs: bytes = b""     # a line per output folder: `tree/path TAB signature LF`
    files: bytes = b""       # the name of the file that holds the sources' lines

    def to_bytes(self) -> bytes:
        body = b"".join(b"%s %d\n%s" % (name, len(value), value)
                        for name, value in zip(SECTIONS, (self.tool, self.settings, self.batches,
                                                          self.outputs, self.files)))
        return b"%s %d %08x\n%s" % (MAGIC, VERSION, zlib.crc32(body), body)


@dataclass
class Loaded:
    state: Optional[State]
    note: Optional[str]      # why a state that was there is not used


DAMAGED = "the build state is damaged; every file counts as changed"
OTHER_VERSION = ("the build state was written by another version of scrivel-build; "
                 "it is thrown away and every file counts as changed")


def parse_state(data: bytes) -> Loaded:
    end = data.find(b"\n")
    words = data[:end].split(b" ") if end >= 0 else []
    if len(words) < 3 or b" ".join(words[:2]) != MAGIC:
        return Loaded(None, DAMAGED)
    if words[2] != b"%d" % VERSION:
        return Loaded(None, OTHER_VERSION)
    body = memoryview(data)[end + 1:]
    if len(words) != 4 or words[3] != b"%08x" % zlib.crc32(body):
        return Loaded(None, DAMAGED)
    values = []
    at = end + 1
    for name in SECTIONS:
        line_end = data.find(b"\n", at)
        fields = data[at:line_end].split(b" ") if line_end >= 0 else []
        if len(fields) != 2 or fields[0] != name or not fields[1].isdigit():
            return Loaded(None, DAMAGED)
        at = line_end + 1 + int(fields[1])
        values.append(data[line_end + 1:at])
    if at != len(data):
        return Loaded(None, DAMAGED)
    return Loaded(State(*values), None)


def state_path(build_dir: str) -> str:
    return os.path.join(build_dir, "state")


def load_state(build_dir: str) -> Loaded:
    try:
        with open(state_path(build_dir), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return Loaded(None, None)
    except OSError as error:
        return Loaded(None, f"the build state cannot be read ({error.strerror}); "
                            "every file counts as changed")
    return parse_state(data)


def files_name(lines: bytes) -> bytes:
    return b"%s%08x-%d" % (FILES_PREFIX.encode(), zlib.crc32(lines), len(lines))


def files_path(build_dir: str, state: State) -> str:
    return os.path.join(build_dir, os.fsdecode(state.files))


def load_files(build_dir: str, state: State) -> Optional[bytes]:
    """The sources' lines of a state, or None when they are gone or damaged."""
    try:
        with open(files_path(build_dir, state), "rb") as f:
            lines = f.read()
    except OSError:
        return None
    return lines if files_name(lines) == state.files else None


def write_atomic(path: str, data: bytes) -> None:
    """Replaces `path` by one rename; a kill leaves the old file or the new one."""
    temp = f"{path}.{os.getpid()}.tmp"
    try:
        with open(temp, "wb") as f:
            f.write(data)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def save_state(build_dir: str, state: State, lines: bytes) -> None:
    state.files = files_name(lines)
    path = files_path(build_dir, state)
    # A file of this name may be one a kill left cut: reused only when whole.
    try:
        with open(path, "rb") as f:
            whole = f.read() == lines
    except OSError:
        whole = False
    if not whole:
        write_atomic(path, lines)
    write_atomic(state_path(build_dir), state.to_bytes())
    for name in os.listdir(build_dir):
        if ((name.startswith(FILES_PREFIX) and name != os.fsdecode(state.files))
                or name.endswith(".tmp")):
            try:
                os.unlink(os.path.join(build_dir, name))
            except OSError:
                pass
