"""One table of highlighting cases for every editor: in a line of a
format, the first character of `target` (searched from `start`) has
the class given."""

from typing import NamedTuple


class Case(NamedTuple):
    format: str
    text: str
    target: str
    cls: str
    start: int = 0


CLASSES = ("keyword", "name", "number", "string", "escape", "comment", "punctuation", "invalid")

CASES = [
    Case("zox", "ZoxNunit", "ZoxNunit", "keyword"),
    Case("zox", "@include \"units/a.zox\"", "include", "keyword"),
    Case("zox", "@include \"units/a.zox\"", "units", "string"),
    # A keyword of the directive used as a name is a name.
    Case("zox", "  include: 3", "include", "name"),
    Case("zox", "vehicle : units.jeep", "vehicle", "name"),
    Case("zox", "  model: \"a\\x41b\"", "\\x41", "escape"),
    Case("zox", "  model: \"a\\\"b\"", "\\\"", "escape"),
    Case("zox", "  model: \"a\\\"b\" // after", "b", "string", 12),
    Case("zox", "  seats: 4 // four seats", "//", "comment"),
    Case("zox", "  seats: 4 // four seats", "four", "comment"),
    Case("zox", "  seats: 4 # four", "four", "comment"),
    Case("zox", "/* a */ seats: 4", "a", "comment"),
    Case("zox", "/* a */ seats: 4", "seats", "name"),
    Case("zox", "  seats: 4 // four seats", "4", "number"),
    Case("zox", "  mass: -1.5e3f", "-1.5e3f", "number"),
    Case("zox", "  mask: 0x1F", "0x1F", "number"),
    Case("zox", "  bits: $3f800000", "$3f800000", "number"),
    Case("zox", "  at: (1, 2)", "(", "punctuation"),
    Case("zox", "  at: (1, 2)", ",", "punctuation"),
    Case("zox", "{", "{", "punctuation"),
    Case("mat", "material: \"walls/brick\" {", "material", "keyword"),
    Case("mat", "material: \"walls/brick\" {", "walls", "string"),
    Case("mat", "material: \"walls/brick\" {", ":", "punctuation"),
    Case("mat", "    texture_name[0]: \"a/b\" # c", "texture_name", "keyword"),
    Case("mat", "    texture_name[0]: \"a/b\" # c", "[", "punctuation"),
    Case("mat", "    texture_name[0]: \"a/b\" # c", "0", "number"),
    Case("mat", "    texture_name[0]: \"a/b\" # c", "c", "comment", 20),
    Case("mat", "    reflection2: 0.5 // end", "reflection2", "keyword"),
    Case("mat", "    reflection2: 0.5 // end", "0.5", "number"),
    Case("mat", "    reflection2: 0.5 // end", "end", "comment"),
    # A keyword with more letters is no keyword, and the format has no other names.
    Case("mat", "    materials: 1", "materials", "invalid"),
    Case("mat", "    matter: \"a\\\"b\"", "\\\"", "escape"),
]
