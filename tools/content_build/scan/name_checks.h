// Why a source path cannot be handed to the tool through Ninja: the code of
// the first reason, or null. scrivel_build/scan.py words each code.
#pragma once

#include <cstddef>
#include <string>

// Well-formed UTF-8 as Python's strict decoder takes it: no overlong forms,
// no surrogates, nothing above U+10FFFF.
inline bool valid_utf8(const std::string &text) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > n) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += length;
  }
  return true;
}

// The engine's folder listing skips names beginning with '.' or '@' (its own
// @cache and @dep, and anything hidden): they are not content at any depth.
inline bool hidden_name(const char *name) { return name[0] == '.' || name[0] == '@'; }

// A relative path with a hidden name at any depth.
inline bool hidden_path(const std::string &path) {
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && hidden_name(path.c_str() + at)) return true;
    at = end + 1;
  }
  return false;
}

// cache_prefix: bytes of the cache path in front of a file's path, or 0 for a folder.
inline const char *name_problem(const std::string &path, size_t cache_prefix) {
  if (path.find_first_of("\n\r") != std::string::npos) return "linebreak";
  if (path.find('\t') != std::string::npos) return "tab";
  if (!valid_utf8(path)) return "utf8";
  if (!path.empty() && path[0] == '-') return "dash";
  if (cache_prefix && cache_prefix + path.size() > 255) return "long";
  return nullptr;
}
