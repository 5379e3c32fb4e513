"""The line a source gets in the build's record: what identifies its
contents without reading it. A file changed when any field changed,
whichever way its times moved. scrivel-scan writes the same line for a
whole tree (the parity test holds the two to each other)."""

import os


def file_line(path: bytes, st: os.stat_result) -> bytes:
    """`path TAB size mtime ctime inode device`, times in nanoseconds,
    without the line feed."""
    return b"%s\t%d %d %d %d %d" % (
        path, st.st_size, st.st_mtime_ns, st.st_ctime_ns, st.st_ino, st.st_dev)


def path_of(line: bytes) -> bytes:
    return line[:line.rfind(b"\t")]


def lines_by_path(blob: bytes) -> dict[bytes, bytes]:
    """The lines of a blob (each ending in a line feed) by their paths; the
    path cut as path_of cuts it, without a call per line."""
    return {line[:line.rfind(b"\t")]: line for line in blob.split(b"\n")[:-1]}


def fields_of(line: bytes) -> list[bytes]:
    """size, mtime, ctime, inode, device; fewer for a line kept as racy or
    failed, which equals no file."""
    return line[line.rfind(b"\t") + 1:].split(b" ")


# What each field's change means to the user, in the order they are told: a
# new inode always comes with a new status-change time, so identity first.
CHANGES = ((0, "contents or size"), (1, "modification time"), (3, "identity"), (4, "identity"),
           (2, "status-change time"))


def what_changed(old: bytes, new: bytes) -> str:
    """The first difference between two lines of one file, in the user's
    terms. A line kept as racy or failed is no usable record."""
    before, after = fields_of(old), fields_of(new)
    if len(before) != 5 or len(after) != 5:
        return "no usable record"
    for index, words in CHANGES:
        if before[index] != after[index]:
            return words
    return "no usable record"
