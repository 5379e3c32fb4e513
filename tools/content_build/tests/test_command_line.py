"""The mistakes a new user makes on scrivel-build's command line: each gets
one line that says what to do, exit status 2, and nothing is written."""

import os
import shutil
import subprocess

import pytest

USAGE = "usage: scrivel-build [options] DIR, or scrivel-build [options] TOOL ROOT"
HELP = "; see scrivel-build --help"

# (case, arguments, the one line on the standard error)
MISTAKES: list[tuple[str, list[str], str]] = [
    ("nothing given", [], f"no content folder given; {USAGE}"),
    ("a misspelled folder", ["contnet"], f"contnet: no such folder; {USAGE}"),
    ("a file where the folder belongs", ["notes.txt"],
     f"notes.txt: a file, where the content folder belongs; {USAGE}"),
    ("an unknown option after the folder", ["content", "-x"], f"unknown option '-x'{HELP}"),
    ("an unknown long option", ["--colour", "content"], f"unknown option '--colour'{HELP}"),
    ("Ninja's -C", ["content", "-C", "/tmp"], f"unknown option '-C'{HELP}"),
    ("Ninja's -f", ["-f", "build.ninja", "content"], f"unknown option '-f'{HELP}"),
    ("-j without a number", ["content", "-j"], f"-j needs a number{HELP}"),
    ("-j with a word", ["content", "-j", "all"], f"-j all: expected a number{HELP}"),
    ("-k with a word", ["-kall", "content"], f"-k all: expected a number{HELP}"),
    ("--out at the end", ["content", "--out"], f"--out needs a value{HELP}"),
    ("a kind that does not exist", ["content", "--format", "txt=json"],
     f"--format txt=json: expected EXT=zox, EXT=mat or EXT=none{HELP}"),
    ("a format without a kind", ["--format=txt", "content"],
     f"--format txt: expected EXT=zox, EXT=mat or EXT=none{HELP}"),
    ("a second folder", ["content", "other"],
     f"other: after a content folder come options only; {USAGE}"),
    ("three operands", ["a", "b", "c"], f"c: one content folder, or a tool and a root; {USAGE}"),
    ("--watch with -n", ["content", "--watch", "-n"],
     "--watch converts; it cannot be combined with -n"),
    ("--out with a tool and a root", ["--out", "out", "bin/x/scrivel", "content"],
     f"--out go with a content folder, not with TOOL ROOT; {USAGE}"),
]


@pytest.fixture
def home(tmp_path: "os.PathLike[str]", samples: str, tool: str) -> str:
    """A user's folder: a content folder, a file, another folder and a staged tool."""
    path = str(tmp_path)
    shutil.copytree(samples, os.path.join(path, "content"))
    shutil.copytree(samples, os.path.join(path, "other"))
    with open(os.path.join(path, "notes.txt"), "w") as f:
        f.write("notes\n")
    os.makedirs(os.path.join(path, "bin/x"))
    shutil.copy2(tool, os.path.join(path, "bin/x/scrivel"))
    return path


def listing(folder: str) -> list[str]:
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, dirs, files in os.walk(folder) for n in dirs + files)


@pytest.mark.parametrize("args,said", [m[1:] for m in MISTAKES], ids=[m[0] for m in MISTAKES])
def test_a_usage_mistake_is_one_line_and_exit_2(home: str, frontend: str, args: list[str],
                                                said: str) -> None:
    before = listing(home)
    r = subprocess.run([frontend, *args], cwd=home, capture_output=True, text=True, timeout=60)
    assert (r.returncode, r.stdout, r.stderr) == (2, "", f"scrivel-build: {said}\n")
    assert listing(home) == before


@pytest.mark.parametrize("args", [["content", "--help"], ["bin/x/scrivel", "content", "--help"],
                                  ["--help", "-x"]], ids=["DIR", "TOOL ROOT", "before a mistake"])
def test_help_works_on_every_form(home: str, frontend: str, args: list[str]) -> None:
    before = listing(home)
    r = subprocess.run([frontend, *args], cwd=home, capture_output=True, text=True, timeout=60)
    assert r.returncode == 0 and r.stdout.startswith("usage: scrivel-build") and not r.stderr, r
    assert listing(home) == before


def test_options_may_come_anywhere(home: str, frontend: str) -> None:
    r = subprocess.run([frontend, "-k", "0", "content", "--format", "txt=none", "-j1", "--explain"],
                       cwd=home, capture_output=True, text=True, timeout=120)
    assert r.returncode == 1 and "5 files converted, 1 failed" in r.stdout, r
    assert "scrivel-build: explain: notes.txt: no usable record" in r.stdout, r


def test_messages_name_the_source_as_the_user_reached_it(home: str, frontend: str) -> None:
    r = subprocess.run([frontend, "content"], cwd=home, capture_output=True, text=True,
                       timeout=120)
    assert r.returncode == 1, r
    # The summary's line once, relative to the working folder; the staging
    # folder only in the line that says where the outputs land.
    assert "\ncontent/units/broken.zox:6: *** ERROR *** : [content] units/broken.zox(6): " \
        in r.stdout, r
    assert r.stdout.count("broken.zox:6:") == 1, r
    assert [line for line in r.stdout.splitlines() if ".scrivel" in line] == [
        f"scrivel-build: outputs of {home}/content land in {home}/.scrivel/content/rsrc/content"
        "/@cache and @dep"], r


def test_a_linked_root_is_named_where_it_leads(home: str, frontend: str) -> None:
    """As the CMake function lays it out: B/ROOT links to the source folder."""
    os.symlink(os.path.join(home, "content"), os.path.join(home, "linked"))
    r = subprocess.run([frontend, "bin/x/scrivel", "linked"], cwd=home, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == 1, r
    assert f"\n{home}/content/units/broken.zox:6: " in r.stdout, r


def test_one_bad_file_stops_nothing_and_k_stops_when_asked(home: str, frontend: str) -> None:
    # notes.txt checked as a material fails in the first run (materials come
    # first); -k 1 then starts no other run and says how many it left.
    args = ["content", "--format", "txt=mat", "-j1"]
    r = subprocess.run([frontend, *args, "-k", "1"], cwd=home, capture_output=True, text=True,
                       timeout=120)
    assert r.returncode == 1, r
    assert ("scrivel-build: 2 files converted, 1 failed, 0 sources' outputs removed, "
            "3 not attempted\n") in r.stdout, r
    r = subprocess.run([frontend, *args], cwd=home, capture_output=True, text=True, timeout=120)
    assert r.returncode == 1, r
    assert "scrivel-build: 2 files converted, 2 failed, 0 sources' outputs removed\n" in r.stdout
