"""Writes Ninja files with Ninja's escaping, never by joining strings."""


def escape_value(text: str) -> str:
    """A variable's value: only '$' is special (and line breaks, never given)."""
    return text.replace("$", "$$")


def escape_path(text: str) -> str:
    """A path in a build line: '$', space and ':' escaped. '|' cannot be
    escaped there, so it comes in through the variable `pipe`."""
    return (text.replace("$", "$$").replace(" ", "$ ").replace(":", "$:")
            .replace("|", "${pipe}"))


def shell_quote(text: str) -> str:
    return "'" + text.replace("'", "'\\''") + "'"


class NinjaWriter:
    def __init__(self, header: str) -> None:
        self.lines: list[str] = [f"# {header}", "pipe = |"]

    def variable(self, name: str, value: str, indent: bool = False) -> None:
        self.lines.append(f"{'  ' if indent else ''}{name} = {escape_value(value)}")

    def rule(self, name: str, command: str, description: str, generator: bool = False) -> None:
        """`command` and `description` may refer to variables: escape their
        literal parts with escape_value."""
        self.lines += [f"rule {name}", f"  command = {command}",
                       f"  description = {description}"]
        if generator:
            self.lines.append("  generator = 1")

    def build(self, outputs: list[str], rule: str, variables: dict[str, str]) -> None:
        self.lines.append(f"build {' '.join(map(escape_path, outputs))}: {rule}")
        for key, value in variables.items():
            self.variable(key, value, indent=True)

    def text(self) -> str:
        return "\n".join(self.lines) + "\n"
