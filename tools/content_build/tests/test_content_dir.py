"""scrivel-build DIR: a content folder anywhere, converted by the scrivel
beside the front end (or --tool), staged in a build folder of its own."""

import os
import shutil
import subprocess
from typing import Optional

import pytest

from conftest import MakeBase
from helpers import Result, read, write

SUMMARY_NOTHING = "scrivel-build: 0 files converted, 0 failed, "


def run(frontend: str, *args: str, cwd: str, prefix: tuple[str, ...] = ()) -> Result:
    return Result(subprocess.run([*prefix, frontend, *args], cwd=cwd, capture_output=True,
                                 timeout=120))


def trees(resources: str) -> dict[str, Optional[bytes]]:
    """Every folder and file (with its bytes) of the two output trees."""
    found: dict[str, Optional[bytes]] = {}
    for tree in ("@cache", "@dep"):
        top = os.path.join(resources, tree)
        for folder, _, files in os.walk(top):
            rel = os.path.relpath(folder, top)
            found[f"{tree}/{rel}/"] = None
            for f in files:
                found[f"{tree}/{rel}/{f}"] = read(os.path.join(folder, f))
    return found


def listing(folder: str) -> list[str]:
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, dirs, files in os.walk(folder) for n in dirs + files)


@pytest.fixture
def home(tmp_path: "os.PathLike[str]", generated: str) -> str:
    """A user's folder holding a content folder named `content`, outside any
    base directory."""
    path = os.path.join(str(tmp_path), "my game")
    shutil.copytree(generated, os.path.join(path, "content"))
    return path


# (how the folder is named, working folder below home, extra arguments, the
# build folder relative to home)
FORMS = [
    ("relative", ".", ["content"], ".scrivel/content"),
    ("absolute", "/", ["{home}/content"], ".scrivel/content"),
    ("the working folder", "content", ["."], ".scrivel/content"),
    ("trailing slash, from below", "content/units", ["../"], ".scrivel/content"),
    ("--out", ".", ["--out", "out", "content"], "out"),
    ("--out=, Ninja options after", ".", ["--out=out", "content", "-k", "0", "-j2"], "out"),
]


@pytest.mark.parametrize("cwd,args,out", [f[1:] for f in FORMS], ids=[f[0] for f in FORMS])
def test_converts_a_folder_anywhere_and_then_nothing(
        cwd: str, args: list[str], out: str, home: str, frontend: str,
        make_base: MakeBase) -> None:
    before = listing(os.path.join(home, "content"))
    args = [a.format(home=home) for a in args]
    first = run(frontend, *args, cwd=os.path.join(home, cwd))
    assert first.code == 0, first
    base = os.path.join(home, out)
    resources = os.path.join(base, "rsrc/content")
    assert f"land in {resources}/@cache and @dep" in first.out, first
    reference = make_base(os.path.join(home, "content"))
    reference.direct()
    assert trees(resources) == reference.trees()
    # The sources are read through a link and never written beside.
    assert os.path.realpath(os.path.join(base, "content")) == os.path.join(home, "content")
    assert listing(os.path.join(home, "content")) == before
    assert sorted(os.listdir(home)) == sorted(["content", out.split("/")[0]])

    tool = os.stat(os.path.join(base, "bin/x/scrivel"))
    again = run(frontend, *args, cwd=os.path.join(home, cwd))
    assert again.code == 0 and SUMMARY_NOTHING in again.out, again
    # The tool is not staged again: a new copy would make everything convert.
    assert os.stat(os.path.join(base, "bin/x/scrivel")).st_ino == tool.st_ino


def test_a_changed_tool_is_staged_again_and_converts_everything(
        home: str, frontend: str, tool: str, tmp_path: "os.PathLike[str]") -> None:
    other = os.path.join(str(tmp_path), "other", "scrivel")
    os.makedirs(os.path.dirname(other))
    shutil.copy(tool, other)
    assert run(frontend, "--tool", other, "content", cwd=home).code == 0
    with open(other, "ab") as f:
        f.write(b"\0")
    again = run(frontend, "--tool", other, "content", cwd=home)
    assert again.code == 0, again
    assert read(os.path.join(home, ".scrivel/content/bin/x/scrivel")) == read(other)
    assert SUMMARY_NOTHING not in again.out and " 0 files converted" not in again.out, again


def test_a_folder_already_below_the_build_folder_is_taken_as_it_is(
        home: str, frontend: str) -> None:
    # The engine's own layout: the build folder is the game folder itself.
    result = run(frontend, "--out", ".", "content", cwd=home)
    assert result.code == 0, result
    assert not os.path.islink(os.path.join(home, "content"))
    assert os.path.isdir(os.path.join(home, "rsrc/content/@cache/units"))
    assert os.access(os.path.join(home, "bin/x/scrivel"), os.X_OK)


def test_a_build_folder_shared_by_two_folders_of_one_name_follows_the_last(
        home: str, frontend: str, tmp_path: "os.PathLike[str]") -> None:
    second = os.path.join(str(tmp_path), "elsewhere", "content")
    write(os.path.join(second, "only.txt"), b"only\r\n")
    out = os.path.join(str(tmp_path), "out")
    assert run(frontend, "--out", out, "content", cwd=home).code == 0
    result = run(frontend, "--out", out, second, cwd=home)
    assert result.code == 0, result
    assert listing(os.path.join(out, "rsrc/content/@cache")) == ["only.txt"]
    assert read(os.path.join(out, "rsrc/content/@cache/only.txt")) == b"only\n"


# (case, what is in the user's folder beyond `content`, arguments, the message)
REFUSED = [
    ("a folder named bin", ["bin/a.txt"], ["bin"],
     "bin: a root named 'bin' would mix with the tool's own folders"),
    ("the build folder inside the content folder", [], ["--out", "content/out", "content"],
     "the build folder cannot lie inside the content folder"),
    ("a folder in the way of the link", ["out/content/a.txt"], ["--out", "out", "content"],
     "in the way of the link to"),
    ("a second folder", ["other/a.txt"], ["content", "other"],
     "other: after a content folder come options only"),
    ("--out with a tool and a root", [], ["--out", "out", "{tool}", "content"],
     "--out go with a content folder"),
    ("a tool that is no program", ["notes/a.txt"], ["--tool", "notes/a.txt", "content"],
     "notes/a.txt: not an executable file"),
]


@pytest.mark.parametrize("files,args,message", [r[1:] for r in REFUSED],
                         ids=[r[0] for r in REFUSED])
def test_refused_before_anything_is_written(files: list[str], args: list[str], message: str,
                                            home: str, frontend: str, tool: str) -> None:
    for name in files:
        write(os.path.join(home, name), b"x\n")
    before = listing(home)
    result = run(frontend, *[a.format(tool=tool) for a in args], cwd=home)
    assert result.code in (1, 2) and message in result.err, result
    assert listing(home) == before


def test_a_tool_and_root_that_do_not_fit_say_the_command_that_works(
        home: str, frontend: str, tool: str) -> None:
    # As installed in /usr/bin: the base directory holds no `content`.
    staged = os.path.join(home, "usr/bin/scrivel")
    os.makedirs(os.path.dirname(staged))
    shutil.copy(tool, staged)
    base = os.path.join(home, "usr")
    cases = [
        ("content", f"root 'content' is not a folder in {base}, the base directory of "
                    f"usr/bin/scrivel (the tool works on the folder above the last /bin/ of its "
                    f"path); to convert {home}/content with it, run: scrivel-build --tool "
                    f"usr/bin/scrivel content -k 0\n"),
        (f"{home}/content", f"to convert {home}/content with it, run: scrivel-build --tool "
                            f"usr/bin/scrivel '{home}/content' -k 0\n"),
        ("nowhere", "; to convert a folder of your own, run: scrivel-build DIR\n"),
    ]
    for root, said in cases:
        result = run(frontend, "usr/bin/scrivel", root, "-k", "0", cwd=home)
        assert result.code == 1 and result.err.endswith(said), result
        assert not os.path.exists(os.path.join(base, "rsrc"))
    # The command it names works.
    works = run(frontend, "--tool", "usr/bin/scrivel", "content", "-k", "0", cwd=home)
    assert works.code == 0, works
    # With the tool beside the front end, the command needs no --tool.
    beside = os.path.join(os.path.dirname(frontend), "scrivel")
    result = run(frontend, beside, "content", cwd=home)
    assert result.err.endswith("run: scrivel-build content\n"), result
