"""The build's record and report: counts and status from what ran, nothing
done twice, a record that mends itself, --explain, and what counts as
content."""

import os
import shutil
import signal
import subprocess
import time
from typing import Callable

import pytest

from conftest import MakeBase
from helpers import ROOT, Base, Result, converted_since, read, reference, write


def summary(r: object) -> str:
    out: str = getattr(r, "out")
    return [line for line in out.splitlines() if " files converted" in line
            or " file converted" in line][-1]


def delete_three(b: Base, samples: str) -> None:
    for rel in ("notes.txt", "materials/brick.mat", "materials/glass.mat"):
        os.unlink(os.path.join(b.src, rel))


def fix_broken(b: Base, samples: str) -> None:
    good = read(os.path.join(samples, "units/infantry.zox"))
    write(os.path.join(b.src, "units/broken.zox"), good)


# (what is done before the build, its options, the exact summary, the exit status)
STEPS: list[tuple[str, Callable[[Base, str], None], tuple[str, ...], str, int]] = [
    ("first build", lambda b, s: None, ("-k", "0"),
     "5 files converted, 1 failed, 0 sources' outputs removed", 1),
    ("three sources deleted", delete_three, ("-k", "0"),
     "0 files converted, 1 failed, 3 sources' outputs removed", 1),
    ("the bad file mended", fix_broken, (), "1 file converted, 0 failed, 0 sources' outputs "
     "removed", 0),
    ("nothing changed", lambda b, s: None, (), "0 files converted, 0 failed, 0 sources' outputs "
     "removed", 0),
]


def test_counts_and_status_come_from_what_ran(make_base: MakeBase, samples: str) -> None:
    b = make_base(samples)
    for what, change, options, line, code in STEPS:
        change(b, samples)
        r = b.build(*options)
        assert (summary(r), r.code) == (f"scrivel-build: {line}", code), (what, r)
    assert b.trees() == reference(make_base, b)


# (what the tool does instead of converting, the message the summary gives each file)
FAKE_TOOLS = [
    ("exits 0 and writes nothing", "exit 0",
     "the tool wrote no output for this file, yet exited 0"),
    ("exits 3 and writes nothing", "exit 3",
     "the tool wrote no output for this file (exit status 3)"),
    ("is killed", "kill -9 $$", "the tool's run over this file was killed"),
]


@pytest.mark.parametrize("what,body,message", FAKE_TOOLS, ids=[t[0] for t in FAKE_TOOLS])
def test_an_output_not_written_is_a_failed_file(make_base: MakeBase, samples: str, what: str,
                                                body: str, message: str) -> None:
    """Counted from the trees, not from the tool's status: a file whose outputs
    the run did not write anew failed, and is converted at the next build."""
    b = make_base(samples)
    real = read(b.tool)
    os.unlink(b.tool)
    write(b.tool, f"#!/bin/sh\n{body}\n".encode())
    os.chmod(b.tool, 0o755)
    r = b.build()
    assert r.code == 1 and "0 files converted, 6 failed" in r.out, r
    assert f"{b.src}/notes.txt: {message}" in r.out, r
    assert b.trees() == {}
    os.unlink(b.tool)
    write(b.tool, real)
    os.chmod(b.tool, 0o755)
    r = b.build()
    assert r.code == 1 and "5 files converted, 1 failed" in r.out, r


def test_files_beside_the_state_carry_nothing(make_base: MakeBase, generated: str) -> None:
    """The lock and the clock of the build folder may go: only the state decides."""
    b = make_base(generated)
    assert b.build().code == 0
    for name in ("lock", "clock"):
        os.unlink(os.path.join(b.out("@build"), name))
    text = os.path.join(b.src, "text", sorted(os.listdir(os.path.join(b.src, "text")))[0])
    os.utime(text)
    before = b.cache_identities()
    r = b.build()
    assert r.code == 0 and converted_since(b, before) == [os.path.relpath(text, b.src)], r
    assert "no work to do" in b.build().out


def test_the_tool_is_run_from_where_it_is_staged(make_base: MakeBase, samples: str,
                                                 tmp_path: str) -> None:
    """A scrivel first on PATH (a venv's, say) is not the one that runs."""
    marker = os.path.join(str(tmp_path), "ran")
    write(os.path.join(str(tmp_path), "path/scrivel"), f"#!/bin/sh\ntouch {marker}\nexit 1\n"
          .encode())
    os.chmod(os.path.join(str(tmp_path), "path/scrivel"), 0o755)
    b = make_base(samples)
    env = dict(os.environ, PATH=os.path.join(str(tmp_path), "path") + ":" + os.environ["PATH"])
    r = subprocess.run(b.command("-k", "0"), capture_output=True, env=env)
    assert r.returncode == 1 and b"5 files converted, 1 failed" in r.stdout, r
    assert not os.path.exists(marker)


def test_an_interrupted_build_exits_2(make_base: MakeBase, generated: str) -> None:
    b = make_base(generated)
    process = subprocess.Popen(b.command("-j1"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    cache = b.out("@cache")
    while process.poll() is None and not any(fs for _, _, fs in os.walk(cache)):
        time.sleep(0.001)
    process.send_signal(signal.SIGINT)
    _, err = process.communicate(timeout=60)
    assert process.returncode == 2 and b"interrupted" in err, err
    assert b.build().code == 0
    assert b.trees() == reference(make_base, b)


def test_a_cut_record_of_the_sources_is_written_anew(make_base: MakeBase,
                                                     generated: str) -> None:
    b = make_base(generated)
    assert b.build().code == 0
    build = b.out("@build")
    [files] = [n for n in os.listdir(build) if n.startswith("files-")]
    write(os.path.join(build, files), read(os.path.join(build, files))[:-7])
    r = b.build()
    assert r.code == 0 and "damaged" in r.err, r
    r = b.build()
    assert "damaged" not in r.err and "no work to do" in r.out, r


def test_removal_never_follows_a_link(make_base: MakeBase, samples: str,
                                      tmp_path: str) -> None:
    b = make_base(samples)
    b.build("-k", "0")
    outside = os.path.join(str(tmp_path), "outside")
    os.makedirs(outside)
    write(os.path.join(outside, "brick.mat"), b"keep")
    materials = os.path.join(b.out("@cache"), "materials")
    shutil.rmtree(materials)
    os.symlink(outside, materials)
    os.unlink(os.path.join(b.src, "materials/brick.mat"))
    b.build("-k", "0")
    assert read(os.path.join(outside, "brick.mat")) == b"keep"
    assert not os.path.exists(os.path.join(b.out("@dep"), "materials/brick.mat"))


def test_a_base_directory_that_is_not_utf8_is_refused(make_base: MakeBase, samples: str) -> None:
    b = make_base(None)
    odd = os.path.join(os.fsencode(b.path), b"latin\xe9")
    os.makedirs(os.path.join(odd, b"bin/x"))
    shutil.copy2(b.tool, os.fsdecode(os.path.join(odd, b"bin/x/scrivel")))
    shutil.copytree(samples, os.fsdecode(os.path.join(odd, ROOT.encode())))
    r = subprocess.run([b.frontend.encode(), os.path.join(odd, b"bin/x/scrivel"), ROOT.encode()],
                       capture_output=True)
    assert r.returncode == 1 and b"not UTF-8" in r.stderr, r
    assert not os.path.exists(os.path.join(odd, b"rsrc"))


UNIT = "units/f001.zox"


def src(b: Base, rel: str) -> str:
    return os.path.join(b.src, rel)


def replace_keeping_times(b: Base) -> None:
    """A new file (new inode) with the same bytes and modification time."""
    path = src(b, UNIT)
    st = os.stat(path)
    shutil.copy2(path, path + ".new")
    os.rename(path + ".new", path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def other_bytes_same_size(b: Base) -> None:
    data = read(src(b, UNIT))
    write(src(b, UNIT), data + b" ")


def same_bytes_later(b: Base) -> None:
    st = os.stat(src(b, UNIT))
    os.utime(src(b, UNIT), ns=(st.st_atime_ns, st.st_mtime_ns + 10**9))


def new_tool(b: Base) -> None:
    os.unlink(b.tool)
    write(b.tool, read(b.real_tool) + b"\0")
    os.chmod(b.tool, 0o755)


# (what the user did, the change, the file the line names, what changed, formats)
EXPLAINED: list[tuple[str, Callable[[Base], None], str, str, tuple[str, ...]]] = [
    ("edited", other_bytes_same_size, UNIT, "contents or size", ()),
    ("touched", same_bytes_later, UNIT, "modification time", ()),
    ("mode changed", lambda b: os.chmod(src(b, UNIT), 0o600), UNIT, "status-change time", ()),
    ("replaced, times kept", replace_keeping_times, UNIT, "identity", ()),
    ("added", lambda b: write(src(b, "units/aaa.txt"), b"x"), "units/aaa.txt", "new", ()),
    ("deleted", lambda b: os.unlink(src(b, "units/f009.zox")), "units/f009.zox", "deleted", ()),
    ("output deleted", lambda b: os.unlink(os.path.join(b.out("@cache"), UNIT)), UNIT,
     "an output missing", ()),
    ("new tool", new_tool, "", "the tool changed", ()),
    ("format table changed", lambda b: None, "", "the settings changed", ("zox=none",)),
    ("record deleted", lambda b: os.unlink(os.path.join(b.out("@build"), "state")), "",
     "no usable record", ()),
]


def explain(b: Base, *options: str, formats: tuple[str, ...]) -> Result:
    command = b.command(*options, formats=formats)
    return Result(subprocess.run([command[0], "--explain", *command[1:]], capture_output=True))


@pytest.mark.parametrize("what,change,source,reason,formats", EXPLAINED,
                         ids=[e[0] for e in EXPLAINED])
def test_explain_names_the_first_source_and_what_changed(
        make_base: MakeBase, generated: str, what: str, change: Callable[[Base], None],
        source: str, reason: str, formats: tuple[str, ...]) -> None:
    b = make_base(generated)
    assert b.build().code == 0
    change(b)
    lines = []
    for dry in (True, False):
        r = explain(b, *(("-n",) if dry else ()), formats=formats)
        explained = [line for line in r.out.splitlines() if line.startswith("scrivel-build: "
                                                                            "explain: ")]
        lines.append(explained)
        assert explained and all(line.endswith(f": {reason}") for line in explained), r
        if source:
            assert f"scrivel-build: explain: {source}: {reason}" in explained, r
        if dry:
            # A line for each source converted or removed.
            plan = r.out.split("would convert ", 1)[1].split("\n", 1)[0]
            files = int(plan.split(" ", 1)[0])
            removed = int(plan.split("remove the outputs of ")[1].split(" ")[0]) \
                if "remove" in plan else 0
            assert len(explained) == files + removed, r
    assert lines[0] == lines[1]
    r = explain(b, formats=formats)
    assert "explain:" not in r.out, r


def test_explain_goes_before_the_tool_options(frontend: str) -> None:
    r = subprocess.run([frontend, "--help"], capture_output=True, text=True)
    assert "--explain" in r.stdout


HIDDEN = [".git/objects/ab/cdef", ".git/config", "units/.infantry.zox.swp", "units/@dep/x.zox",
          "@cache/units/infantry.zox", "materials/.hidden/deep/glass.mat"]


def test_hidden_names_are_not_content(make_base: MakeBase, samples: str) -> None:
    clean = reference(make_base, make_base(samples))
    b = make_base(samples)
    for rel in HIDDEN:
        write(src(b, rel), b"\xff not even text")
    os.symlink("user@host.4242:1700000000", src(b, "units/.#infantry.zox"))  # Emacs' lock
    r = b.build("-k", "0")
    assert r.code == 1 and "5 files converted, 1 failed" in r.out, r
    assert b.trees() == clean


def test_outputs_of_files_that_now_count_as_hidden_are_removed(make_base: MakeBase,
                                                               samples: str) -> None:
    """As a build that converted .git left them: without a record, the build
    walks the output trees and removes what no source made."""
    clean = reference(make_base, make_base(samples))
    b = make_base(samples)
    b.build("-k", "0")
    for tree in ("@cache", "@dep"):
        write(os.path.join(b.out(tree), ".git/config"), b"old output")
    write(src(b, ".git/config"), b"[core]\n")
    os.unlink(os.path.join(b.out("@build"), "state"))
    r = b.build("-k", "0")
    assert "1 source's outputs removed" in r.out, r
    assert b.trees() == clean
