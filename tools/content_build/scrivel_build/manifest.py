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


# Batches that must all run go through one run of the tool, up to this many
# files, sparing a process start for each batch: a build that converts a whole
# root runs this many files a process where one folder would be a batch. The
# group still leaves each batch its own stamp and status.
GROUP_FILES = 1000
# Enough groups for every core to have work until the end.
GROUPS_PER_CORE = 4


def groups(batches: list[Batch], dirty: set[str]) -> list[list[Batch]]:
    """The edges of the Ninja file: consecutive dirty batches of one kind
    together, every other batch alone."""
    dirty_files = sum(len(b.files) for b in batches if b.id in dirty)
    cap = min(GROUP_FILES, -(-dirty_files // (GROUPS_PER_CORE * (os.cpu_count() or 1))))
    edges: list[list[Batch]] = []
    size = 0
    for batch in batches:
        last = edges[-1] if edges else []
        if (batch.id in dirty and last and last[0].id in dirty and last[0].kind == batch.kind
                and size + len(batch.files) <= cap):
            last.append(batch)
            size += len(batch.files)
        else:
            edges.append([batch])
            size = len(batch.files)
    return edges


def _what(group: list[Batch]) -> str:
    files = sum(len(b.files) for b in group)
    count = f"{files} file" + ("s" if files > 1 else "")
    first = group[0].folder.decode() or "."
    if len(group) == 1:
        return f"{first} ({count})"
    folders = len({b.folder for b in group}) - 1
    more = f" and {folders} more folder" + ("s" if folders > 1 else "") if folders else ""
    return f"{first}{more} ({count})"


def manifest(settings: Settings, batches: list[Batch], dirty: set[str]) -> str:
    w = NinjaWriter("Converts a content root with scrivel. "
                    "Written by scrivel-build: edits are lost.")
    w.variable("ninja_required_version", "1.10")
    commands = {kind: " ".join(map(shell_quote, tool_args(settings, kind)))
                for kind in {b.kind for b in batches}}
    # The command keeps each batch's output and exit status beside its stamp:
    # the summary counts from those, whatever Ninja prints. As a generator
    # edge it runs only when a stamp is missing, not when Ninja's log lacks
    # it: the change detector alone decides what runs. Ninja's shell execs
    # the command (dash forks even for a lone command), so an edge starts no
    # process but the tool.
    w.variable("batch", shell_quote(BATCH_COMMAND))
    w.rule("scrivel", "exec $batch $runs $tool", "scrivel $what", generator=True)
    for group in groups(batches, dirty):
        runs = [str(len(group))]
        for batch in group:
            runs += [list_name(batch.id), log_name(batch.id), status_name(batch.id),
                     stamp_name(batch.id)]
        variables = {"runs": " ".join(runs), "what": _what(group),
                     "tool": commands[group[0].kind]}
        w.build([stamp_name(b.id) for b in group], "scrivel", variables)
    return w.text()
