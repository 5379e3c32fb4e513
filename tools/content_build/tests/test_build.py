"""Whole builds, compared byte for byte with the tool run directly on every
file."""

import os
import shutil
import signal
import subprocess
import time
from typing import Callable

import pytest

from conftest import MakeBase
from helpers import ROOT, Base, converted_since, read, reference, sources, write


@pytest.mark.parametrize("which", ["generated", "samples"])
def test_full_build_equals_the_tool_run_on_each_file(make_base: MakeBase, which: str,
                                                     generated: str, samples: str) -> None:
    failing = which == "samples"
    b = make_base(samples if failing else generated)
    r = b.build("-k", "0")
    assert (r.code != 0) == failing, r
    assert b.trees() == reference(make_base, b)
    assert os.path.join(b.path, "rsrc", ROOT, "@build") not in r.out
    r = b.build("-k", "0")
    if not failing:
        assert r.code == 0 and "no work to do" in r.out, r
        assert "scrivel-build: 0 files converted, 0 failed, 0 sources' outputs removed" in r.out


def printable(path: bytes) -> str:
    """A path as scrivel-build prints it: bytes that are not UTF-8 and the
    control characters a name may hold, escaped."""
    text = path.decode("utf-8", "backslashreplace")
    return text.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def test_broken_unit_fails_with_the_parser_message_and_a_summary(make_base: MakeBase,
                                                                 samples: str) -> None:
    b = make_base(samples)
    r = b.build("-j1")
    assert r.code != 0
    assert "[content] units/broken.zox(6): syntax error" in r.out
    assert "units/broken.zox: Failed to parse resource data successfully." in r.out
    assert " run: " not in r.out                  # the runs' commands only with -v
    broken = os.path.join(b.src, "units/broken.zox")
    assert (f"failed, 0 sources' outputs removed\n{broken}:6: *** ERROR *** : "
            "[content] units/broken.zox(6)") in r.out, r
    # The file's path as the user reaches it appears once on its line.
    assert r.out.count(f"{broken}:6:") == 1 and r.out.count(b.src) == 3, r
    # Only the failed file runs again next time.
    r = b.build("-k", "0")
    assert r.code != 0
    assert b.trees() == reference(make_base, b)
    before = b.cache_identities()
    r = b.build("-v")
    assert f"scrivel-build: run: {b.tool} -root content -format zox (1 file)" in r.out, r
    assert converted_since(b, before) == []
    assert "scrivel-build: 0 files converted, 1 failed, 0 sources' outputs removed" in r.out


def test_format_table_can_be_overridden(make_base: MakeBase, samples: str) -> None:
    b = make_base(samples)
    r = b.build("-k", "0", formats=("zox=none", ".txt=mat"))
    assert r.code != 0           # notes.txt is no material
    assert "notes.txt" in r.out
    assert os.path.exists(os.path.join(b.out("@cache"), "units/broken.zox"))
    assert b.trees() == reference(make_base, b, {"zox": "none", "txt": "mat"})
    # Back to the default table: the runs whose format changed run again, and
    # broken.zox keeps its old output as the tool keeps it when run directly.
    before = b.cache_identities()
    b.build("-k", "0")
    assert converted_since(b, before) == ["notes.txt", "units/infantry.zox",
                                          "units/props/crate.zox"]
    assert b.trees() == reference(make_base, b, {"zox": "none", "txt": "mat"}, {})


def sources_in(src: str, folder: str) -> list[str]:
    return [f for f in sources(src) if f.rpartition("/")[0] == folder]


def add(base: Base, rel: str, data: bytes = b"new\r\n") -> None:
    write(os.path.join(base.src, rel), data)


# (change, what the next build may convert: a folder, a folder and its
# subfolders with a trailing "/", "*" for everything, None for nothing)
STRUCTURE: list[tuple[str, Callable[[Base], None], "str | None"]] = [
    ("add", lambda b: add(b, "maps/harbour/new.txt"), "maps/harbour"),
    ("add to a big folder", lambda b: add(b, "big/b100a.txt"), "big"),
    ("add to an empty folder", lambda b: add(b, "empty/first.txt"), "empty"),
    ("delete", lambda b: os.unlink(os.path.join(b.src, sources_in(b.src, "text")[0])), "text"),
    ("delete a folder", lambda b: shutil.rmtree(os.path.join(b.src, "units/props/small")), None),
    ("rename a folder", lambda b: os.rename(os.path.join(b.src, "maps/harbour"),
                                            os.path.join(b.src, "maps/port")), "maps/port/"),
    ("new tool", lambda b: new_tool(b), "*"),
]


def new_tool(base: Base) -> None:
    """Other bytes (a byte more at the end, which the loader never reads)."""
    os.unlink(base.tool)
    write(base.tool, read(base.real_tool) + b"\0")
    os.chmod(base.tool, 0o755)


@pytest.mark.parametrize("what,change,scope", STRUCTURE, ids=[c[0] for c in STRUCTURE])
def test_changes_of_structure_do_the_least_work(make_base: MakeBase, generated: str, what: str,
                                                change: Callable[[Base], None],
                                                scope: "str | None") -> None:
    b = make_base(generated)
    assert b.build().code == 0
    change(b)
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0, r
    files = converted_since(b, before)
    if scope == "*":
        assert files == sources(b.src)
    elif scope is None:
        assert files == []
    else:
        for f in files:
            assert (f.startswith(scope) if scope.endswith("/")
                    else f.rpartition("/")[0] == scope), r
    if what == "rename a folder":
        assert files == [f for f in sources(b.src) if f.startswith("maps/port/")]
    if what == "add to a big folder":     # not the whole folder again
        assert len(files) < len(sources_in(b.src, "big")) / 2
    assert b.trees() == reference(make_base, b)
    assert "no work to do" in b.build().out


def append_line(base: Base) -> list[str]:
    rel = [f for f in sources_in(base.src, "text") if f.endswith(".txt")][0]
    with open(os.path.join(base.src, rel), "ab") as f:
        f.write(b"more\r\n")
    return [rel]


def added(base: Base) -> list[str]:
    add(base, "maps/harbour/new.txt")
    return ["maps/harbour/new.txt"]


def deleted(base: Base) -> list[str]:
    os.unlink(os.path.join(base.src, sources_in(base.src, "text")[0]))
    return []


def folder_deleted(base: Base) -> list[str]:
    shutil.rmtree(os.path.join(base.src, "units/props/small"))
    return []


# (change; it answers exactly the files the next build converts)
EXACTLY: list[tuple[str, Callable[[Base], list[str]]]] = [
    ("a line appended to one file", append_line),
    ("a file added", added),
    ("a file deleted", deleted),
    ("a folder deleted", folder_deleted),
]


@pytest.mark.parametrize("what,change", EXACTLY, ids=[c[0] for c in EXACTLY])
def test_a_change_converts_exactly_its_files(make_base: MakeBase, generated: str, what: str,
                                             change: Callable[[Base], list[str]]) -> None:
    """The untouched siblings' outputs keep their identity and times."""
    b = make_base(generated)
    assert b.build().code == 0
    expected = change(b)
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and converted_since(b, before) == expected, r
    assert b.trees() == reference(make_base, b)


@pytest.mark.parametrize("how", ["SIGKILL to the whole build", "SIGINT to the tool's runs",
                                 "SIGTERM to scrivel-build", "SIGHUP to scrivel-build"])
def test_a_killed_build_finishes_on_the_next(make_base: MakeBase, generated: str,
                                             how: str) -> None:
    b = make_base(generated)
    cache = b.out("@cache")
    process = subprocess.Popen(b.command("-j1"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    # Any point after the first output is a fair place to stop.
    while process.poll() is None and not any(fs for _, _, fs in os.walk(cache)):
        time.sleep(0.001)
    if how.startswith("SIGKILL"):
        os.killpg(process.pid, signal.SIGKILL)
    elif how.startswith("SIGINT"):
        runs = subprocess.run(["pgrep", "-x", "-s", str(process.pid), "scrivel"],
                              capture_output=True, text=True).stdout.split()
        for pid in runs:
            os.kill(int(pid), signal.SIGINT)
    else:
        process.send_signal(signal.SIGHUP if "SIGHUP" in how else signal.SIGTERM)
    process.wait(timeout=60)
    assert process.returncode != 0, "the build ended before the kill"
    assert b.build().code == 0
    trees = b.trees()
    assert trees == reference(make_base, b)
    assert not [p for p in trees if p.endswith(".atomic")]


def test_the_second_of_two_builds_at_once_waits_for_the_first(make_base: MakeBase,
                                                              generated: str) -> None:
    b = make_base(generated)
    builds = [subprocess.Popen(b.command("-j2"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
              for _ in range(2)]
    results = [(p.returncode, out.decode(), err.decode())
               for p in builds for out, err in [p.communicate()]]
    for code, out, err in results:
        assert code == 0, out + err
    # One did the work; the other found nothing left to do.
    assert sorted("no work to do" in out for _, out, _ in results) == [False, True]
    assert any("waiting for another build" in err for _, _, err in results)
    assert b.trees() == reference(make_base, b)


ODD_NAMES: list[tuple["str | bytes", "str | None"]] = [
    ("with space.txt", None),
    ("dollar$sign.txt", None),
    ("co:lon.txt", None),
    ("pi|pe.txt", None),
    ("quo'te \"d\".txt", None),
    ("tab\tname.txt", "the build's record cannot hold a tab"),
    ("$$ :|.mat", None),
    ("line\nbreak.txt", "the build's record cannot hold a line break"),
    ("carriage\rreturn.txt", "the build's record cannot hold a line break"),
    (b"latin\xe9.txt", "not UTF-8"),
    ("n" * 250 + ".txt", "longer than the tool's 255 bytes"),
]


@pytest.mark.parametrize("name,refusal", ODD_NAMES, ids=[repr(n)[:30] for n, _ in ODD_NAMES])
def test_odd_names_are_built_or_fail_alone(make_base: MakeBase, samples: str,
                                           name: "str | bytes", refusal: "str | None") -> None:
    clean = reference(make_base, make_base(samples), {"zox": "none"})
    b = make_base(samples)
    raw = name if isinstance(name, bytes) else name.encode()
    write(os.path.join(os.fsencode(b.src), b"units", raw),
          read(os.path.join(samples, "materials/glass.mat")) if raw.endswith(b".mat")
          else b"x\r\n")
    r = b.build("-k", "0", formats=("zox=none",))
    if refusal is None:
        assert r.code == 0, r
        assert b.trees() == reference(make_base, b, {"zox": "none"})
        assert "no work to do" in b.build(formats=("zox=none",)).out
    else:
        # Listed with its reason; every other file converts.
        assert r.code == 1, r
        assert "6 files converted, 1 failed" in r.out, r
        assert f"/units/{printable(raw)}: " in r.out and refusal in r.out, r
        assert b.trees() == clean
        r = b.build(formats=("zox=none",))
        assert r.code == 1 and "0 files converted, 1 failed" in r.out, r


ODD_ENTRIES: list[tuple[str, Callable[[str], None], str]] = [
    ("-leading at the top", lambda s: write(os.path.join(s, "-x.txt"), b"x"), "as an option"),
    ("dangling link", lambda s: os.symlink("nowhere", os.path.join(s, "gone.txt")),
     "dangling symbolic link"),
    ("link loop", lambda s: os.symlink("loop.txt", os.path.join(s, "loop.txt")),
     "Too many levels of symbolic links"),
    ("fifo", lambda s: os.mkfifo(os.path.join(s, "pipe.txt")), "not a regular file"),
    ("line break in a folder", lambda s: write(os.path.join(s, "a\nb", "x.txt"), b"x"),
     "line break"),
]


@pytest.mark.parametrize("name,make,message", ODD_ENTRIES, ids=[e[0] for e in ODD_ENTRIES])
def test_odd_entries_fail_alone(make_base: MakeBase, samples: str, name: str,
                                make: Callable[[str], None], message: str) -> None:
    clean = reference(make_base, make_base(samples))
    b = make_base(samples)
    make(b.src)
    r = b.build("-k", "0")
    assert r.code == 1 and message in r.out and "5 files converted, 2 failed" in r.out, r
    assert b.trees() == clean


UNITS = ["units/broken.zox", "units/infantry.zox", "units/props/crate.zox"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every folder")
@pytest.mark.parametrize("record", ["kept", "deleted"])
def test_an_unreadable_folder_fails_its_files_and_keeps_their_outputs(
        make_base: MakeBase, samples: str, record: str) -> None:
    """Its files are not deleted sources: they fail, named, and their outputs
    stay; the rest of the root builds."""
    b = make_base(samples)
    b.build()
    before = b.trees()
    if record == "deleted":
        shutil.rmtree(b.out("@build"))
    os.chmod(os.path.join(b.src, "units"), 0)
    add(b, "materials/new.txt")
    r = b.build()
    after = b.trees()
    assert r.code == 1 and {k: after.get(k) for k in before} == before, r
    if record == "kept":
        assert "1 file converted, 3 failed, 0 sources' outputs removed" in r.out, r
        for rel in UNITS:
            assert f"\n{b.src}/{rel}: cannot read the folder (Permission denied)" in r.out, r
    else:
        assert "failed, 0 sources' outputs removed" in r.out, r
        assert f"\n{b.src}/units: cannot read the folder (Permission denied)" in r.out, r
    os.chmod(os.path.join(b.src, "units"), 0o755)
    r = b.build()
    assert r.code == 1 and b.trees() == reference(make_base, b)


def test_a_link_to_a_folder_is_not_followed(make_base: MakeBase, samples: str) -> None:
    b = make_base(samples)
    os.symlink("units", os.path.join(b.src, "again"))
    r = b.build("-k", "0")
    assert "again: not following the symbolic link to a folder" in r.err
    assert not os.path.exists(os.path.join(b.out("@cache"), "again"))


def test_a_bad_name_found_later_fails_alone_until_fixed(make_base: MakeBase,
                                                        samples: str) -> None:
    b = make_base(samples)
    b.build("-k", "0")
    os.symlink("nowhere", os.path.join(b.src, "units/gone.zox"))
    before = b.trees()
    r = b.build("-k", "0")
    assert r.code == 1 and "units/gone.zox: dangling symbolic link" in r.out, r
    assert b.trees() == before
    os.unlink(os.path.join(b.src, "units/gone.zox"))
    b.build("-k", "0")
    assert b.trees() == reference(make_base, b)


def test_bad_command_lines(make_base: MakeBase, samples: str) -> None:
    b = make_base(samples)
    os.makedirs(os.path.join(b.path, "rsrc/inner"))
    elsewhere = os.path.join(b.path, "scrivel")
    shutil.copy2(b.tool, elsewhere)
    cases: list[tuple[list[str], int, str]] = [
        ([], 2, "usage"),
        ([b.tool], 2, "usage"),
        ([elsewhere, ROOT], 1, "staged as <base>/bin/<name>/scrivel"),
        ([os.path.join(b.path, "bin/x/none"), ROOT], 1, "not an executable file"),
        ([b.tool, "missing"], 1, "not a folder"),
        ([b.tool, "/abs"], 1, "relative to the base directory"),
        ([b.tool, "content/../content"], 1, "plain folder names"),
        ([b.tool, "--", "-root"], 1, "would not read it as the value of -root"),
        ([b.tool, "rsrc"], 1, "overlap"),
        (["--format", "txt=json", b.tool, ROOT], 2, "--format txt=json"),
    ]
    for args, code, message in cases:
        r = subprocess.run([b.frontend, *args], capture_output=True, text=True)
        assert (r.returncode, message in r.stderr) == (code, True), (args, r.stderr)
    assert b.trees() == {}


def test_a_line_break_in_the_base_directory_is_refused(make_base: MakeBase,
                                                       samples: str) -> None:
    b = make_base(None)
    odd = os.path.join(b.path, "odd\nbase")
    os.makedirs(os.path.join(odd, "bin/x"))
    shutil.copy2(b.tool, os.path.join(odd, "bin/x/scrivel"))
    shutil.copytree(samples, os.path.join(odd, ROOT))
    r = subprocess.run([b.frontend, os.path.join(odd, "bin/x/scrivel"), ROOT],
                       capture_output=True, text=True)
    assert r.returncode == 1 and "a line break in the path cannot be built" in r.stderr
    assert not os.path.exists(os.path.join(odd, "rsrc"))


def test_dry_run_changes_nothing(make_base: MakeBase, samples: str) -> None:
    b = make_base(samples)
    r = b.build("-n")
    assert (r.code, b.trees()) == (0, {})
    assert "would convert 6 file(s) in 3 run(s)" in r.out, r     # a run for each format
    assert not os.path.exists(b.out("@build"))
    b.build("-k", "0")
    os.unlink(os.path.join(b.src, "notes.txt"))
    write(os.path.join(b.src, "units/infantry.zox"), read(os.path.join(samples,
                                                                       "units/infantry.zox")))
    before = b.trees()
    state = read(os.path.join(b.out("@build"), "state"))
    r = b.build("-nv")
    assert b.trees() == before
    assert read(os.path.join(b.out("@build"), "state")) == state
    assert "would convert 2 file(s) in 1 run(s) and remove the outputs of 1 deleted source" \
        in r.out, r


def test_help_and_version(frontend: str) -> None:
    r = subprocess.run([frontend, "--help"], capture_output=True, text=True)
    assert r.returncode == 0
    for word in ("--format", "-j N", "-k N", "-n", "-v", "@build", "Exit status", "DIR",
                 "TOOL ROOT", "one run per core"):
        assert word in r.stdout
    r = subprocess.run([frontend, "--version"], capture_output=True, text=True)
    assert r.returncode == 0 and r.stdout.startswith("scrivel-build ")


def test_the_cmake_function_converts_the_root(make_base: MakeBase, samples: str,
                                              frontend: str) -> None:
    b = make_base(samples)
    project = os.path.join(b.path, "project")
    here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    write(os.path.join(project, "CMakeLists.txt"), f"""
cmake_minimum_required(VERSION 3.25)
project(game NONE)
set_property(GLOBAL PROPERTY SCRIVEL_BUILD_FRONTEND {frontend})
include({os.path.join(here, "scrivel_content.cmake")})
scrivel_add_content(game_content ALL TOOL {b.tool} ROOT {ROOT} FORMAT zox=none
                    NINJA_OPTIONS -k 0)
""".encode())
    build = os.path.join(project, "build")
    for args in (["cmake", "-S", project, "-B", build, "-G", "Ninja"],
                 ["cmake", "--build", build]):
        r = subprocess.run(args, capture_output=True, text=True)
        assert r.returncode == 0, r.stdout + r.stderr
    assert b.trees() == reference(make_base, b, {"zox": "none"})
    r = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
    assert "no work to do" in r.stdout
