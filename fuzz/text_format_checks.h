#pragma once

// Test-only: the invariants that both text formats must keep on any input.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "vcore/ufs/mem_file.h"

namespace scrivel_fuzz {

using parse_entry_t = bool (*)(const char *root, const char *path, vantor::file_t *file);

struct parse_run_t {
  bool accepted;
  std::vector<posted_t> messages;
};

inline parse_run_t parse_text(parse_entry_t parse, const std::string &text) {
  std::unique_ptr<vantor::mem_file_t> file = vantor::create_mem_file();
  FUZZ_CHECK(file->write(text.data(), uint32_t(text.size())));
  // The entries read from offset 0 whatever the position says.
  file->position = text.size() / 2;
  parse_run_t run;
  message_log().take();
  run.accepted = parse("fuzzroot", "fuzz/file.txt", file.get());
  run.messages = message_log().take();
  FUZZ_CHECK(file->position == text.size() / 2);
  return run;
}

inline std::string replace_bytes(std::string text, char from, char to) {
  for (char &c : text)
    if (c == from) c = to;
  return text;
}

// The include directive asks for exactly one space after its keyword, the one
// place where a space and a carriage return differ; a CR there is kept.
inline std::string cr_to_space_outside_include(std::string text) {
  static const std::string keyword = "include";
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\r' && !(i >= keyword.size() && text.compare(i - keyword.size(), keyword.size(), keyword) == 0))
      text[i] = ' ';
  return text;
}

// Drops the carriage return of every CR LF pair.
inline std::string without_cr_before_lf(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

inline std::string without_cr(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  return out;
}

inline std::vector<posted_t> map_texts(std::vector<posted_t> messages, std::string (*map)(const std::string &)) {
  for (posted_t &m : messages) m.text = map(m.text);
  return messages;
}

// Every parse message has the form "[root] path(line): ..." at error level,
// with a line that exists in the text, or the one after it (a comment or
// directive on the last line counts a line end that is not there); a text is
// accepted exactly when nothing was reported about it.
inline void check_messages(const parse_run_t &run, const std::string &text) {
  FUZZ_CHECK(run.accepted == run.messages.empty());
  uint64_t lines = 2;
  for (char c : text) lines += c == '\n';
  const std::string head = "[fuzzroot] fuzz/file.txt(";
  for (const posted_t &m : run.messages) {
    FUZZ_CHECK(m.level == vantor::msg_level_error);
    FUZZ_CHECK(m.text.compare(0, head.size(), head) == 0);
    size_t close = m.text.find("): ", head.size());
    FUZZ_CHECK(close != std::string::npos && close > head.size());
    uint64_t line = std::stoull(m.text.substr(head.size(), close - head.size()));
    FUZZ_CHECK(line >= 1 && line <= lines);
  }
}

// The scanner's position of the history limit could differ between the text
// with and without its carriage returns; stay well below it.
constexpr size_t max_bytes_for_cr_checks = 16000;

inline std::string escaped(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    if (c >= 32 && c < 127 && c != '\\')
      out.push_back(char(c));
    else
      out += hex;
  }
  return out;
}

// Equal runs, or both are printed before the target stops.
inline void check_same(const parse_run_t &run, bool accepted, const std::vector<posted_t> &messages, const char *what) {
  if (run.accepted == accepted && run.messages == messages) return;
  std::fprintf(stderr, "%s: accepted %d, expected %d\n", what, int(run.accepted), int(accepted));
  for (const posted_t &m : run.messages) std::fprintf(stderr, "  got      %s\n", escaped(m.text).c_str());
  for (const posted_t &m : messages) std::fprintf(stderr, "  expected %s\n", escaped(m.text).c_str());
  invariant_failed(what, __FILE__, __LINE__);
}

inline void check_text_format(parse_entry_t parse, const std::string &known_good, const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  parse_run_t first = parse_text(parse, text);
  check_messages(first, text);

  // Nothing of the scanner or grammar survives a file: the same text gives the
  // same answer and messages, and a good file after any text is still good.
  parse_run_t good = parse_text(parse, known_good);
  FUZZ_CHECK(good.accepted && good.messages.empty());
  parse_run_t again = parse_text(parse, text);
  check_same(again, first.accepted, first.messages, "same text, same result");

  if (size > max_bytes_for_cr_checks || text.find('\r') == std::string::npos) return;

  // A carriage return is a blank, as a space is: outside strings it separates
  // like one, inside strings it is just a byte.
  parse_run_t spaced = parse_text(parse, cr_to_space_outside_include(text));
  // Messages may quote strings, whose CRs (typed or escaped) are compared as blanks.
  auto cr_as_space = [](const std::string &s) { return replace_bytes(s, '\r', ' '); };
  spaced.messages = map_texts(spaced.messages, cr_as_space);
  check_same(spaced, first.accepted, map_texts(first.messages, cr_as_space), "carriage returns read as spaces");

  // Windows line ends: removing the CR of each CR LF changes nothing but the
  // bytes of strings quoted in messages, compared here without their CRs.
  parse_run_t unix_lines = parse_text(parse, without_cr_before_lf(text));
  unix_lines.messages = map_texts(unix_lines.messages, without_cr);
  check_same(unix_lines, first.accepted, map_texts(first.messages, without_cr), "CR LF read as LF");
}

}  // namespace scrivel_fuzz
