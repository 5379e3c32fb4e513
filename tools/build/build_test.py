#!/usr/bin/env python3
"""scrivel-build with real Ninja, the real tool (a staged copy) and real files.

    build_test.py --tool BUILT_SCRIVEL --samples SAMPLE_ROOT [unittest options]
"""

import argparse
import os
import random
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
BUILD = os.path.join(HERE, "scrivel-build")
TOOL = SAMPLES = None
ROOT = "content"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_content(root, samples):
    """A few hundred files in nested folders: valid units and materials taken
    from the samples, and CRLF text. Seeded, so every run builds the same."""
    rng = random.Random(17)
    templates = {
        "zox": [read(os.path.join(samples, p)) for p in ("units/infantry.zox", "units/props/crate.zox")],
        "mat": [read(os.path.join(samples, p)) for p in ("materials/brick.mat", "materials/glass.mat")],
    }
    folders = ["", "units", "units/props", "units/props/small", "materials", "maps/harbour",
               "maps/harbour/night", "text"]
    for i in range(360):
        folder = folders[i % len(folders)]
        ext = ("zox", "mat", "txt")[rng.randrange(3)]
        if ext == "txt":
            data = bytes(rng.choice(b"abcdefgh \r\n") for _ in range(rng.randrange(1, 600)))
        else:
            data = rng.choice(templates[ext])
        write(os.path.join(root, folder, f"f{i:03}.{ext}"), data)
    # More files than one run takes.
    for i in range(250):
        write(os.path.join(root, "big", f"b{i:03}.txt"), b"%d\r\n" % i)
    os.makedirs(os.path.join(root, "empty"), exist_ok=True)


class Base:
    """A temporary base directory B with the tool staged at B/bin/x/scrivel."""

    def __init__(self, content):
        self.path = tempfile.mkdtemp(prefix="scrivel-build-test-")
        self.tool = os.path.join(self.path, "bin/x/scrivel")
        os.makedirs(os.path.dirname(self.tool))
        shutil.copy2(TOOL, self.tool)
        if content is not None:
            shutil.copytree(content, self.src, symlinks=True)

    @property
    def src(self):
        return os.path.join(self.path, ROOT)

    def out(self, tree):
        return os.path.join(self.path, "rsrc", ROOT, tree)

    def remove(self):
        for folder, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o700)
        shutil.rmtree(self.path)

    def build(self, *options, formats=()):
        args = [sys.executable, BUILD]
        for f in formats:
            args += ["--format", f]
        result = subprocess.run(args + [self.tool, ROOT, *options], capture_output=True)
        return result.returncode, result.stdout.decode("utf-8", "replace"), \
            result.stderr.decode("utf-8", "replace")

    def direct(self, formats=None):
        """The tool run directly on every source, the reference for a build."""
        kinds = {"zox": "zox", "mat": "mat", **(formats or {})}
        groups = {}
        for rel in sources(self.src):
            name = rel.rpartition("/")[2]
            ext = name[name.rfind(".") + 1:] if name.rfind(".") > 0 else ""
            groups.setdefault(kinds.get(ext, "none"), []).append(rel)
        for kind, files in groups.items():
            option = [] if kind == "none" else ["-format", kind]
            subprocess.run([self.tool, "-root", ROOT, *option, *files], capture_output=True)

    def trees(self):
        """Every file (with its bytes) and every folder of the output trees."""
        found = {}
        for tree in ("@cache", "@dep"):
            top = self.out(tree)
            for folder, dirs, files in os.walk(top):
                rel = os.path.relpath(folder, top)
                found[f"{tree}/{rel}/"] = None
                for f in files:
                    found[f"{tree}/{rel}/{f}"] = read(os.path.join(folder, f))
        return found


def sources(src):
    out = []
    for folder, _, files in os.walk(src):
        rel = os.path.relpath(folder, src)
        out += [f if rel == "." else f"{rel}/{f}" for f in files]
    return sorted(out)


def converted(stdout):
    """The file arguments of every tool run that Ninja printed with -v."""
    runs = []
    for line in stdout.splitlines():
        m = re.match(r"\[\d+/\d+\] (.*)", line)
        if m and "-root" in m.group(1):
            words = shlex.split(m.group(1))
            runs.append([w for w in words[words.index("-root") + 2:] if w not in
                         ("-format", "zox", "mat")])
    return runs


def wait_for_clock(base, newest):
    """Waits until the file system's clock is past `newest`, so that a file
    written now is newer than every output; bounded by the clock's tick."""
    probe = os.path.join(base.path, "clock")
    while True:
        write(probe, b"")
        if os.stat(probe).st_mtime_ns > newest:
            return


def newest_output(base):
    return max(os.stat(os.path.join(d, f)).st_mtime_ns
               for t in ("@cache", "@dep") for d, _, fs in os.walk(base.out(t)) for f in fs)


class Fixture(unittest.TestCase):
    content = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="scrivel-build-content-")
        cls.content = os.path.join(cls.scratch, "content")
        make_content(cls.content, SAMPLES)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def base(self, content=None):
        b = Base(self.content if content is None else content)
        self.addCleanup(b.remove)
        return b

    def reference(self, base, *tables):
        """The trees that running the tool directly on base's sources makes,
        once per format table (default: one run with the default table)."""
        ref = self.base(base.src)
        for formats in tables or [None]:
            ref.direct(formats)
        return ref.trees()


class FullBuild(Fixture):
    def test_full_build_equals_the_tool_run_on_each_file(self):
        for name, content, failing in (("generated", None, False), ("samples", SAMPLES, True)):
            with self.subTest(name):
                b = self.base(content)
                code, out, err = b.build("-k", "0", "-v")
                self.assertEqual(code != 0, failing, out + err)
                self.assertLessEqual(max(len(run) for run in converted(out)), 100)
                self.assertEqual(b.trees(), self.reference(b))
                self.assertNotIn(os.path.join(b.path, "rsrc", ROOT, "@build"), out)
                code, out, _ = b.build("-k", "0")
                if not failing:
                    self.assertEqual(code, 0)
                    self.assertIn("no work to do", out)

    def test_broken_unit_fails_with_the_parser_message(self):
        b = self.base(SAMPLES)
        code, out, err = b.build("-j1")
        self.assertNotEqual(code, 0)
        self.assertIn("[content] units/broken.zox(6): syntax error", out)
        self.assertIn("units/broken.zox: Failed to parse resource data successfully.", out)
        # -k 0 goes on with everything else; the failed edge runs again next time.
        code, out, _ = b.build("-k", "0", "-v")
        self.assertNotEqual(code, 0)
        self.assertEqual(b.trees(), self.reference(b))
        code, out, _ = b.build("-v")
        self.assertEqual(converted(out), [["units/broken.zox", "units/infantry.zox"]])

    def test_format_table_can_be_overridden(self):
        b = self.base(SAMPLES)
        code, out, err = b.build("-k", "0", formats=["zox=none", ".txt=mat"])
        self.assertNotEqual(code, 0)          # notes.txt is no material
        self.assertIn("notes.txt", out)
        self.assertTrue(os.path.exists(os.path.join(b.out("@cache"), "units/broken.zox")))
        self.assertEqual(b.trees(), self.reference(b, {"zox": "none", "txt": "mat"}))
        # Back to the default table: the runs whose format changed run again,
        # and broken.zox keeps its old output as the tool keeps it when run directly.
        code, out, _ = b.build("-k", "0", "-v")
        self.assertEqual(sorted(f for run in converted(out) for f in run),
                         ["notes.txt", "units/broken.zox", "units/infantry.zox",
                          "units/props/crate.zox"])
        self.assertEqual(b.trees(), self.reference(b, {"zox": "none", "txt": "mat"}, {}))


class Incremental(Fixture):
    """Each change does the least work and leaves the trees exactly as a
    fresh build of the changed root would."""

    def change(self, base, what):
        src = base.src
        if what == "touch":
            wait_for_clock(base, newest_output(base))
            with open(os.path.join(src, "units/f001.zox"), "ab"):
                pass
            os.utime(os.path.join(src, "units/f001.zox"))
            return "units"
        if what == "add":
            write(os.path.join(src, "maps/harbour/new.txt"), b"new\r\n")
            return "maps/harbour"
        if what == "add to a big folder":
            write(os.path.join(src, "big/b100a.txt"), b"new\r\n")
            return "big"
        if what == "add to empty folder":
            write(os.path.join(src, "empty/first.txt"), b"first\r\n")
            return "empty"
        if what == "delete":
            os.unlink(os.path.join(src, sources_in(src, "text")[0]))
            return "text"
        if what == "delete a folder":
            shutil.rmtree(os.path.join(src, "units/props/small"))
            return None
        if what == "rename a folder":
            os.rename(os.path.join(src, "maps/harbour"), os.path.join(src, "maps/port"))
            return "maps/port/"
        if what == "file becomes a folder":
            path = os.path.join(src, sources_in(src, "text")[0])
            os.unlink(path)
            write(os.path.join(path, "inside.txt"), b"inside\r\n")
            return "text/"
        if what == "new tool":
            wait_for_clock(base, newest_output(base))
            shutil.copy(TOOL, base.tool)
            return "*"
        raise AssertionError(what)

    def test_changes(self):
        for what in ("touch", "add", "add to a big folder", "add to empty folder", "delete", "delete a folder",
                     "rename a folder", "file becomes a folder", "new tool"):
            with self.subTest(what):
                b = self.base()
                self.assertEqual(b.build()[0], 0)
                folder = self.change(b, what)
                code, out, err = b.build("-v")
                self.assertEqual(code, 0, out + err)
                runs = converted(out)
                files = [f for run in runs for f in run]
                if what == "touch":
                    self.assertEqual(len(runs), 1)
                    self.assertIn("units/f001.zox", runs[0])
                if folder == "*":
                    self.assertEqual(sorted(files), sources(b.src))
                elif folder is None:
                    self.assertEqual(runs, [])
                else:
                    # A trailing "/" allows the folder's subfolders too.
                    for f in files:
                        self.assertTrue(f.startswith(folder) if folder.endswith("/")
                                        else f.rpartition("/")[0] == folder, out)
                if what == "rename a folder":
                    self.assertEqual(sorted(files), [f for f in sources(b.src)
                                                     if f.startswith(folder)])
                if what.startswith("add"):
                    self.assertLessEqual(len(runs), 2)
                if what == "add to a big folder":   # not the whole folder again
                    self.assertLess(len(files), len(sources_in(b.src, "big")) / 2)
                self.assertEqual(b.trees(), self.reference(b))
                code, out, _ = b.build()
                self.assertIn("no work to do", out)


def sources_in(src, folder):
    return [f for f in sources(src) if f.rpartition("/")[0] == folder]


class Interrupted(Fixture):
    def test_a_killed_build_finishes_on_the_next(self):
        for how in ("SIGKILL to the whole build", "SIGINT to Ninja"):
            with self.subTest(how):
                b = self.base()
                cache = b.out("@cache")
                process = subprocess.Popen([sys.executable, BUILD, b.tool, ROOT, "-j1"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           start_new_session=True)
                # Any point after the first output is a fair place to stop.
                while process.poll() is None and not any(
                        fs for _, _, fs in os.walk(cache)):
                    time.sleep(0.001)
                if how.startswith("SIGKILL"):
                    os.killpg(process.pid, signal.SIGKILL)
                else:
                    os.kill(process.pid, signal.SIGINT)
                process.wait()
                self.assertNotEqual(process.returncode, 0, "the build ended before the kill")
                self.assertEqual(b.build()[0], 0)
                trees = b.trees()
                self.assertEqual(trees, self.reference(b))
                self.assertFalse([p for p in trees if p.endswith(".atomic")])


class TwoBuildsAtOnce(Fixture):
    def test_the_second_waits_for_the_first(self):
        b = self.base()
        builds = [subprocess.Popen([sys.executable, BUILD, b.tool, ROOT, "-j2"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                  for _ in range(2)]
        results = [(p.returncode, out.decode(), err.decode())
                   for p in builds for out, err in [p.communicate()]]
        for code, out, err in results:
            self.assertEqual(code, 0, out + err)
        # One did the work; the other found nothing left to do.
        self.assertEqual(sorted("no work to do" in out for _, out, _ in results), [False, True])
        self.assertTrue(any("waiting for another build" in err for _, _, err in results))
        self.assertEqual(b.trees(), self.reference(b))


class BadInput(Fixture):
    def test_odd_names_are_built_or_refused_clearly(self):
        # (file name, refusal message or None when it must be built)
        cases = [
            ("with space.txt", None),
            ("dollar$sign.txt", None),
            ("co:lon.txt", None),
            ("pi|pe.txt", None),
            ("quo'te \"d\".txt", None),
            ("tab\tname.txt", "Ninja's log cannot hold a tab"),
            ("$$ :|.mat", None),
            ("line\nbreak.txt", "Ninja cannot express a line break"),
            ("carriage\rreturn.txt", "Ninja cannot express a line break"),
            (b"latin\xe9.txt", "not UTF-8"),
            ("n" * 250 + ".txt", "longer than the tool's 255 bytes"),
        ]
        for name, refusal in cases:
            with self.subTest(repr(name)):
                b = self.base(SAMPLES)
                path = os.path.join(os.fsencode(b.src), b"units",
                                    name if isinstance(name, bytes) else name.encode())
                write(path, b"x\r\n" if not str(name).endswith(".mat") else
                      read(os.path.join(SAMPLES, "materials/glass.mat")))
                code, out, err = b.build("-k", "0", formats=["zox=none"])
                if refusal is None:
                    self.assertEqual(code, 0, out + err)
                    self.assertEqual(b.trees(), self.reference(b, {"zox": "none"}))
                    self.assertIn("no work to do", b.build(formats=["zox=none"])[1])
                else:
                    self.assertEqual(code, 1)
                    self.assertIn(refusal, err)
                    self.assertIn("nothing was built", err)
                    self.assertEqual([p for p, v in b.trees().items() if v is not None], [])

    def test_odd_entries_are_refused(self):
        cases = [
            ("-leading at the top", lambda s: write(os.path.join(s, "-x.txt"), b"x"),
             "as an option"),
            ("dangling link", lambda s: os.symlink("nowhere", os.path.join(s, "gone.txt")),
             "dangling symbolic link"),
            ("fifo", lambda s: os.mkfifo(os.path.join(s, "pipe.txt")), "not a regular file"),
        ]
        if os.geteuid() != 0:       # root reads every folder
            cases.append(("unreadable folder", lambda s: os.chmod(os.path.join(s, "units"), 0),
                          "cannot read the folder"))
        for name, make, message in cases:
            with self.subTest(name):
                b = self.base(SAMPLES)
                make(b.src)
                code, out, err = b.build()
                self.assertEqual(code, 1)
                self.assertIn(message, err)

    def test_a_problem_found_later_stops_the_build_until_fixed(self):
        b = self.base(SAMPLES)
        b.build("-k", "0")
        os.symlink("nowhere", os.path.join(b.src, "units/gone.zox"))
        before = b.trees()
        code, out, err = b.build("-k", "0")
        self.assertNotEqual(code, 0)
        self.assertIn("dangling symbolic link", out + err)
        self.assertEqual(b.trees(), before)
        os.unlink(os.path.join(b.src, "units/gone.zox"))
        code, out, err = b.build("-k", "0", "-v")
        self.assertEqual(b.trees(), self.reference(b))

    def test_bad_command_lines(self):
        b = self.base(SAMPLES)
        os.makedirs(os.path.join(b.path, "rsrc/inner"))
        elsewhere = os.path.join(b.path, "scrivel")
        shutil.copy2(TOOL, elsewhere)
        cases = [
            ([], 2, "usage"),
            ([b.tool], 2, "usage"),
            ([elsewhere, ROOT], 1, "staged as <base>/bin/<name>/scrivel"),
            ([os.path.join(b.path, "bin/x/none"), ROOT], 1, "not an executable file"),
            ([b.tool, "missing"], 1, "not a folder"),
            ([b.tool, "/abs"], 1, "relative to the base directory"),
            ([b.tool, "content/../content"], 1, "plain folder names"),
            ([b.tool, "-root"], 1, "would not read it as the value of -root"),
            ([b.tool, "rsrc"], 1, "overlap"),
            ([b.tool, ROOT, "-C", "/tmp"], 2, "-C and -f"),
            (["--format", "txt=json", b.tool, ROOT], 1, "--format txt=json"),
        ]
        for args, code, message in cases:
            with self.subTest(args):
                result = subprocess.run([sys.executable, BUILD, *args], capture_output=True,
                                        text=True)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)
        self.assertEqual(b.trees(), {})

    def test_dry_run_changes_nothing(self):
        b = self.base(SAMPLES)
        code, out, _ = b.build("-n")
        self.assertEqual((code, b.trees()), (0, {}))
        b.build("-k", "0")
        os.unlink(os.path.join(b.src, "notes.txt"))
        before = b.trees()
        b.build("-nv")
        self.assertEqual(b.trees(), before)


class CMakeFunction(Fixture):
    def test_target_converts_the_root(self):
        b = self.base(SAMPLES)
        project = os.path.join(b.path, "project")
        write(os.path.join(project, "CMakeLists.txt"), f"""
cmake_minimum_required(VERSION 3.25)
project(game NONE)
include({os.path.join(HERE, "scrivel_content.cmake")})
scrivel_add_content(game_content ALL TOOL {b.tool} ROOT {ROOT} FORMAT zox=none
                    NINJA_OPTIONS -k 0)
""".encode())
        build = os.path.join(project, "build")
        run = lambda *a: subprocess.run(a, capture_output=True, text=True)
        r = run("cmake", "-S", project, "-B", build, "-G", "Ninja")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = run("cmake", "--build", build)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(b.trees(), self.reference(b, {"zox": "none"}))
        r = run("cmake", "--build", build)
        self.assertIn("no work to do", r.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True)
    known, rest = parser.parse_known_args()
    TOOL, SAMPLES = os.path.realpath(known.tool), os.path.realpath(known.samples)
    unittest.main(argv=[sys.argv[0], *rest])
