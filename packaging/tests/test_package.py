"""The Debian package: what it declares and carries, and its scrivel-build
converting a content root as the tool does when run directly."""

import os
import shutil
import signal
import subprocess
import time

import pytest

from conftest import SOURCE, MakeBase, output_trees


def control_fields(deb: str) -> dict[str, str]:
    text = subprocess.run(["dpkg-deb", "-f", deb], check=True, capture_output=True,
                          text=True).stdout
    fields: dict[str, str] = {}
    name = ""
    for line in text.splitlines():
        if line.startswith(" "):
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(": ")
            fields[name] = value
    return fields


def relations(field: str) -> dict[str, str]:
    """Each package of a relation field with its version condition ("" for none)."""
    found = {}
    for item in field.split(","):
        name, _, version = item.strip().partition(" ")
        found[name] = version
    return found


def test_declares_its_run_time_dependencies(deb: str) -> None:
    fields = control_fields(deb)
    assert fields["Package"] == "scrivel"
    depends = relations(fields["Depends"])
    # Only the libraries the programs link: no Python, no Ninja.
    assert set(depends) <= {"libc6", "libgcc-s1", "libstdc++6", "libnettle8", "zlib1g"}, depends
    assert "libnettle8" in depends and "zlib1g" in depends
    assert "Recommends" not in fields
    assert "localhost" not in fields["Maintainer"]
    assert "\n ." in fields["Description"], "no extended description"


def test_lintian_finds_no_error_or_warning(deb: str) -> None:
    checked = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit",
                              "0", deb], capture_output=True, text=True, timeout=600)
    tags = [line for line in checked.stdout.splitlines() if line[:2] in ("E:", "W:")]
    assert checked.returncode == 0 and tags == [], checked


def test_copyright_names_the_mit_licence(unpacked: str) -> None:
    with open(os.path.join(unpacked, "usr/share/doc/scrivel/copyright"), encoding="utf-8") as f:
        text = f.read()
    assert "\nFiles: *\nCopyright: 2026 the scrivel developers\nLicense: Expat\n" in text
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    # The same grant as LICENSE, in the copyright file's indented form where
    # " ." stands for an empty line.
    grant = licence[licence.index("Permission"):].split()
    assert " ".join(grant) in " ".join(word for word in text.split() if word != ".")


# The language server and the editor files that use it.
LSP_FILES = {"usr/bin/scrivel-lsp"} | {f"usr/share/scrivel/editors/{name}" for name in (
    "vim/ftdetect/scrivel.vim", "vim/syntax/zox.vim", "vim/syntax/mat.vim",
    "nvim/lua/scrivel.lua", "emacs/scrivel-mode.el",
    "vscode/scrivel/package.json", "vscode/scrivel/package-lock.json",
    "vscode/scrivel/extension.js", "vscode/scrivel/README.md", "vscode/scrivel/.vscodeignore",
    "vscode/scrivel/zox-language-configuration.json",
    "vscode/scrivel/mat-language-configuration.json",
    "vscode/scrivel/syntaxes/zox.tmLanguage.json", "vscode/scrivel/syntaxes/mat.tmLanguage.json")}


def test_carries_the_tools_the_front_end_cmake_package_and_manual_pages(unpacked: str) -> None:
    files = set()
    for folder, _, names in os.walk(unpacked):
        files |= {os.path.relpath(os.path.join(folder, n), unpacked) for n in names}
    assert files == {
        "usr/bin/scrivel", "usr/bin/scrivel-build", "usr/lib/cmake/scrivel/scrivelConfig.cmake",
        "usr/lib/cmake/scrivel/scrivelConfigVersion.cmake",
        "usr/lib/cmake/scrivel/scrivel_content.cmake",
        "usr/share/man/man1/scrivel.1.gz", "usr/share/man/man1/scrivel-build.1.gz",
        "usr/share/man/man1/scrivel-lsp.1.gz",
        "usr/share/doc/scrivel/copyright", "usr/share/doc/scrivel/changelog.gz",
        "usr/share/lintian/overrides/scrivel",
        "usr/share/scrivel/editors/vscode/tasks.json",
        "usr/share/scrivel/editors/vim/scrivel.vim",
        "usr/share/scrivel/editors/emacs/scrivel.el",
    } | LSP_FILES
    for program in ("usr/bin/scrivel", "usr/bin/scrivel-build", "usr/bin/scrivel-lsp"):
        assert os.access(os.path.join(unpacked, program), os.X_OK), program


def dpkg_root(tmp_path_factory: pytest.TempPathFactory) -> list[str]:
    """dpkg over an empty scratch root of its own."""
    root = str(tmp_path_factory.mktemp("dpkg-root"))
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    return ["dpkg", f"--root={root}", "--force-script-chrootless", "--force-depends",
            "--force-not-root", "--log=/dev/null"]


def test_installs_and_purges_without_a_trace(
        deb: str, tmp_path_factory: pytest.TempPathFactory) -> None:
    dpkg = dpkg_root(tmp_path_factory)
    root = dpkg[1].partition("=")[2]
    subprocess.run([*dpkg, "-i", deb], check=True, capture_output=True, timeout=120)
    assert os.access(os.path.join(root, "usr/bin/scrivel-build"), os.X_OK)
    subprocess.run([*dpkg, "--purge", "scrivel"], check=True, capture_output=True, timeout=120)
    left = [os.path.relpath(os.path.join(d, n), root) for d, dirs, names in os.walk(root)
            for n in dirs + names]
    assert [p for p in left if not p.startswith("var")] == [], left


def test_installed_front_end_builds_like_the_tool_run_directly(
        unpacked: str, samples: str, build_dir: str, reference_base: MakeBase,
        no_python_on_path: str) -> None:
    # Installed as /usr/bin/scrivel, the tool's base directory is /usr.
    base = os.path.join(unpacked, "usr")
    shutil.copytree(samples, os.path.join(base, "content"))
    env = {**os.environ, "PATH": no_python_on_path}
    command = [os.path.join(base, "bin/scrivel-build"), os.path.join(base, "bin/scrivel"),
               "content", "-k", "0"]
    first = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    # The samples hold one file that does not parse.
    assert first.returncode == 1, first
    assert "units/broken.zox" in first.stdout + first.stderr
    assert "must not run" not in first.stderr
    reference = reference_base(samples)
    assert output_trees(os.path.join(base, "rsrc/content")) == \
        output_trees(os.path.join(reference.path, "rsrc/content"))

    # The build's own files name the installed tool, nothing of the checkout.
    state = os.path.join(base, "rsrc/content/@build")
    for folder, _, names in os.walk(state):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            assert os.fsencode(SOURCE) not in data and os.fsencode(build_dir) not in data, name
    with open(os.path.join(state, "state"), "rb") as f:
        assert os.fsencode(f"{base}/bin/scrivel") in f.read()

    os.remove(os.path.join(base, "content/units/broken.zox"))
    second = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert second.returncode == 0, second
    assert not os.path.exists(os.path.join(base, "rsrc/content/@cache/units/broken.zox"))


def test_manual_pages_render_without_warnings(unpacked: str) -> None:
    for page in ("scrivel.1", "scrivel-build.1"):
        path = os.path.join(unpacked, "usr/share/man/man1", page + ".gz")
        shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                               text=True, env={**os.environ, "MANWIDTH": "80"}, timeout=60)
        assert shown.returncode == 0 and shown.stderr == "", shown
        for section in ("SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"):
            assert section in shown.stdout, (page, section)


def test_installed_front_end_converts_a_folder_anywhere_in_one_command(
        deb: str, samples: str, reference_base: MakeBase, no_python_on_path: str,
        tmp_path_factory: pytest.TempPathFactory) -> None:
    # A root of its own: nothing below its /usr but the package.
    unpacked = str(tmp_path_factory.mktemp("root"))
    subprocess.run(["dpkg", "-x", deb, unpacked], check=True)
    home = str(tmp_path_factory.mktemp("home"))
    shutil.copytree(samples, os.path.join(home, "content"))
    env = {**os.environ, "PATH": no_python_on_path}
    front = os.path.join(unpacked, "usr/bin/scrivel-build")

    def run(*args: str) -> "subprocess.CompletedProcess[str]":
        return subprocess.run([front, *args], cwd=home, capture_output=True, text=True,
                              env=env, timeout=120)

    # The tool given as installed works on /usr: the message says what works.
    misfit = run(os.path.join(unpacked, "usr/bin/scrivel"), "content")
    assert misfit.returncode == 1, misfit
    assert misfit.stderr.endswith(f"{unpacked}/usr, the base directory of "
                                  f"{unpacked}/usr/bin/scrivel (the tool works on the folder "
                                  f"above the last /bin/ of its path); to convert "
                                  f"{home}/content with it, run: scrivel-build content\n"), misfit

    first = run("content", "-k", "0")
    # The samples hold one file that does not parse.
    assert first.returncode == 1 and "units/broken.zox:" in first.stdout, first
    resources = os.path.join(home, ".scrivel/content/rsrc/content")
    assert f"land in {resources}/@cache and @dep" in first.stdout
    assert output_trees(resources) == \
        output_trees(os.path.join(reference_base(samples).path, "rsrc/content"))

    os.remove(os.path.join(home, "content/units/broken.zox"))
    assert run("content").returncode == 0
    again = run("content")
    assert again.returncode == 0, again
    assert "scrivel-build: 0 files converted, 0 failed, " in again.stdout, again

    log = os.path.join(home, "watch.log")
    with open(log, "wb") as out:
        watcher = subprocess.Popen([front, "--watch", "content"], cwd=home, env=env,
                                   stdout=out, stderr=subprocess.STDOUT)
    try:
        def wait_for(text: str) -> None:
            deadline = time.monotonic() + 60
            while text not in open(log, encoding="utf-8").read():
                assert watcher.poll() is None and time.monotonic() < deadline, \
                    open(log, encoding="utf-8").read()
                time.sleep(0.02)

        wait_for("scrivel-build: watching ")
        with open(os.path.join(home, "content/saved.txt"), "wb") as f:
            f.write(b"saved\r\n")
        wait_for("scrivel-build: 1 file converted, 0 failed, ")
        with open(os.path.join(resources, "@cache/saved.txt"), "rb") as cached:
            assert cached.read() == b"saved\n"
        watcher.send_signal(signal.SIGTERM)
        assert watcher.wait(10) == 2
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
