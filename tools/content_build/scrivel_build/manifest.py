"""The Ninja file of a content root: one edge per batch. An edge's only
output is the batch's stamp, which its command writes after the tool
succeeded, and it has no inputs: the change detector deletes the stamp of
every batch that must run, so Ninja decides nothing by time and stats one
file per batch. The file names live in list files that the batch command,
scrivel-batch, hands to the tool, which keeps the Ninja file small enough to
read in milliseconds."""

import os


from .batches import Batch
from .ninja_writer import NinjaWriter, shell_quote
from .settings import Settings
from .stamps import list_name, log_name, stamp_name, status_name
from .tool_command import tool_args

# Installed beside this package, as the scanner is.
BATCH_COMMAND = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                             "scrivel-batch")


def manifest(settings: Settings, batches: list[Batch]) -> str:
    w = NinjaWriter("Converts a content root with scrivel. "
                    "Written by scrivel-build: edits are lost.")
    w.variable("ninja_required_version", "1.10")
    commands = {kind: " ".join(map(shell_quote, tool_args(settings, kind)))
                for kind in {b.kind for b in batches}}
    # The command keeps the run's output and exit status beside the stamp:
    # the summary counts from those, whatever Ninja prints. As a generator
    # edge it runs only when its stamp is missing, not when Ninja's log lacks
    # it: the change detector alone decides what runs. A simple command, so
    # Ninja's shell execs it and a batch starts no process but the tool.
    w.variable("batch", shell_quote(BATCH_COMMAND))
    w.rule("scrivel", "$batch $list $log $status $out $tool", "scrivel $what", generator=True)
    for batch in batches:
        count = f"{len(batch.files)} file" + ("s" if len(batch.files) > 1 else "")
        variables = {"list": list_name(batch.id), "log": log_name(batch.id),
                     "status": status_name(batch.id),
                     "what": f"{batch.folder.decode() or '.'} ({count})",
                     "tool": commands[batch.kind]}
        w.build([stamp_name(batch.id)], "scrivel", variables)
    return w.text()
