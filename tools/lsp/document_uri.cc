/*
 * Converts between "file:" URIs and disk paths. Decoding accepts only an empty or "localhost"
 * authority, decodes each %XX escape, refuses a malformed escape or a NUL byte, and drops the
 * slash before a drive letter. Encoding escapes every byte outside a small plain set as uppercase
 * %XX and puts a slash before a path that does not start with one.
 */
#include "tools/lsp/document_uri.h"

namespace vantor {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a byte that is not a hex digit, which the decoder treats as a bad escape.
  return -1;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes a path keeps as they are in a URI; every other is escaped.
bool plain(unsigned char c) {
  // ':' stays plain so that a drive such as "C:" comes out unescaped.
  return is_letter(char(c)) || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' ||
         c == ':';
}

}  // namespace

bool file_path_of_uri(std::string_view uri, std::string &path) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme) return false;
  uri.remove_prefix(scheme.size());
  // An authority other than the empty one or "localhost" is another machine.
  size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return false;
  if (slash != 0 && uri.substr(0, slash) != "localhost") return false;
  uri.remove_prefix(slash);
  path.clear();
  for (size_t at = 0; at < uri.size(); ++at) {
    char c = uri[at];
    if (c == '%') {
      // Both digits must be present: for "/a%2", at + 2 is not below the size, so the escape
      // fails.
      int high = at + 2 < uri.size() ? hex_digit(uri[at + 1]) : -1;
      int low = high >= 0 ? hex_digit(uri[at + 2]) : -1;
      if (low < 0) return false;
      c = char(high * 16 + low);
      at += 2;
    }
    // A NUL is refused whether it is written literally or decoded from %00.
    if (c == 0) return false;
    path += c;
  }
  // "/C:/a" names a drive's path.
  if (path.size() >= 3 && path[0] == '/' && is_letter(path[1]) && path[2] == ':') path.erase(0, 1);
  return true;
}

std::string uri_of_file_path(std::string_view path) {
  std::string uri = "file://";
  if (!path.empty() && path[0] != '/') uri += '/';
  constexpr char digits[] = "0123456789ABCDEF";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (plain(byte)) {
      uri += c;
    } else {
      uri += '%';
      // The high and low four bits each pick an uppercase digit, so a space (0x20) becomes "%20".
      uri += digits[byte >> 4];
      uri += digits[byte & 15];
    }
  }
  return uri;
}

}  // namespace vantor
