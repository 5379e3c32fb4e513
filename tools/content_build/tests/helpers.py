"""A base directory with a staged tool, and what its builds make."""

import os
import shutil
import subprocess
from typing import Optional

ROOT = "content"


def write(path: "str | bytes", data: bytes) -> None:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path: "str | bytes") -> bytes:
    with open(path, "rb") as f:
        return f.read()


def sources(src: str) -> list[str]:
    out = []
    for folder, _, files in os.walk(src):
        rel = os.path.relpath(folder, src)
        out += [f if rel == "." else f"{rel}/{f}" for f in files]
    return sorted(out)


def file_line(rel: bytes, st: os.stat_result) -> bytes:
    """A source's line in the build state, as the walk takes it."""
    return rel + b"\t%d %d %d %d %d" % (st.st_size, st.st_mtime_ns, st.st_ctime_ns,
                                        st.st_ino, st.st_dev)


def recorded_lines(base: str) -> dict[bytes, bytes]:
    """Each source's line in the build state of the root under `base`; none
    without a usable state."""
    folder = os.path.join(base, "rsrc", ROOT, "@build")
    try:
        data = read(os.path.join(folder, "state"))
    except OSError:
        return {}
    head, _, body = data.partition(b"\n")
    if not head.startswith(b"scrivel-build state 3 "):
        return {}
    sections: dict[bytes, bytes] = {}
    while body:
        line, _, body = body.partition(b"\n")
        name, _, size = line.partition(b" ")
        sections[name], body = body[:int(size)], body[int(size):]
    try:
        lines = read(os.path.join(folder, os.fsdecode(sections.get(b"files", b""))))
    except OSError:
        return {}
    return {line.rpartition(b"\t")[0]: line for line in lines.splitlines()}


class Result:
    def __init__(self, run: "subprocess.CompletedProcess[bytes]") -> None:
        self.code = run.returncode
        self.out = run.stdout.decode("utf-8", "replace")
        self.err = run.stderr.decode("utf-8", "replace")

    def __repr__(self) -> str:
        return f"exit {self.code}\n--- stdout\n{self.out}--- stderr\n{self.err}"


class Base:
    """A temporary base directory B with the tool staged at B/bin/x/scrivel."""

    def __init__(self, path: str, tool: str, frontend: str, content: Optional[str],
                 staged: bool = False) -> None:
        """`staged`: the tool is at B/bin/x/scrivel already (put there by CMake)."""
        self.path = path
        self.real_tool = tool
        self.frontend = frontend
        self.tool = os.path.join(path, "bin/x/scrivel")
        if not staged:
            os.makedirs(os.path.dirname(self.tool))
            shutil.copy2(tool, self.tool)
        if content is not None:
            shutil.copytree(content, self.src, symlinks=True)

    @property
    def src(self) -> str:
        return os.path.join(self.path, ROOT)

    def out(self, tree: str) -> str:
        return os.path.join(self.path, "rsrc", ROOT, tree)

    def remove(self) -> None:
        for folder, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o700)
        shutil.rmtree(self.path)

    def command(self, *options: str, formats: tuple[str, ...] = ()) -> list[str]:
        args = [self.frontend]
        for f in formats:
            args += ["--format", f]
        return args + [self.tool, ROOT, *options]

    def build(self, *options: str, formats: tuple[str, ...] = ()) -> Result:
        return Result(subprocess.run(self.command(*options, formats=formats),
                                     capture_output=True))

    def direct(self, formats: Optional[dict[str, str]] = None) -> None:
        """The tool run directly on every source, the reference for a build."""
        kinds = {"zox": "zox", "mat": "mat", **(formats or {})}
        groups: dict[str, list[str]] = {}
        for rel in sources(self.src):
            name = rel.rpartition("/")[2]
            ext = name[name.rfind(".") + 1:] if name.rfind(".") > 0 else ""
            groups.setdefault(kinds.get(ext, "none"), []).append(rel)
        for kind, files in groups.items():
            option = [] if kind == "none" else ["-format", kind]
            subprocess.run([self.tool, "-root", ROOT, *option, *files], capture_output=True)

    def trees(self) -> dict[str, Optional[bytes]]:
        """Every file (with its bytes) and every folder of the output trees."""
        found: dict[str, Optional[bytes]] = {}
        for tree in ("@cache", "@dep"):
            top = self.out(tree)
            for folder, dirs, files in os.walk(top):
                rel = os.path.relpath(folder, top)
                found[f"{tree}/{rel}/"] = None
                for f in files:
                    try:
                        found[f"{tree}/{rel}/{f}"] = read(os.path.join(folder, f))
                    except FileNotFoundError:
                        # Renamed or removed since the listing: a tree still
                        # changing, which equals no finished one.
                        found[f"{tree}/{rel}/{f}"] = b"\0vanished while read"
        return found

    def cache_identities(self) -> dict[str, int]:
        """The inode of every cache file: the tool replaces a file it converts
        by a rename, so a new inode means the file was converted."""
        top = self.out("@cache")
        found = {}
        for folder, _, files in os.walk(top):
            for f in files:
                path = os.path.join(folder, f)
                try:
                    found[os.path.relpath(path, top)] = os.stat(path).st_ino
                except FileNotFoundError:
                    pass  # a buffer renamed since the listing
        return found


def converted_since(base: Base, before: dict[str, int]) -> list[str]:
    after = base.cache_identities()
    return sorted(p for p, ino in after.items() if before.get(p) != ino)


def reference(make_base: "object", base: Base, *tables: Optional[dict[str, str]]) -> dict[
        str, Optional[bytes]]:
    """The trees that running the tool directly on base's sources makes, once
    per format table (default: one run with the default table)."""
    ref: Base = make_base(base.src)  # type: ignore[operator]
    for formats in tables or (None,):
        ref.direct(formats)
    return ref.trees()
