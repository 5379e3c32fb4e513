"""README's commands, as a newcomer types them: the install from a checkout,
the one-command conversion of a folder of one's own with the installed
package, and the demo. (`bash scripts/test` is what CI runs; README's CMake
example is built by test_cmake_function.py.)"""

import os
import re
import shutil
import signal
import subprocess
import time

import pytest

from conftest import SOURCE

UNIT = b"ZoxNunit\r\n{\r\n  vehicle : units.vehicles.cart\r\n  {\r\n    seats: 2\r\n  }\r\n}\r\n"


def block(marker: str) -> list[str]:
    """The commands of README's shell block after `<!-- marker -->`, comments cut."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    found = re.search(rf"<!-- {marker} -->\n```sh\n(.*?)```\n", text, re.S)
    assert found, f"README has no marked block '{marker}'"
    return [line.split("#")[0].strip() for line in found.group(1).splitlines()
            if line.split("#")[0].strip()]


def the_checkout_build(build_dir: str) -> None:
    if build_dir != os.path.join(SOURCE, "build", "release"):
        pytest.skip("README's commands build build/release of the checkout")


def test_install_commands_as_written(build_dir: str,
                                     tmp_path_factory: pytest.TempPathFactory) -> None:
    the_checkout_build(build_dir)
    commands = block("install commands")
    install = "sudo apt install ./"
    assert commands[-1].startswith(install), commands
    for command in commands[:-1]:
        run = subprocess.run(["bash", "-ec", command], cwd=SOURCE, capture_output=True,
                             text=True, timeout=900)
        assert run.returncode == 0, run
    # Installing would change this machine: the package is unpacked instead.
    root = str(tmp_path_factory.mktemp("installed"))
    subprocess.run(["dpkg", "-x", os.path.join(SOURCE, commands[-1][len(install):]), root],
                   check=True)
    assert os.access(os.path.join(root, "usr/bin/scrivel-build"), os.X_OK)


def test_a_folder_of_ones_own_in_one_command(
        deb: str, samples: str, no_python_on_path: str,
        tmp_path_factory: pytest.TempPathFactory) -> None:
    installed = str(tmp_path_factory.mktemp("installed"))
    subprocess.run(["dpkg", "-x", deb, installed], check=True)
    home = str(tmp_path_factory.mktemp("home"))
    game = os.path.join(home, "my-game")
    shutil.copytree(samples, os.path.join(game, "content"),
                    ignore=shutil.ignore_patterns("broken.zox"))
    content = sorted(os.listdir(os.path.join(game, "content")))
    env = {**os.environ, "PATH": f"{installed}/usr/bin:{no_python_on_path}"}
    cwd = home
    outputs = []
    for command in block("newcomer commands"):
        if command.startswith("cd "):
            cwd = os.path.join(cwd, command[3:])
            continue
        if "--watch" not in command:
            run = subprocess.run(["bash", "-c", command], cwd=cwd, env=env,
                                 capture_output=True, text=True, timeout=120)
            assert run.returncode == 0, run
            outputs.append(run.stdout)
            continue
        log = os.path.join(home, "watch.log")
        with open(log, "wb") as sink:
            watcher = subprocess.Popen(["bash", "-c", f"exec {command}"], cwd=cwd, env=env,
                                       stdout=sink, stderr=subprocess.STDOUT)
        try:
            def wait_for(text: str) -> None:
                deadline = time.monotonic() + 60
                while text not in open(log, encoding="utf-8").read():
                    assert watcher.poll() is None and time.monotonic() < deadline, \
                        open(log, encoding="utf-8").read()
                    time.sleep(0.02)

            wait_for("scrivel-build: watching ")
            with open(os.path.join(game, "content/units/cart.zox"), "wb") as f:
                f.write(UNIT)
            wait_for("scrivel-build: 1 file converted, 0 failed, ")
            watcher.send_signal(signal.SIGINT)       # Ctrl-C
            assert watcher.wait(10) == 2
        finally:
            if watcher.poll() is None:
                watcher.kill()
                watcher.wait()
    out = os.path.join(game, ".scrivel/content/rsrc/content")
    assert f"land in {out}/@cache and @dep" in outputs[0], outputs
    assert "scrivel-build: 0 files converted, 0 failed, " in outputs[1], outputs
    assert os.path.isfile(os.path.join(out, "@cache/units/cart.zox"))
    assert os.path.isfile(os.path.join(out, "@dep/units/infantry.zox"))
    # Nothing was written into the folder converted.
    assert sorted(os.listdir(os.path.join(game, "content"))) == content
    assert sorted(os.listdir(game)) == [".scrivel", "content"]


def test_the_demo_shows_a_build_a_failure_a_no_op_and_a_touched_file(build_dir: str) -> None:
    the_checkout_build(build_dir)
    run = subprocess.run(["bash", "scripts/demo"], cwd=SOURCE, capture_output=True, text=True,
                         timeout=900)
    assert run.returncode == 0, run
    out = run.stdout
    for expected in ("scrivel-build: 5 files converted, 1 failed, ",
                     "/units/broken.zox:6: *** ERROR *** : [content] units/broken.zox(6): ",
                     "scrivel-build: 0 files converted, 0 failed, ",
                     "$ touch content/notes.txt\n",
                     "scrivel-build: 1 file converted, 0 failed, ",
                     "version:1\n"):
        assert expected in out, (expected, out)
    # The mended file alone, then nothing, then the touched file alone.
    mended = out.index("1 file converted")
    assert out.index("5 files converted") < mended < out.index("0 files converted") \
        < out.index("1 file converted", mended + 1) < out.index("version:1")
