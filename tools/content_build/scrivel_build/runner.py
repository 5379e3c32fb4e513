"""Runs Ninja in the build folder and passes its output on, keeping what the
summary needs: which batches failed and the tool's messages of each."""

import re
import signal
import subprocess
import sys
from dataclasses import dataclass, field

from .stamps import BATCH_FOLDER

FAILED = re.compile(rb"^FAILED: (?:\S*/)?" + BATCH_FOLDER.encode() + rb"/([0-9a-f-]+)\.done")
STATUS = re.compile(rb"^\[\d+/\d+\] ")


@dataclass
class NinjaRun:
    status: int
    ran_nothing: bool = False
    # The lines the tool printed for each failed batch, by batch id.
    failed: dict[str, list[bytes]] = field(default_factory=dict)


def run_ninja(build_dir: str, options: list[str], verbose: bool, lock: int,
              quiet: bool = False) -> NinjaRun:
    """Runs Ninja with the build lock, which it keeps should this process die.
    Ctrl-C reaches Ninja too, which stops its runs and ends; this process
    waits for that and then records what was done. SIGTERM is passed on."""
    try:
        process = subprocess.Popen(["ninja", *options], cwd=build_dir, stdout=subprocess.PIPE,
                                   pass_fds=(lock,))
    except OSError as error:
        print(f"scrivel-build: cannot run ninja: {error.strerror}", file=sys.stderr)
        return NinjaRun(127)

    def pass_on(number: int, frame: object) -> None:
        process.send_signal(number)

    previous = {n: signal.signal(n, pass_on) for n in (signal.SIGINT, signal.SIGTERM)}
    try:
        return _follow(process, verbose, quiet)
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)


def _follow(process: "subprocess.Popen[bytes]", verbose: bool, quiet: bool) -> NinjaRun:
    """Ninja's FAILED: block names only a stamp and a command line; by default
    it is left out, so the tool's messages stand alone (-v keeps it)."""
    assert process.stdout is not None
    run = NinjaRun(0)
    out = sys.stdout.buffer
    current: "list[bytes] | None" = None
    skip_command = False
    for line in process.stdout:
        failed = FAILED.match(line)
        if failed:
            current = run.failed.setdefault(failed.group(1).decode(), [])
            skip_command = True
            if verbose:
                out.write(line)
            continue
        if skip_command:
            skip_command = False
            if verbose:
                out.write(line)
            continue
        if STATUS.match(line) or line.startswith(b"ninja: "):
            current = None
            if line.startswith(b"ninja: no work to do"):
                run.ran_nothing = True
            if quiet:
                continue
        elif current is not None:
            current.append(line)
        out.write(line)
        out.flush()
    run.status = process.wait()
    return run
