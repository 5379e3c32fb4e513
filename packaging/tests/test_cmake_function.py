"""README's CMake example, as written, in a project of its own: once with
scrivel installed (find_package) and once with its checkout added as a
subfolder (add_subdirectory)."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import SOURCE, MakeBase, output_trees

FIND = "find_package(scrivel 1.0 REQUIRED)"


def readme_example() -> str:
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"<!-- cmake example -->\n```cmake\n(.*?)```\n", text, re.S)
    assert found, "README has no marked CMake example"
    assert FIND in found.group(1)
    return found.group(1)


def sample_root(samples: str, into: str) -> str:
    # The example converts every file; the sample that does not parse stays out.
    shutil.copytree(samples, into, ignore=shutil.ignore_patterns("broken.zox"))
    return into


def snapshot(folder: str) -> dict[str, bytes]:
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), folder)] = f.read()
    return found


def cmake(*args: str, cwd: str, env: dict[str, str], timeout: int = 900) -> str:
    run = subprocess.run(["cmake", *args], cwd=cwd, env=env, capture_output=True, text=True,
                         timeout=timeout)
    assert run.returncode == 0, run
    return run.stdout


@pytest.mark.parametrize("how", ["find_package", "add_subdirectory"])
def test_readme_example_builds_as_written(
        how: str, tmp_path_factory: pytest.TempPathFactory, prefix: str, build_dir: str,
        samples: str, reference_base: MakeBase, no_python_on_path: str) -> None:
    project = str(tmp_path_factory.mktemp("game"))
    example = readme_example()
    options = []
    if how == "find_package":
        options = [f"-DCMAKE_PREFIX_PATH={prefix}"]
    else:
        example = example.replace(FIND, f"add_subdirectory({SOURCE} scrivel)")
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(example)
    content = sample_root(samples, os.path.join(project, "content"))
    build = os.path.join(project, "build")
    env = {**os.environ, "PATH": no_python_on_path}

    cmake("-S", project, "-B", build, "-G", "Ninja", *options, cwd=project, env=env)
    cmake("--build", build, "-j2", cwd=project, env=env)
    resources = os.path.join(build, "game_content/rsrc/content")
    reference = reference_base(content)
    assert output_trees(resources) == output_trees(os.path.join(reference.path, "rsrc/content"))
    # The sources were read where they are, through a link, and never written.
    assert os.path.realpath(os.path.join(build, "game_content/content")) == content
    assert output_trees(os.path.join(project, "rsrc/content")) == {}

    # A second build stages nothing new and so converts nothing.
    again = cmake("--build", build, cwd=project, env=env)
    assert "0 files converted, 0 failed, " in again, again

    # Cleaning removes the outputs and the state, never the sources.
    sources = snapshot(content)
    cmake("--build", build, "--target", "clean", cwd=project, env=env)
    assert not os.path.exists(resources)
    assert snapshot(content) == sources and sources

    if how == "find_package":
        # Nothing the build runs lies in the checkout or in its build.
        with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
            ninja = f.read()
        assert SOURCE not in ninja and build_dir not in ninja
        assert f"{prefix}/bin/scrivel-build" in ninja
    else:
        # Taken in as a subfolder, scrivel builds no tests (and needs no GoogleTest).
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            assert "SCRIVEL_TESTS:BOOL=OFF" in f.read()
        with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
            assert "gtest" not in f.read()


# Other ways to call the function: (name, calls, content root's place beside the
# project's folder, where the outputs land in the build folder).
CALLS = [
    ("root outside the project, relative",
     "scrivel_add_content(game_content ALL ROOT ../assets/content)",
     "assets/content", "game_content/rsrc/content"),
    ("absolute root",
     "scrivel_add_content(game_content ALL ROOT ${CMAKE_CURRENT_SOURCE_DIR}/content/)",
     "game/content", "game_content/rsrc/content"),
    ("tool staged where the caller says",
     "scrivel_add_content(game_content ALL TOOL ${CMAKE_BINARY_DIR}/game/bin/x/scrivel\n"
     "                    FROM scrivel::scrivel ROOT content)",
     "game/content", "game/rsrc/content"),
    ("root made below the base directory at build time",
     "add_custom_target(make_content COMMAND ${CMAKE_COMMAND} -E copy_directory\n"
     "                  ${CMAKE_CURRENT_SOURCE_DIR}/made ${CMAKE_BINARY_DIR}/game/content)\n"
     "scrivel_add_content(game_content ALL TOOL ${CMAKE_BINARY_DIR}/game/bin/x/scrivel\n"
     "                    FROM scrivel::scrivel ROOT content DEPENDS make_content)",
     "game/made", "game/rsrc/content"),
]


@pytest.mark.parametrize("calls,content,outputs", [c[1:] for c in CALLS],
                         ids=[c[0] for c in CALLS])
def test_function_takes_a_root_from_anywhere(
        calls: str, content: str, outputs: str, tmp_path_factory: pytest.TempPathFactory,
        prefix: str, samples: str, reference_base: MakeBase) -> None:
    top = str(tmp_path_factory.mktemp("calls"))
    project = os.path.join(top, "game")
    os.makedirs(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(f"cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES NONE)\n"
                f"{FIND}\n{calls}\n")
    root = sample_root(samples, os.path.join(top, content))
    build = os.path.join(project, "build")
    env = dict(os.environ)
    cmake("-S", project, "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}",
          cwd=project, env=env)
    cmake("--build", build, cwd=project, env=env)
    reference = reference_base(root)
    assert output_trees(os.path.join(build, outputs)) == \
        output_trees(os.path.join(reference.path, "rsrc/content"))
    # Nothing is written beside the sources.
    assert sorted(os.listdir(os.path.dirname(root))) == \
        sorted(["build", "CMakeLists.txt", os.path.basename(root)]
               if os.path.dirname(root) == project else [os.path.basename(root)])


def test_a_consumer_of_another_architecture_finds_the_host_tool(
        tmp_path_factory: pytest.TempPathFactory, prefix: str) -> None:
    # A 32-bit game build uses the 64-bit tool: it runs on the build machine.
    project = str(tmp_path_factory.mktemp("game32"))
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES NONE)\n"
                f"set(CMAKE_SIZEOF_VOID_P 4)\n{FIND}\n"
                "get_target_property(tool scrivel::scrivel IMPORTED_LOCATION)\n"
                "message(STATUS \"tool: ${tool}\")\n")
    out = cmake("-S", project, "-B", os.path.join(project, "build"),
                f"-DCMAKE_PREFIX_PATH={prefix}", cwd=project, env=dict(os.environ))
    assert f"tool: {prefix}/bin/scrivel\n" in out, out
