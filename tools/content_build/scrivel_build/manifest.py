"""The Ninja file of a content root: one edge per batch. An edge's only
output is the batch's stamp, which its command writes after the tool
succeeded, and it has no inputs: the change detector deletes the stamp of
every batch that must run, so Ninja decides nothing by time and stats one
file per batch. The file names live in list files handed to the tool
through xargs, which keeps the Ninja file small enough to read in
milliseconds."""

from .batches import Batch
from .ninja_writer import NinjaWriter, escape_value, shell_quote
from .settings import Settings

BATCH_FOLDER = "b"


def stamp_name(batch_id: str) -> str:
    return f"{BATCH_FOLDER}/{batch_id}.done"


def list_name(batch_id: str) -> str:
    return f"{BATCH_FOLDER}/{batch_id}.list"


def manifest(settings: Settings, batches: list[Batch]) -> str:
    w = NinjaWriter("Converts a content root with scrivel. "
                    "Written by scrivel-build: edits are lost.")
    w.variable("ninja_required_version", "1.10")
    tool = escape_value(shell_quote(settings.tool))
    root = escape_value(shell_quote(settings.root))
    w.rule("scrivel", f"xargs -0 -a $list {tool} -root {root} $format && : > $out",
           "scrivel $what")
    # The stamps alone decide: a batch whose stamp the watcher wrote is not
    # run again for want of a line in Ninja's log.
    w.variable("generator", "1", indent=True)
    for batch in batches:
        count = f"{len(batch.files)} file" + ("s" if len(batch.files) > 1 else "")
        variables = {"list": list_name(batch.id),
                     "what": f"{batch.folder.decode() or '.'} ({count})"}
        if batch.kind != "none":
            variables["format"] = f"-format {batch.kind}"
        w.build([stamp_name(batch.id)], "scrivel", variables)
    return w.text()


def list_bytes(batch: Batch) -> bytes:
    return b"".join(f + b"\0" for f in batch.files)
