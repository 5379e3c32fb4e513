"""What one build of a content root is made of: the tool, the root, the formats."""

import os
from dataclasses import dataclass

from .errors import Refused, show
from .kinds import DEFAULT_FORMATS, KINDS

# The tool keeps paths in 256-byte buffers: 255 bytes and the terminator.
PATH_LIMIT = 255


@dataclass(frozen=True)
class Settings:
    tool: str                  # real path of the staged tool
    base: str                  # the tool's base directory B
    root: str                  # the content root, relative to B
    formats: tuple[tuple[str, str], ...]   # (extension, kind), sorted

    @property
    def source(self) -> str:
        return f"{self.base}/{self.root}"

    @property
    def resources(self) -> str:
        return f"{self.base}/rsrc/{self.root}"

    @property
    def cache(self) -> str:
        return f"{self.resources}/@cache"

    @property
    def dep(self) -> str:
        return f"{self.resources}/@dep"

    @property
    def build_dir(self) -> str:
        return f"{self.resources}/@build"

    def to_bytes(self) -> bytes:
        # NUL never occurs in a path or an argument.
        fields = [self.tool, self.base, self.root]
        for ext, kind in self.formats:
            fields += [ext, kind]
        return b"\0".join(os.fsencode(f) for f in fields)


def settings_from_bytes(data: bytes) -> "Settings | None":
    fields = [os.fsdecode(f) for f in data.split(b"\0")]
    if len(fields) < 3 or (len(fields) - 3) % 2:
        return None
    pairs = tuple(zip(fields[3::2], fields[4::2]))
    return Settings(fields[0], fields[1], fields[2], pairs)


def no_line_break(what: str, text: str) -> None:
    # A line break cannot be written into the Ninja file or the state.
    if "\n" in text or "\r" in text:
        raise Refused(f"{what}: a line break in the path cannot be built")


def base_directory(tool: str) -> tuple[str, str]:
    """The tool's real path and its base directory (cut before the last /bin/)."""
    real = os.path.realpath(tool)
    if not os.path.isfile(real) or not os.access(real, os.X_OK):
        raise Refused(f"{tool}: not an executable file")
    # /proc/self/exe arrives in a 256-unit buffer; a longer path would be cut.
    if len(os.fsencode(real)) > PATH_LIMIT:
        raise Refused(f"{tool}: the tool's path is longer than {PATH_LIMIT} bytes")
    try:
        os.fsencode(real).decode("utf-8")
    except UnicodeDecodeError:
        raise Refused(f"{show(real)}: the base directory's path is not UTF-8, which the tool "
                      "cannot carry")
    cut = real.rfind("/bin/")
    if cut < 0:
        raise Refused(f"{tool}: the tool must be staged as <base>/bin/<name>/scrivel")
    no_line_break(tool, real)
    return real, real[:cut]


def normal_root(root: str) -> str:
    """The root as the tool gets it: relative, plain components, no trailing '/'."""
    stripped = root.rstrip("/")
    parts = stripped.split("/")
    if not stripped or root.startswith("/"):
        raise Refused(f"root '{root}': must be a folder relative to the base directory")
    if any(p in ("", ".", "..") for p in parts) or "\\" in root:
        raise Refused(f"root '{root}': use plain folder names separated by '/'")
    if root[0] in "-+":
        raise Refused(f"root '{root}': the tool would not read it as the value of -root")
    if "\n" in root or "\r" in root:
        raise Refused(f"root '{root}': Ninja cannot express a line break")
    try:
        os.fsencode(root).decode("utf-8")
    except UnicodeDecodeError:
        raise Refused(f"root '{show(root)}': not UTF-8, which the tool cannot carry")
    return stripped


def parse_format(text: str) -> tuple[str, str]:
    """EXT=KIND, EXT with or without its dot; KIND one of KINDS."""
    ext, sep, kind = text.partition("=")
    ext = ext[1:] if ext.startswith(".") else ext
    if not sep or not ext or "/" in ext or kind not in KINDS:
        choices = ", ".join(f"EXT={k}" for k in KINDS[:-1]) + f" or EXT={KINDS[-1]}"
        raise Refused(f"--format {text}: expected {choices}")
    return ext, kind


def inside(path: str, folder: str) -> bool:
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def make_settings(tool: str, root: str, formats: dict[str, str]) -> Settings:
    """Checks the tool and the root and answers the settings of their build."""
    tool_path, base = base_directory(tool)
    root = normal_root(root)
    kinds = dict(DEFAULT_FORMATS)
    kinds.update(formats)
    settings = Settings(tool_path, base, root, tuple(sorted(kinds.items())))
    source = settings.source
    if not os.path.isdir(source):
        raise Refused(f"{source}: not a folder")
    if len(os.fsencode(source)) > PATH_LIMIT:
        raise Refused(f"{source}: longer than {PATH_LIMIT} bytes")
    real_source = os.path.realpath(source)
    real_resources = os.path.realpath(settings.resources)
    # Outputs inside the source tree would be scanned as sources, and sources
    # inside the output trees could be removed as stale outputs.
    if inside(real_source, real_resources) or inside(real_resources, real_source):
        raise Refused(f"root '{root}': the source tree {real_source} and the output trees "
                      f"under {real_resources} overlap")
    return settings
