/* Unit text grammar: checks that a unit text file is well formed. */

%code requires {
#include "tools/conv/scrivel/parse/parse_context.h"
#include "tools/conv/scrivel/zox/zox_token_text.h"

// Both value types are plain bytes; saying so lets the stacks grow past
// their first 200 entries when this parser is compiled as C++.
#define SCRIVEL_ZOX_STYPE_IS_TRIVIAL 1
#define SCRIVEL_ZOX_LTYPE_IS_TRIVIAL 1
}

%code {
#include "tools/conv/scrivel/zox/zox_scanner.h"
#include "tools/conv/scrivel/zox/zox_unit_name.h"

using namespace vantor;

// Tells an editor's server of a part read whole.
#define PART(kind, place) \
  if (context.marks != nullptr) \
    context.marks->part(part_kind_t::kind, {uint32_t((place).first_line), uint32_t((place).first_column), \
                                            uint32_t((place).last_line), uint32_t((place).last_column)})

static void scrivel_zox_error(parse_context_t &context, const char *message) {
  report_error(context, "%s. Most likely missing '}', '[', ']', ':', attribute value or quote(\") error",
               message);
}
}

%define api.prefix {scrivel_zox_}
%define api.value.type {vantor::token_text_t}
%locations
%parse-param {vantor::parse_context_t &context}
%lex-param {vantor::parse_context_t &context}

%token TK_FILE_MAGIC TK_BRACE_HINT TK_STRING TK_DEC_INT TK_INT TK_SIGNED_INT
%token TK_FLOATING_POINT TK_NAME TK_NAMESPACE_CLASS TK_TOKEN

%start file

%%

file
  : %empty
  | TK_FILE_MAGIC '{' units0 '}'
  | TK_FILE_MAGIC { report_error(context, "Missing opening { after file magic"); } units0 '}'
  | TK_BRACE_HINT units
  | attributes
  | error
  ;

units0
  : %empty
  | units
  ;

units
  : unit
  | units unit
  ;

unit
  : classname ':' token '{' attributes0 '}'
    {
      PART(unit, @$);
      context.messages_enabled = true;
      context.unit_type.clear();
      context.attribute.clear();
      context.attribute_line = -1;
    }
  | classname { report_error(context, "Missing ':' between unit type and unit name"); } token '{' attributes0 '}'
  | classname ':' token { report_error(context, "Missing opening { in unit"); } attributes0 '}'
  | error '}'
  ;

classname
  : TK_NAME
    {
      PART(unit_type, @1);
      context.unit_type.assign($1.text);
      context.attribute.clear();
    }
  | TK_NAMESPACE_CLASS
    {
      PART(unit_type, @1);
      context.unit_type.assign($1.text);
      context.attribute.clear();
    }
  ;

attributes0
  : %empty
  | attributes
  ;

attributes
  : attribute
  | attributes attribute
  ;

attribute
  : attribute_name ':' expression { PART(attribute, @$); context.messages_enabled = true; }
  /* After an attribute that needed recovery the rest of it is noise: stay
     quiet until an attribute or unit is read whole again. */
  | error ':' expression { context.messages_enabled = false; }
  ;

attribute_name
  : TK_NAME
    {
      context.attribute.assign($1.text);
      context.attribute_line = @1.first_line;
    }
  | TK_NAME '[' ']'
    {
      context.attribute.format("%s[]", $1.text);
      context.attribute_line = @1.first_line;
    }
  | TK_NAME '[' TK_DEC_INT ']'
    {
      context.attribute.format("%s[]", $1.text);
      context.attribute_line = @1.first_line;
    }
  ;

expression
  : TK_STRING
  | TK_TOKEN
  | TK_NAME
  | TK_DEC_INT
  | TK_INT
  | TK_SIGNED_INT
  | TK_FLOATING_POINT
  | vector2
  | vector3
  | vector4
  | quaternion
  | compound
  | error
  ;

compound
  : vector3 numeric
  | vector3 vector3
  | vector3 quaternion
  | vector3 numeric quaternion
  | vector3 vector3 quaternion
  | vector4 vector4 vector4 vector4
  ;

quaternion
  : '(' numeric ';' numeric ',' numeric ',' numeric ')'
  ;

vector2
  : '(' numeric ',' numeric ')'
  ;

vector3
  : '(' numeric ',' numeric ',' numeric ')'
  ;

vector4
  : '(' numeric ',' numeric ',' numeric ',' numeric ')'
  ;

numeric
  : TK_DEC_INT
  | TK_INT
  | TK_SIGNED_INT
  | TK_FLOATING_POINT
  ;

token
  : TK_NAME { PART(unit_name, @1); zox_check_component_length(context, $1.text); }
  | TK_TOKEN { PART(unit_name, @1); zox_check_components(context, $1.text); }
  | TK_DEC_INT { PART(unit_name, @1); zox_check_component_length(context, $1.text); }
  | TK_INT { PART(unit_name, @1); zox_check_component_length(context, $1.text); }
  | TK_FLOATING_POINT { PART(unit_name, @1); zox_check_number_name(context, $1.text); }
  ;

%%
