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
    assert "0 files converted, 0 failed, 0 removed" in again, again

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
