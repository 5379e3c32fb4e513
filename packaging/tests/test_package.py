"""The Debian package: what it declares and carries, and its scrivel-build
converting a content root as the tool does when run directly."""

import os
import shutil
import subprocess

from conftest import SOURCE, MakeBase, output_trees

MODULES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.realpath(__file__)))), "tools", "content_build", "scrivel_build")


def test_declares_its_run_time_dependencies(deb: str) -> None:
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], check=True,
                            capture_output=True, text=True).stdout
    assert "Package: scrivel\n" in fields
    depends = {d.strip().split(" ")[0] for d in
               fields.split("Depends:", 1)[1].strip().split(",")}
    assert {"ninja-build", "python3", "python3-pyinotify"} <= depends
    # The tool links the C library at most.
    assert depends <= {"ninja-build", "python3", "python3-pyinotify", "libc6", "libgcc-s1",
                       "libstdc++6"}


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
    modules = {f"usr/lib/scrivel/scrivel_build/{m}" for m in os.listdir(MODULES)
               if m.endswith(".py")}
    assert files == {
        "usr/bin/scrivel", "usr/bin/scrivel-build", "usr/lib/scrivel/scrivel-scan",
        "usr/lib/cmake/scrivel/scrivelConfig.cmake",
        "usr/lib/cmake/scrivel/scrivelConfigVersion.cmake",
        "usr/lib/cmake/scrivel/scrivel_content.cmake",
        "usr/share/man/man1/scrivel.1", "usr/share/man/man1/scrivel-build.1",
        "usr/share/scrivel/editors/vscode/tasks.json",
        "usr/share/scrivel/editors/vim/scrivel.vim",
        "usr/share/scrivel/editors/emacs/scrivel.el",
    } | modules | LSP_FILES
    for program in ("usr/bin/scrivel", "usr/bin/scrivel-build", "usr/lib/scrivel/scrivel-scan",
                    "usr/bin/scrivel-lsp"):
        assert os.access(os.path.join(unpacked, program), os.X_OK), program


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
    with open(os.path.join(state, "build.ninja"), encoding="utf-8") as f:
        assert f"'{base}/bin/scrivel' -root 'content'" in f.read()

    os.remove(os.path.join(base, "content/units/broken.zox"))
    second = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert second.returncode == 0, second
    assert not os.path.exists(os.path.join(base, "rsrc/content/@cache/units/broken.zox"))


def test_manual_pages_render_without_warnings(unpacked: str) -> None:
    for page in ("scrivel.1", "scrivel-build.1"):
        path = os.path.join(unpacked, "usr/share/man/man1", page)
        shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                               text=True, env={**os.environ, "MANWIDTH": "80"}, timeout=60)
        assert shown.returncode == 0 and shown.stderr == "", shown
        for section in ("SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"):
            assert section in shown.stdout, (page, section)
