#pragma once

// Test-only: a strict JSON parser (RFC 8259), enough to prove that the trace
// is valid JSON and to read its events back.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::test {

struct json_value_t {
  enum kind_t { null_kind, bool_kind, number_kind, string_kind, array_kind, object_kind } kind = null_kind;
  bool boolean = false;
  double number = 0;
  std::string text;  // string value, UTF-8
  std::vector<json_value_t> items;
  std::map<std::string, json_value_t> members;

  // Answers null when the key is missing, which is always the case for a value that is not an
  // object, since only objects fill members.
  const json_value_t *find(const std::string &key) const {
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
};

class json_parser_t {
 public:
  explicit json_parser_t(const std::string &input) : s(input) {}

  // Whole input: one value surrounded by white space only.
  bool parse(json_value_t &out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return at == s.size();
  }

 private:
  // A reference, not a copy: the input must outlive the parser, as it does within parse_json.
  const std::string &s;
  size_t at = 0;

  bool more() const { return at < s.size(); }
  char peek() const { return more() ? s[at] : '\0'; }
  void skip_space() {
    while (more() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  bool literal(const char *word) {
    size_t n = std::char_traits<char>::length(word);
    // compare clips at the end of the input, so a cut-off word such as "tru" fails rather than
    // reading past it.
    if (s.compare(at, n, word) != 0) return false;
    at += n;
    return true;
  }

  bool value(json_value_t &out, int depth) {
    // Past 64 levels of arrays or objects the input fails instead of deepening the recursion.
    if (depth > 64) return false;
    char c = peek();
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = json_value_t::string_kind;
      return string_value(out.text);
    }
    if (c == 't' && literal("true")) {
      out.kind = json_value_t::bool_kind;
      out.boolean = true;
      return true;
    }
    if (c == 'f' && literal("false")) {
      out.kind = json_value_t::bool_kind;
      return true;
    }
    // null leaves kind at its default null_kind, so this relies on out being fresh.
    if (c == 'n' && literal("null")) return true;
    return number(out);
  }

  bool object(json_value_t &out, int depth) {
    out.kind = json_value_t::object_kind;
    ++at;
    skip_space();
    if (peek() == '}') return ++at, true;
    while (true) {
      skip_space();
      std::string key;
      if (peek() != '"' || !string_value(key)) return false;
      skip_space();
      if (peek() != ':') return false;
      ++at;
      skip_space();
      json_value_t member;
      if (!value(member, depth + 1)) return false;
      // A repeated key keeps its last value.
      out.members[key] = std::move(member);
      skip_space();
      if (peek() == ',') {
        ++at;
        continue;
      }
      if (peek() == '}') return ++at, true;
      // After a comma the loop demands a key, so a trailing comma as in {"a":1,} fails.
      return false;
    }
  }

  bool array(json_value_t &out, int depth) {
    out.kind = json_value_t::array_kind;
    ++at;
    skip_space();
    if (peek() == ']') return ++at, true;
    while (true) {
      skip_space();
      json_value_t item;
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      skip_space();
      if (peek() == ',') {
        ++at;
        continue;
      }
      if (peek() == ']') return ++at, true;
      return false;
    }
  }

  bool number(json_value_t &out) {
    size_t begin = at;
    if (peek() == '-') ++at;
    // A leading 0 stands alone: for "01" it reads 0 and leaves the 1, which the caller then
    // rejects.
    if (peek() == '0') {
      ++at;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at;
    } else {
      return false;
    }
    if (peek() == '.') {
      ++at;
      // A point must be followed by a digit, so "1." fails; the exponent below has the same rule.
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++at;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at;
      if (peek() == '+' || peek() == '-') ++at;
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++at;
    }
    out.kind = json_value_t::number_kind;
    out.number = std::stod(s.substr(begin, at - begin));
    return true;
  }

  // For example, 0x100 becomes the two bytes 0xC4 0x80: first 0xC0 | 4, then 0x80 | 0.
  static void put_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(uint32_t &out) {
    // Bounds are checked first so the loop never reads past the input; "1A2b" gives 0x1A2B.
    if (at + 4 > s.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s[at++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= uint32_t(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // Strict UTF-8 of one sequence starting at `at`, copied to `out`.
  bool utf8(std::string &out) {
    // Past the end b answers 0, which is never a continuation byte, so a sequence cut short fails.
    auto b = [&](size_t i) { return at + i < s.size() ? uint8_t(s[at + i]) : uint8_t(0); };
    auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
    uint8_t b0 = b(0);
    size_t n;
    // These ranges reject overlong forms (lead bytes C0 and C1, E0 followed by a byte below A0, F0
    // followed by a byte below 90). They also reject surrogates (ED followed by A0 or above) and
    // values above U+10FFFF (F4 followed by 90 or above, or any lead byte from F5).
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1))
      n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2) && !(b0 == 0xE0 && b(1) < 0xA0) &&
             !(b0 == 0xED && b(1) >= 0xA0))
      n = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3) && !(b0 == 0xF0 && b(1) < 0x90) &&
             !(b0 == 0xF4 && b(1) >= 0x90))
      n = 4;
    else
      return false;
    out.append(s, at, n);
    at += n;
    return true;
  }

  bool string_value(std::string &out) {
    // The caller has already checked that the opening quote is here.
    ++at;
    while (true) {
      if (!more()) return false;
      uint8_t c = uint8_t(s[at]);
      if (c == '"') return ++at, true;
      // JSON requires raw control bytes to be escaped, so they fail here.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!utf8(out)) return false;
        continue;
      }
      ++at;
      if (c != '\\') {
        out += char(c);
        continue;
      }
      if (!more()) return false;
      char e = s[at++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // For example, D801 then DC37 gives 0x10000 + 0x400 + 0x37 = 0x10437.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half with no high half before it fails.
            return false;
          }
          put_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }
};

inline bool parse_json(const std::string &text, json_value_t &out) { return json_parser_t(text).parse(out); }

}  // namespace vantor::test
