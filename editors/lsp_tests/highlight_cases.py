"""One table of highlighting cases for every editor, and for the semantic
tokens of scrivel-lsp, which read the text with the tool's own scanners:
in a line of a format, the first character of `target` (searched from
`start`) has the class given."""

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
    # A material string holds path characters only: any other makes it invalid.
    Case("mat", "    matter: \"a\\\"b\"", "\\\"", "invalid"),
    Case("mat", "    matter: \"a b\"", " b", "invalid"),
    # Only the lower-case keywords are words of the format, and "_" ends one.
    Case("mat", "    Diffuse: {1, 1, 1}", "D", "invalid"),
    Case("mat", "    Diffuse: {1, 1, 1}", "iffuse", "invalid"),
    Case("mat", "    tint_x: 1", "tint", "keyword"),
    Case("mat", "    tint_x: 1", "_", "invalid"),
    Case("mat", "    tint_x: 1", "x", "invalid"),
    Case("mat", "    tint_opacity: 1", "_opacity", "keyword"),
    Case("mat", "    add_ambientx: 1", "x", "invalid"),
    Case("mat", "    reflection2: 1", "2", "keyword"),
    Case("mat", "    shininess: .5", ".5", "number"),
    Case("mat", "    shininess: 5x", "x", "invalid"),
    Case("mat", "    shininess: -2e3", "-2e3", "number"),
    # Numbers and names as the unit text scanner tells them apart.
    Case("zox", "  a: .5", ".5", "number"),
    Case("zox", "  a: 1.5.2", "1.5.2", "name"),
    Case("zox", "  a: 1.5.2", "5.2", "name"),
    Case("zox", "  a: 0X1F", "0X1F", "name"),
    Case("zox", "  a: 0X1F", "X1F", "name"),
    Case("zox", "  a: 12", "12", "number"),
    Case("zox", "  a: 12ab", "12ab", "name"),
    Case("zox", "  a: 1.5e", "1.5e", "name"),
    Case("zox", "  a: 1.5e3f", "1.5e3f", "number"),
    Case("zox", "  a: 1e+5x", "1e+5", "number"),
    Case("zox", "  a: 1e+5x", "x", "name"),
    Case("zox", "  a: -5a", "a", "name", 4),
    Case("zox", "  a: 0x1G", "0x1G", "name"),
    Case("zox", "  a: $3f800000ab", "ab", "name"),
    Case("zox", "  a: 1. 2", ".", "invalid"),
    Case("zox", "ZoxNunitX", "X", "name"),
    Case("zox", "  ZoxNunit: 1", "ZoxNunit", "name"),
    Case("zox", "  a: ns::Cls", "::", "name"),
    Case("zox", "  a: $3f80000", "$", "invalid"),
    Case("zox", "  a: \"ab.c\"", "ab", "string"),
    Case("zox", "  a: \"a\\tb\"", "\\t", "invalid"),
    # "@" starts a directive only at the start of a line, and only a
    # lower-case path is one.
    Case("zox", "  a: 1 @ 2", "@", "invalid"),
    Case("zox", "@include \"Units/Bad.zox\"", "include", "invalid"),
    Case("zox", "@include \"Units/Bad.zox\"", "Units", "invalid"),
    Case("zox", "  a: 1 ` 2", "`", "invalid"),
]
