"""The command line of scrivel-build."""

import os
import signal
import sys

from . import VERSION
from .build import INTERRUPTED, Options, build
from .content_dir import FORM as DIR_FORM, HELP as DIR_HELP, one_command
from .errors import Refused, show
from .kinds import DEFAULT_FORMATS, KINDS
from .ninja_tool import find_ninja
from .settings import make_settings, parse_format

USAGE = ("usage: scrivel-build [--watch] [--explain] [--format EXT=KIND]... TOOL ROOT "
         "[ninja options...]")
HELP = f"""{USAGE}
       {DIR_FORM}
       scrivel-build --help | --version

Converts every file of the content root B/ROOT with the staged tool TOOL and
keeps the result up to date: the next build converts exactly the files that
changed since the last one, whatever happened to their times.

  TOOL             a staged scrivel, B/bin/<name>/scrivel; its base directory B
                   is the folder above the last /bin/ of its real path
  ROOT             the content root, a folder relative to B (plain names, '/')
{DIR_HELP}  --format EXT=KIND
                   check files ending in .EXT as KIND: {", ".join(KINDS)}
                   (default: {", ".join(f".{e} as {k}" for e, k in DEFAULT_FORMATS.items())},
                   every other file none; the extension is matched exactly)
  --watch          after the build, stay running and convert each file as it
                   is saved (and remove the outputs of what is deleted), until
                   Ctrl-C or SIGTERM; a plain build of the root meanwhile
                   waits for the batch going on
  --explain        before the build, a line for each run of the tool that is
                   due: the first of its files that made it due and what
                   changed (contents or size, modification time, status-change
                   time, identity, new, deleted, an output missing, the tool
                   changed, the settings changed, no usable record); with -n
                   too
  --help           print this help and exit
  --version        print the version and exit

Ninja options, given after ROOT, pass through to Ninja:
  -j N             run N batches at once (default: one per core, and two)
  -k N             go on until N batches failed (0: never stop)
  -n               show what would run and change nothing
  -v               show each command, and Ninja's FAILED: blocks
  -d MODE, -t TOOL, -l N, -w FLAG
                   as Ninja has them (-C and -f are scrivel-build's own)

Outputs: B/rsrc/ROOT/@cache (the converted files) and B/rsrc/ROOT/@dep (their
dependency records). The build's own state (the Ninja file, the record of the
last build, Ninja's log and the lock that lets one build of a root run at a
time) lives in B/rsrc/ROOT/@build; deleting it makes the next build convert
everything. A source that changed in any way (contents, size, either time,
identity) is converted again, and the outputs of deleted sources are removed.

Exit status: 0 when every file converted; 1 when a file failed or the build
could not start or finish (the last lines name each failed file); 2 for a
usage error or an interrupted build (SIGINT or SIGTERM).

Ninja is the one installed beside scrivel-scan, else /usr/bin/ninja, else
/usr/local/bin/ninja (never one from PATH), 1.10 or newer.

Names beginning with '.' or '@', at any depth, are not content: they are
neither converted nor refused (a .git folder, editors' swap and lock files).
A file whose name the tool cannot carry (a line break, bytes that are not
UTF-8, a dangling link, a path too long) fails alone; every other file
converts.
"""
# Ninja's options that take a value, for finding -n among combined letters.
VALUE_OPTIONS = "dfjkltwC"


def ninja_flags(options: list[str]) -> dict[str, str]:
    """The single-letter options in Ninja's own (getopt) reading of the list,
    with their values ("" for a flag; the last value of a repeated option)."""
    flags: dict[str, str] = {}
    values = iter(options)
    for option in values:
        if option == "--":              # the rest are targets
            break
        if not option.startswith("-") or option.startswith("--") or option == "-":
            continue
        for i, letter in enumerate(option[1:]):
            flags[letter] = ""
            if letter in VALUE_OPTIONS:
                rest = option[i + 2:]
                flags[letter] = rest if rest else next(values, "")
                break
    return flags


def parallel_runs(value: str) -> int:
    """The runs side by side that `-j value` asks for: 0 for one per core
    (no -j, or one Ninja would refuse anyway); -j 0 is no limit."""
    try:
        jobs = int(value)
    except ValueError:
        return 0
    return jobs if jobs > 0 else (1 << 30 if jobs == 0 else 0)


def main(argv: list[str]) -> int:
    args = argv[1:]
    if args[:1] == ["--help"]:
        print(HELP, end="")
        return 0
    if args[:1] == ["--version"]:
        print(f"scrivel-build {VERSION}")
        return 0
    formats: dict[str, str] = {}
    watching = False
    explaining = False
    try:
        args = one_command(args)    # scrivel-build DIR: the tool staged, the line as TOOL ROOT
        while args and (args[0].startswith("--format") or args[0] in ("--watch", "--explain")):
            if args[0] == "--watch":
                watching, args = True, args[1:]
                continue
            if args[0] == "--explain":
                explaining, args = True, args[1:]
                continue
            if args[0] == "--format" and len(args) > 1:
                value, args = args[1], args[2:]
            elif args[0].startswith("--format="):
                value, args = args[0][len("--format="):], args[1:]
            else:
                break
            ext, kind = parse_format(value)
            formats[ext] = kind
        if len(args) < 2 or args[0].startswith("-"):
            print(USAGE, file=sys.stderr)
            return 2
        tool, root, ninja = args[0], args[1], args[2:]
        flags = ninja_flags(ninja)
        if flags.keys() & {"C", "f"}:
            print("scrivel-build: -C and -f are chosen by scrivel-build", file=sys.stderr)
            return 2
        if watching and "n" in flags:
            print("scrivel-build: --watch converts; it cannot be combined with -n", file=sys.stderr)
            return 2
        colour = sys.stdout.isatty() and not os.environ.get("NO_COLOR")
        settings = make_settings(tool, root, formats)
        options = Options(ninja, "n" in flags, "v" in flags, colour,
                          jobs=parallel_runs(flags["j"]) if "j" in flags else 0,
                          explain=explaining, ninja_path=find_ninja())
        if watching:
            from .watch import watch     # pyinotify is needed only here
            return watch(settings, options)
        return build(settings, options)
    except Refused as error:
        print(f"scrivel-build: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"scrivel-build: {show(error.filename or '')}: {error.strerror}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        # Interrupted before Ninja ran, e.g. waiting for another build.
        print("scrivel-build: interrupted", file=sys.stderr)
        return INTERRUPTED


def stop(number: int, frame: object) -> None:
    raise KeyboardInterrupt()


def run() -> None:
    # SIGTERM ends a build as Ctrl-C does, with the same status.
    signal.signal(signal.SIGTERM, stop)
    sys.exit(main(sys.argv))
