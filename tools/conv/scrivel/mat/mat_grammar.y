/* Grammar of the material text format: one material block of typed
   attribute lines. It only validates; nothing is built from the text. */

%define api.prefix {scrivel_material_}
%define api.value.type {mat_value_t}
%locations
%parse-param {vantor::parse_context_t &context}
%lex-param {vantor::parse_context_t &context}
%expect 0

%code requires {
#include <cstdint>

namespace vantor {
class parse_context_t;
}

// Every token carries whether the last integer scanned was negative. Kept in
// a struct: the parser gives an empty rule the value of an unset stack slot,
// which may be copied as bytes but is not a valid bool to load.
struct mat_value_t {
  bool negative;
};

// Value and location are plain data, so a parser compiled as C++ may still
// move its stacks to the heap and grow them past their first 200 entries.
#define SCRIVEL_MATERIAL_STYPE_IS_TRIVIAL 1
#define SCRIVEL_MATERIAL_LTYPE_IS_TRIVIAL 1
}

%code {
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_context.h"

using vantor::report_error;
using vantor::report_error_at;

// Tells an editor's server of a part read whole.
#define PART(kind, place) \
  if (context.marks != nullptr) \
    context.marks->part(vantor::part_kind_t::kind, {uint32_t((place).first_line), uint32_t((place).first_column), \
                                                    uint32_t((place).last_line), uint32_t((place).last_column)})

static void scrivel_material_error(vantor::parse_context_t &context, const char *message) {
  report_error(context, "%s.  Most likely missing '{', '}', '[', ']', ',' or attribute value.",
               message);
}
}

%token TK_MATERIAL 258
%token TK_ADD_AMBIENT 259
%token TK_AMBIENT 260
%token TK_AUX 261
%token TK_COLOR 262
%token TK_CONTROLLER 263
%token TK_DIFFUSE 264
%token TK_EMISSION 265
%token TK_ENV_FACTOR 266
%token TK_FRESNEL 267
%token TK_MATTER 268
%token TK_NORMALIZE 269
%token TK_REFLECTION 270
%token TK_REFLECTION2 271
%token TK_SHADOW_BIAS 272
%token TK_SHININESS 273
%token TK_SPECULAR 274
%token TK_SUBSTANCE 275
%token TK_TEXTURE 276
%token TK_TEXTURE_NAME 277
%token TK_TINT 278
%token TK_TINT_OPACITY 279
%token TK_QUEUE_BIAS 280
%token TK_INVALID_NAME 281
%token TK_INT 282
%token TK_FLOATING_POINT 283
%token TK_STRING 284

%start file

%%

file
  : material_block
  ;

material_block
  : TK_MATERIAL colon TK_STRING '{' attributes '}' { PART(material, @$); }
  | TK_MATERIAL colon TK_STRING { report_error(context, "Missing '{'"); } attributes '}'
  | error '}'
  ;

attributes
  : %empty
  | attributes attribute { PART(attribute, @2); }
  ;

attribute
  : TK_ADD_AMBIENT colon numeric
  | TK_AMBIENT colon vector3
  | TK_AUX index colon value
  | TK_COLOR index colon value
  | TK_CONTROLLER colon TK_STRING
  | TK_DIFFUSE colon vector3
  | TK_EMISSION colon vector3
  | TK_ENV_FACTOR colon vector3
  | TK_FRESNEL colon vector2
  | TK_MATTER colon TK_STRING
  | TK_NORMALIZE
  | TK_REFLECTION colon numeric
  | TK_REFLECTION2 colon numeric
  | TK_SHADOW_BIAS colon numeric
  | TK_SHININESS colon numeric
  | TK_SPECULAR colon vector3
  | TK_SUBSTANCE colon TK_STRING
  | TK_TEXTURE index colon TK_STRING
  | TK_TEXTURE_NAME index colon TK_STRING
  | TK_TINT colon vector3
  | TK_TINT_OPACITY colon numeric
  | TK_QUEUE_BIAS colon TK_INT
  | TK_INVALID_NAME index ':' value
  | error ':' value
  ;

index
  : %empty
  | '[' TK_INT ']' {
      // The closing bracket may sit on a later line than the number.
      if ($2.negative) report_error_at(context, static_cast<uint32_t>(@2.first_line), "Negative integer as index");
    }
  | '[' ']' { report_error(context, "Missing attribute index"); }
  ;

colon
  : %empty { report_error(context, "Missing ':'"); }
  | ':'
  ;

value
  : numeric
  | vector2
  | vector3
  | vector4
  ;

vector2
  : '{' numeric ',' numeric '}'
  ;

vector3
  : '{' numeric ',' numeric ',' numeric '}'
  ;

vector4
  : '{' numeric ',' numeric ',' numeric ',' numeric '}'
  ;

numeric
  : TK_INT
  | TK_FLOATING_POINT
  ;
