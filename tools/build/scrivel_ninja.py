#!/usr/bin/python3
"""Writes the Ninja file that converts one content root with a staged scrivel.

    scrivel_ninja.py BUILD_DIR

reads BUILD_DIR/settings (written by scrivel-build), scans the source tree,
removes the outputs of sources that are gone, and replaces BUILD_DIR/build.ninja.
The Ninja file runs this again whenever a folder of the root changes.
"""

import os
import sys
import zlib

# The tool keeps paths in 256-byte buffers: 255 bytes and the terminator.
PATH_LIMIT = 255
# One run per folder and format: a run costs about as much to start as 50
# files cost to convert. A folder of more than BATCH_FILES files (or
# BATCH_BYTES of arguments) is cut after each name whose hash is 0 modulo
# BOUNDARY, so adding or removing a file changes the command of one batch (two
# when the name is a cut), not of every batch after it. The caps keep one
# run's share of a rebuild small and its command far below the 128 KiB that
# Linux allows for the one string Ninja hands to /bin/sh -c.
BOUNDARY = 48
BATCH_FILES = 100
BATCH_BYTES = 16384

DEFAULT_FORMATS = {"zox": "zox", "mat": "mat"}
KINDS = ("zox", "mat", "none")


class Refused(Exception):
    """Input that cannot be built correctly; the message says why."""


def show(path):
    """Bytes of a path as text for a message, undecodable bytes escaped."""
    return os.fsdecode(path).encode("utf-8", "backslashreplace").decode("utf-8") \
        if isinstance(path, bytes) else path


def ninja_value(text):
    return text.replace("$", "$$")


def ninja_path(text):
    # "|" cannot be escaped in a path, so it comes in through a variable.
    return (text.replace("$", "$$").replace(" ", "$ ").replace(":", "$:")
            .replace("|", "${pipe}"))


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def base_directory(tool):
    """The tool's own base directory: its real path cut before the last /bin/."""
    real = os.path.realpath(tool)
    if not os.path.isfile(real) or not os.access(real, os.X_OK):
        raise Refused(f"{tool}: not an executable file")
    # /proc/self/exe arrives in a 256-unit buffer; a longer path would be cut.
    if len(os.fsencode(real)) > PATH_LIMIT:
        raise Refused(f"{tool}: the tool's path is longer than {PATH_LIMIT} bytes")
    cut = real.rfind("/bin/")
    if cut < 0:
        raise Refused(f"{tool}: the tool must be staged as <base>/bin/<name>/scrivel")
    return real, real[:cut]


def normal_root(root):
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
    return stripped


def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def make_config(tool, root, formats):
    """Checks the tool and root and answers everything a build of them needs."""
    tool_path, base = base_directory(tool)
    root = normal_root(root)
    source = f"{base}/{root}"
    if not os.path.isdir(source):
        raise Refused(f"{source}: not a folder")
    if len(os.fsencode(source)) > PATH_LIMIT:
        raise Refused(f"{source}: longer than {PATH_LIMIT} bytes")
    resources = f"{base}/rsrc/{root}"
    real_source, real_resources = os.path.realpath(source), os.path.realpath(resources)
    # Outputs inside the source tree would be scanned as sources, and sources
    # inside the output trees could be removed as stale outputs.
    if inside(real_source, real_resources) or inside(real_resources, real_source):
        raise Refused(f"root '{root}': the source tree {real_source} and the output trees "
                      f"under {real_resources} overlap")
    kinds = dict(DEFAULT_FORMATS)
    kinds.update(formats)
    return {
        "tool": tool_path,
        "base": base,
        "root": root,
        "formats": kinds,
        "build_dir": f"{resources}/@build",
        "python": sys.executable,
        "generator": os.path.realpath(__file__),
    }


# The settings file: these fields, then each extension and its kind, split by
# NUL bytes, which no path or argument can hold. Plain bytes rather than JSON:
# every build, a no-op too, reads and compares it, and the json module alone
# costs a tenth of a no-op's start.
SETTINGS_FIELDS = ("tool", "base", "root", "build_dir", "python", "generator")


def settings_bytes(config):
    fields = [config[key] for key in SETTINGS_FIELDS]
    for ext, kind in sorted(config["formats"].items()):
        fields += [ext, kind]
    return b"\0".join(os.fsencode(field) for field in fields)


def read_settings(build_dir):
    """The settings scrivel-build wrote last, or None."""
    try:
        with open(os.path.join(build_dir, "settings"), "rb") as f:
            fields = [os.fsdecode(field) for field in f.read().split(b"\0")]
    except OSError:
        return None
    count = len(SETTINGS_FIELDS)
    if len(fields) < count or (len(fields) - count) % 2:
        return None
    config = dict(zip(SETTINGS_FIELDS, fields))
    config["formats"] = dict(zip(fields[count::2], fields[count + 1::2]))
    return config


def parse_format(text):
    """EXT=KIND, EXT with or without its dot; KIND zox, mat or none."""
    ext, sep, kind = text.partition("=")
    ext = ext[1:] if ext.startswith(".") else ext
    if not sep or not ext or "/" in ext or kind not in KINDS:
        raise Refused(f"--format {text}: expected EXT=zox, EXT=mat or EXT=none")
    return ext, kind


def path_problem(rel, limit_prefix):
    """Why a source path cannot be handed to the tool through Ninja, or None."""
    if b"\n" in rel or b"\r" in rel:
        return "Ninja cannot express a line break in a file name"
    if b"\t" in rel:
        return "Ninja's log cannot hold a tab in a file name"
    try:
        rel.decode("utf-8")
    except UnicodeDecodeError:
        return "the name is not UTF-8, which the tool cannot open"
    if rel.startswith(b"-"):
        return "the tool would read a name beginning with '-' as an option"
    if limit_prefix is not None and len(limit_prefix) + len(rel) > PATH_LIMIT:
        return f"its cache path would be longer than the tool's {PATH_LIMIT} bytes"
    return None


def scan(source, cache_prefix):
    """Sorted folders and files of the source tree, as paths relative to it."""
    folders, files, problems, warnings = [b""], [], [], []
    pending = [b""]
    src = os.fsencode(source)
    while pending:
        rel = pending.pop()
        full = src + b"/" + rel if rel else src
        try:
            with os.scandir(full) as it:
                entries = sorted(it, key=lambda e: e.name)
        except OSError as error:
            problems.append(f"{show(full)}: cannot read the folder ({error.strerror})")
            continue
        for entry in entries:
            path = rel + b"/" + entry.name if rel else entry.name
            try:
                if entry.is_dir(follow_symlinks=False):
                    problem = path_problem(path, None)
                    if problem:
                        problems.append(f"{show(path)}/: {problem}")
                    else:
                        folders.append(path)
                        pending.append(path)
                elif entry.is_symlink() and entry.is_dir():
                    warnings.append(f"{show(path)}: not following the symbolic link to a folder")
                elif entry.is_file():
                    problem = path_problem(path, cache_prefix)
                    if problem:
                        problems.append(f"{show(path)}: {problem}")
                    else:
                        files.append(path)
                elif entry.is_symlink():
                    problems.append(f"{show(path)}: dangling symbolic link")
                else:
                    problems.append(f"{show(path)}: not a regular file")
            except OSError as error:
                problems.append(f"{show(path)}: {error.strerror}")
    folders.sort()
    files.sort()
    return folders, files, problems, warnings


def batches(files, formats):
    """(folder, kind, names) per batch; a folder's files of one kind, cut by hash."""
    groups = {}
    for path in files:
        folder, _, name = path.rpartition(b"/")
        dot = name.rfind(b".")
        ext = name[dot + 1:].decode("utf-8") if dot > 0 else ""
        groups.setdefault((folder, formats.get(ext, "none")), []).append(path)
    for (folder, kind), paths in sorted(groups.items()):
        cut = (len(paths) > BATCH_FILES
               or sum(len(p) + 3 for p in paths) > BATCH_BYTES)
        batch, size = [], 0
        for path in paths:
            batch.append(path)
            size += len(path) + 3
            name = path.rpartition(b"/")[2]
            if ((cut and zlib.crc32(name) % BOUNDARY == 0) or len(batch) >= BATCH_FILES
                    or size >= BATCH_BYTES):
                yield folder, kind, batch
                batch, size = [], 0
        if batch:
            yield folder, kind, batch


def manifest(config, folders, files):
    base, root = config["base"], config["root"]
    source = f"{base}/{root}"
    resources = f"{base}/rsrc/{root}"
    regen = " ".join(shell_quote(x) for x in
                     (config["python"], config["generator"], config["build_dir"]))
    out = [
        "# Converts a content root with scrivel. Written by scrivel-build: edits are lost.",
        "ninja_required_version = 1.10",
        f"builddir = {ninja_value(config['build_dir'])}",
        "pipe = |",
        f"tool = {ninja_value(config['tool'])}",
        f"s = {ninja_value(source)}",
        f"c = {ninja_value(resources)}/@cache",
        f"d = {ninja_value(resources)}/@dep",
        "",
        "rule scan",
        f"  command = {ninja_value(regen)}",
        "  description = scanning the content root",
        "  generator = 1",
        "",
        "rule scrivel",
        f"  command = {ninja_value(shell_quote(config['tool']))} -root "
        f"{ninja_value(shell_quote(root))}$format $files",
        "  description = scrivel $what",
        "",
    ]
    folder_paths = ["$s" + ("/" + ninja_path(f.decode()) if f else "") for f in folders]
    out.append("build build.ninja: scan " + " ".join(folder_paths) + " | "
               + ninja_path(config["generator"]))
    # A folder that disappears must make the Ninja file stale, not stop Ninja.
    for path in folder_paths:
        out.append(f"build {path}: phony")
    out.append("")
    for folder, kind, batch in batches(files, config["formats"]):
        names = [p.decode() for p in batch]
        escaped = [ninja_path(n) for n in names]
        out.append("build " + " ".join("$c/" + e for e in escaped)
                   + " | " + " ".join("$d/" + e for e in escaped)
                   + ": scrivel " + " ".join("$s/" + e for e in escaped) + " | $tool")
        if kind != "none":
            out.append(f"  format = $ -format {kind}")
        out.append("  files = " + ninja_value(" ".join(shell_quote(n) for n in names)))
        count = f"{len(names)} file" + ("s" if len(names) > 1 else "")
        out.append(f"  what = {ninja_value(folder.decode() or '.')} ({count})")
    out.append("")
    return "\n".join(out)


def remove_outputs(config, gone):
    """Deletes the cache and dependency files of sources that are gone, and the
    folders that this empties, never leaving the two trees."""
    resources = os.fsencode(f"{config['base']}/rsrc/{config['root']}")
    removed = 0
    for tree in (resources + b"/@cache", resources + b"/@dep"):
        emptied = set()
        for rel in gone:
            for path in (tree + b"/" + rel, tree + b"/" + rel + b".atomic"):
                try:
                    if os.path.isfile(path) and not os.path.islink(path):
                        os.unlink(path)
                        removed += 1
                        emptied.add(os.path.dirname(path))
                except OSError as error:
                    print(f"scrivel-build: cannot remove {show(path)}: {error.strerror}",
                          file=sys.stderr)
        for folder in sorted(emptied, key=len, reverse=True):
            while folder.startswith(tree + b"/"):
                try:
                    os.rmdir(folder)
                except OSError:
                    break
                folder = os.path.dirname(folder)
    return removed


def read_state(build_dir):
    try:
        with open(os.path.join(build_dir, "sources"), "rb") as f:
            return set(f.read().split(b"\n")) - {b""}
    except FileNotFoundError:
        return set()


def write_atomic(path, data, mtime_ns=None):
    temp = path + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    if mtime_ns is not None:
        os.utime(temp, ns=(mtime_ns, mtime_ns))
    os.replace(temp, path)


def generate(build_dir):
    """Scans, cleans up after deleted sources and writes the Ninja file."""
    config = read_settings(build_dir)
    if config is None:
        raise Refused(f"{build_dir}/settings: missing or damaged; run scrivel-build again")
    source = f"{config['base']}/{config['root']}"
    if not os.path.isdir(source):
        raise Refused(f"{source}: not a folder")
    # The file system's own clock before the scan: the Ninja file gets a time
    # just before it, so a folder changed while it is scanned is older than
    # nothing and makes the next build scan again.
    probe = os.path.join(build_dir, "scan.stamp")
    with open(probe, "wb"):
        pass
    started = os.stat(probe).st_mtime_ns
    cache_prefix = os.fsencode(f"{config['base']}/rsrc/{config['root']}/@cache/")
    folders, files, problems, warnings = scan(source, cache_prefix)
    for warning in warnings:
        print(f"scrivel-build: warning: {warning}", file=sys.stderr)
    if problems:
        for problem in problems:
            print(f"scrivel-build: {problem}", file=sys.stderr)
        raise Refused(f"{len(problems)} problem(s) in {source}; nothing was built")
    gone = read_state(build_dir) - set(files)
    if gone:
        removed = remove_outputs(config, gone)
        print(f"scrivel-build: removed {removed} output(s) of {len(gone)} deleted source(s)")
    # The list of sources first: a Ninja file is only ever newer than the list
    # that a later scan compares against.
    write_atomic(os.path.join(build_dir, "sources"), b"".join(p + b"\n" for p in files))
    write_atomic(os.path.join(build_dir, "build.ninja"),
                 manifest(config, folders, files).encode("utf-8"), started - 1)


def main(argv):
    if len(argv) != 2:
        print("usage: scrivel_ninja.py BUILD_DIR", file=sys.stderr)
        return 2
    try:
        generate(argv[1])
    except Refused as error:
        print(f"scrivel-build: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"scrivel-build: {show(error.filename or '')}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
