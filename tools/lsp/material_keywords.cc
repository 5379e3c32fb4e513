/*
 * Holds the table of the material format's keywords, one entry each, pairing a keyword with a
 * plain description of the value it takes and a snippet in the protocol's snippet syntax. In each
 * snippet, ${n:v} is the n-th tab stop with default text v, and $0 is where the cursor ends.
 */
#include "tools/lsp/material_keywords.h"

namespace vantor {

// The count 23 appears here and in the header's extern declaration, so adding a keyword means
// raising both. If the count exceeds the entries, the extra entries get null pointers. For
// example, "aux" expands to "aux[0]: {0, 0}", with the index and each number as tab stops.
const material_keyword_t material_keywords[23] = {
    {"material", "`material: \"path\" { ... }`: the block that holds every attribute",
     "material: \"${1:path}\" {\n\t$0\n}"},
    {"add_ambient", "a number", "add_ambient: ${1:0}"},
    {"ambient", "three numbers: `{r, g, b}`", "ambient: {${1:1}, ${2:1}, ${3:1}}"},
    {"aux", "an optional index `[n]`, then a number or 2 to 4 numbers in braces: `aux[0]: {x, y}`",
     "aux[${1:0}]: {${2:0}, ${3:0}}"},
    {"color", "an optional index `[n]`, then a number or 2 to 4 numbers in braces: `color[0]: {r, g, b, a}`",
     "color[${1:0}]: {${2:1}, ${3:1}, ${4:1}, ${5:1}}"},
    {"controller", "a path in quotes: `\"a/b\"`", "controller: \"${1:path}\""},
    {"diffuse", "three numbers: `{r, g, b}`", "diffuse: {${1:1}, ${2:1}, ${3:1}}"},
    {"emission", "three numbers: `{r, g, b}`", "emission: {${1:0}, ${2:0}, ${3:0}}"},
    {"env_factor", "three numbers: `{x, y, z}`", "env_factor: {${1:1}, ${2:1}, ${3:1}}"},
    {"fresnel", "two numbers: `{x, y}`", "fresnel: {${1:0}, ${2:1}}"},
    {"matter", "a path in quotes: `\"a/b\"`", "matter: \"${1:path}\""},
    {"normalize", "no value", "normalize"},
    {"reflection", "a number", "reflection: ${1:0}"},
    {"reflection2", "a number", "reflection2: ${1:0}"},
    {"shadow_bias", "a number", "shadow_bias: ${1:0}"},
    {"shininess", "a number", "shininess: ${1:0}"},
    {"specular", "three numbers: `{r, g, b}`", "specular: {${1:1}, ${2:1}, ${3:1}}"},
    {"substance", "a path in quotes: `\"a/b\"`", "substance: \"${1:path}\""},
    {"texture", "an optional index `[n]`, then a path in quotes: `texture[0]: \"a/b\"`",
     "texture[${1:0}]: \"${2:path}\""},
    {"texture_name", "an optional index `[n]`, then a path in quotes: `texture_name[0]: \"a/b\"`",
     "texture_name[${1:0}]: \"${2:path}\""},
    {"tint", "three numbers: `{r, g, b}`", "tint: {${1:1}, ${2:1}, ${3:1}}"},
    {"tint_opacity", "a number", "tint_opacity: ${1:1}"},
    {"queue_bias", "an integer", "queue_bias: ${1:0}"},
};

}  // namespace vantor
