"""The file system's own clock, as it stamps files."""

import os


def file_clock(build_dir: str) -> int:
    """Now, in nanoseconds, read from a file the kernel just stamped: the same
    coarse clock that stamps the sources, which can lag the system clock."""
    probe = os.path.join(build_dir, "clock")
    with open(probe, "ab"):
        pass
    os.utime(probe)
    return os.stat(probe).st_ctime_ns
