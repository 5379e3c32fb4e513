"""How the command line reads Ninja's options, as Ninja's getopt does."""

import pytest

from scrivel_build.cli import ninja_flags, parallel_runs

# (Ninja options, the letters with their values, the watcher's runs side by side)
READINGS: list[tuple[list[str], dict[str, str], "int | None"]] = [
    ([], {}, None),
    (["-j", "4"], {"j": "4"}, 4),
    (["-j4"], {"j": "4"}, 4),
    (["-vj3"], {"v": "", "j": "3"}, 3),
    (["-nk", "0"], {"n": "", "k": "0"}, None),
    (["-k", "-n"], {"k": "-n"}, None),          # -n is -k's value, not a dry run
    (["-j", "0"], {"j": "0"}, 1 << 30),
    (["-j", "x"], {"j": "x"}, 0),
    (["-j"], {"j": ""}, 0),
    (["-dstats", "-v", "--", "-n"], {"d": "stats", "v": ""}, None),
    (["-Cdir"], {"C": "dir"}, None),
]


@pytest.mark.parametrize("options,flags,runs", READINGS,
                         ids=[" ".join(o) or "none" for o, _, _ in READINGS])
def test_ninja_options_are_read_as_ninja_reads_them(options: list[str], flags: dict[str, str],
                                                    runs: "int | None") -> None:
    assert ninja_flags(options) == flags
    if runs is not None:
        assert parallel_runs(flags["j"]) == runs
