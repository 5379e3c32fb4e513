"""Runs Ninja in the build folder and passes its output on. What ran and
how it ended is read afterwards from each batch's own files, not from what
Ninja prints; this only tidies the display."""

import re
import signal
import subprocess
import sys
from dataclasses import dataclass

PROGRESS = re.compile(rb"^\[\d+/\d+\] ")


@dataclass
class NinjaRun:
    status: int                  # Ninja's exit status; -1 when it could not start
    interrupted: bool = False    # this process got SIGINT or SIGTERM while Ninja ran


def run_ninja(ninja: str, build_dir: str, options: list[str], verbose: bool, lock: int,
              quiet: bool = False) -> NinjaRun:
    """Runs Ninja with the build lock, which it keeps should this process die.
    Ctrl-C reaches Ninja too, which stops its runs and ends; this process
    waits for that and then records what was done. SIGTERM is passed on."""
    try:
        process = subprocess.Popen([ninja, *options], cwd=build_dir, stdout=subprocess.PIPE,
                                   pass_fds=(lock,))
    except OSError as error:
        print(f"scrivel-build: cannot run {ninja}: {error.strerror}", file=sys.stderr)
        return NinjaRun(-1)
    run = NinjaRun(0)

    def pass_on(number: int, frame: object) -> None:
        run.interrupted = True
        process.send_signal(number)

    previous = {n: signal.signal(n, pass_on) for n in (signal.SIGINT, signal.SIGTERM)}
    try:
        _follow(process, verbose, quiet)
        run.status = process.wait()
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
    return run


def _follow(process: "subprocess.Popen[bytes]", verbose: bool, quiet: bool) -> None:
    """Ninja's FAILED: line and the command line after it name only a stamp
    and a shell command; they are left out unless -v, so the tool's messages
    stand alone. Quiet leaves out Ninja's progress lines as well."""
    assert process.stdout is not None
    out = sys.stdout.buffer
    skip_command = False
    for line in process.stdout:
        if line.startswith(b"FAILED: "):
            skip_command = True
            if verbose:
                out.write(line)
            continue
        if skip_command:
            skip_command = False
            if verbose:
                out.write(line)
            continue
        if quiet and (PROGRESS.match(line) or line.startswith(b"ninja: ")):
            continue
        out.write(line)
        out.flush()
