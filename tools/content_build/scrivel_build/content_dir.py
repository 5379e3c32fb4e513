"""scrivel-build [options] DIR: a content folder anywhere, converted by a
scrivel staged in a base directory of its own.

The tool works on the folder above the last /bin/ of its own path, so an
installed /usr/bin/scrivel works on /usr. As scrivel_add_content does, the
tool is copied to OUT/bin/x/scrivel, which makes OUT its base directory, and
OUT/<name of DIR> is a symbolic link to DIR: the sources are read where they
are, and the outputs land in OUT/rsrc/<name>. OUT is .scrivel/<name> beside
DIR unless --out names it. The line is then handed on as TOOL ROOT."""

import os
import shlex
import shutil
import tempfile
from typing import Optional

from .errors import Refused, show
from .settings import PATH_LIMIT, base_directory, inside, normal_root

STAGED = "bin/x/scrivel"
BUILD_FOLDER = ".scrivel"
# Leading options of either form that take their value as the next argument.
VALUE_OPTIONS = ("--format", "--out", "--tool")
OWN_OPTIONS = ("--out", "--tool")
FORM = "scrivel-build [--watch] [--explain] [--format EXT=KIND]... [--out OUT] [--tool TOOL] DIR " \
       "[ninja options...]"
USAGE = f"usage: {FORM}"
HELP = """  DIR              a content folder anywhere (when the first argument is a
                   folder): the tool is staged at OUT/bin/x/scrivel, OUT/<name
                   of DIR> links to DIR, and the outputs land in
                   OUT/rsrc/<name>/@cache and @dep
  --out OUT        the build folder of DIR (default: .scrivel/<name> beside DIR)
  --tool TOOL      the scrivel to stage for DIR (default: the one beside
                   scrivel-build, else scrivel on PATH)
"""


def one_command(args: list[str]) -> list[str]:
    """The command line as TOOL ROOT [ninja options]: a DIR form is staged
    and rewritten; a TOOL ROOT form whose root is not a folder in the tool's
    base directory is refused with the command that works."""
    kept: list[str] = []
    own: dict[str, str] = {}
    i = 0
    while i < len(args) and args[i].startswith("--"):
        name, eq, value = args[i].partition("=")
        if name in VALUE_OPTIONS and not eq:
            if i + 1 >= len(args):
                return args
            value, step = args[i + 1], 2
        else:
            step = 1
        if name in OWN_OPTIONS:
            own[name] = value
        else:
            kept += args[i:i + step]
        i += step
    rest = args[i:]
    if rest and os.path.isdir(rest[0]):
        if len(rest) > 1 and not rest[1].startswith("-"):
            raise Refused(f"{rest[1]}: after a content folder come Ninja's options only\n{USAGE}")
        base, root = stage(rest[0], own.get("--out"), own.get("--tool"))
        print(f"scrivel-build: outputs of {show(os.path.realpath(rest[0]))} land in "
              f"{show(base)}/rsrc/{show(root)}/@cache and @dep", flush=True)
        return kept + [os.path.join(base, STAGED), root] + rest[1:]
    if own:
        raise Refused(f"{' and '.join(own)} go with a content folder\n{USAGE}")
    if len(rest) >= 2 and not rest[0].startswith("-"):
        check_fit(rest[0], rest[1], kept, rest[2:])
    return args


def default_tool() -> str:
    """The scrivel installed beside this scrivel-build (PREFIX/bin, with the
    package in PREFIX/lib/scrivel), else the one on PATH."""
    here = os.path.dirname(os.path.realpath(__file__))
    beside = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(here))), "bin",
                          "scrivel")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    found = shutil.which("scrivel")
    if found is None:
        raise Refused("no scrivel beside scrivel-build nor on PATH; name one with --tool")
    return found


def check_fit(tool: str, root: str, options: list[str], ninja: list[str]) -> None:
    """A root that is no folder in the tool's base directory, said with that
    directory and the one command that converts the folder meant."""
    tool_path, base = base_directory(tool)
    if root.startswith("/"):
        if not os.path.isdir(root):
            return          # refused as a root that is not relative
    elif os.path.isdir(os.path.join(base, normal_root(root))):
        return
    said = (f"root '{root}' is not a folder in {base}, the base directory of {tool} "
            f"(the tool works on the folder above the last /bin/ of its path)")
    if not os.path.isdir(root):
        raise Refused(f"{said}; to convert a folder of your own, run: scrivel-build DIR")
    try:
        same = os.path.samefile(tool_path, default_tool())
    except (Refused, OSError):
        same = False
    command = ["scrivel-build", *options, *([] if same else ["--tool", tool]), root, *ninja]
    raise Refused(f"{said}; to convert {show(os.path.realpath(root))} with it, run: "
                  f"{shlex.join(command)}")


def stage(folder: str, out: Optional[str], tool: Optional[str]) -> tuple[str, str]:
    """Stages the tool and links the folder; answers the base directory and the root."""
    real = os.path.realpath(folder)
    name = os.path.basename(real)
    if not name:
        raise Refused(f"{folder}: the file system's root cannot be a content root")
    if name in ("bin", "rsrc"):
        raise Refused(f"{folder}: a root named '{name}' would mix with the tool's own "
                      f"folders of that name; rename the folder")
    normal_root(name)
    base = os.path.realpath(out) if out else os.path.join(os.path.dirname(real), BUILD_FOLDER,
                                                          name)
    if inside(base, real):
        raise Refused(f"{show(base)}: the build folder cannot lie inside the content folder "
                      f"{show(real)}; choose one outside it with --out")
    staged = os.path.join(base, STAGED)
    if len(os.fsencode(staged)) > PATH_LIMIT:
        raise Refused(f"{show(staged)}: longer than {PATH_LIMIT} bytes; choose a shorter "
                      f"build folder with --out")
    source = os.path.realpath(tool) if tool else default_tool()
    if not os.path.isfile(source) or not os.access(source, os.X_OK):
        raise Refused(f"{tool}: not an executable file")
    link(real, os.path.join(base, name))
    copy_if_different(source, staged)
    return base, name


def link(target: str, path: str) -> None:
    """PATH as a symbolic link to TARGET, unless it is TARGET itself (a folder
    already below the base directory, as the engine lays one out)."""
    if os.path.islink(path):
        if os.readlink(path) == target:
            return
    elif os.path.lexists(path):
        if os.path.isdir(path) and os.path.samefile(path, target):
            return
        raise Refused(f"{show(path)}: in the way of the link to {show(target)}; "
                      f"choose another build folder with --out")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Made beside and renamed over, so a link to another folder is replaced
    # whole; the build then sees other sources and converts them.
    temp = f"{path}.{os.getpid()}.link"
    os.symlink(target, temp)
    os.replace(temp, path)


def same_bytes(a: str, b: str) -> bool:
    try:
        if os.path.getsize(a) != os.path.getsize(b):
            return False
        with open(a, "rb") as fa, open(b, "rb") as fb:
            while True:
                block = fa.read(1 << 20)
                if block != fb.read(1 << 20):
                    return False
                if not block:
                    return True
    except FileNotFoundError:
        return False


def copy_if_different(source: str, staged: str) -> None:
    """A copy made anew has another identity, which makes the next build
    convert everything: the tool is copied only when its bytes changed, and
    whole, through a rename."""
    if same_bytes(source, staged):
        return
    folder = os.path.dirname(staged)
    os.makedirs(folder, exist_ok=True)
    handle, temp = tempfile.mkstemp(dir=folder, prefix=".scrivel.")
    try:
        with os.fdopen(handle, "wb") as out, open(source, "rb") as data:
            shutil.copyfileobj(data, out)
        os.chmod(temp, 0o755)
        os.replace(temp, staged)
    except BaseException:
        os.unlink(temp)
        raise
