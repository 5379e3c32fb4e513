"""The command line of one run of the tool over files of one kind."""

from .settings import Settings


def tool_args(settings: Settings, kind: str) -> list[str]:
    """The tool and its options; the files follow them."""
    args = [settings.tool, "-root", settings.root]
    if kind != "none":
        args += ["-format", kind]
    return args
