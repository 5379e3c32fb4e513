/*
 * Turns the tool path, the root and the format overrides into checked settings, and writes them as
 * a record. make_settings runs base_directory first, then normal_root, lays the overrides over the
 * default formats, then checks that the source is a folder, fits path_limit and does not overlap
 * the output trees; each failing check prints one error and returns false. to_bytes and
 * formats_from_bytes share one NUL-separated layout.
 */
#include "tools/content_build/build/settings.h"

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/scan/name_checks.h"

std::string settings_t::to_bytes() const {
  // Tool "T", base "B", root "r" and formats {zox: zox} give "T\0B\0r\0zox\0zox"; the map yields
  // its pairs in key order, so equal settings always give equal bytes.
  std::string out = tool + '\0' + base + '\0' + root;
  for (const auto &[ext, kind] : formats) out += '\0' + ext + '\0' + kind;
  return out;
}

const std::vector<std::string> &kinds() {
  // "none" is a kind for --format, but default_formats leaves it out, so the defaults are zox to
  // zox and mat to mat.
  static const std::vector<std::string> all = {"zox", "mat", "none"};
  return all;
}

std::map<std::string, std::string> default_formats() {
  std::map<std::string, std::string> formats;
  for (const std::string &kind : kinds())
    if (kind != "none") formats[kind] = kind;
  return formats;
}

std::string kind_of(const std::string &path, const std::map<std::string, std::string> &formats) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot at or before the name's first character starts no extension: ".zox" and "a/.zox" are
  // "none", as is "a.b/c", whose last dot lies in a folder name.
  if (dot == std::string::npos || dot <= start) return "none";
  // The match is exact and case-sensitive: with the defaults "x.tar.zox" is "zox" but "X.ZOX" is
  // "none".
  auto found = formats.find(path.substr(dot + 1));
  return found == formats.end() ? "none" : found->second;
}

bool formats_from_bytes(const std::string &record, std::map<std::string, std::string> &formats) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t end = record.find('\0', at);
    fields.push_back(record.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Every NUL starts a new field, so a record has 3 + 2k fields: "T\0B\0r" is valid with no
  // formats, while an empty record (one field) or a record with an odd number of format fields is
  // refused.
  if (fields.size() < 3 || (fields.size() - 3) % 2 != 0) return false;
  // The map is cleared only after the shape checks pass, so a false return leaves the caller's
  // formats as they were.
  formats.clear();
  for (size_t i = 3; i < fields.size(); i += 2) formats[fields[i]] = fields[i + 1];
  return true;
}

bool parse_format(const std::string &text, std::string &ext, std::string &kind) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  ext = text.substr(0, eq);
  // Only one leading dot is dropped: ".zox=mat" gives "zox", "..zox=mat" keeps ".zox".
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  kind = text.substr(eq + 1);
  bool known = false;
  for (const std::string &k : kinds()) known = known || k == kind;
  // "=zox" and ".=zox" both leave the extension empty and are refused; a kind outside kinds() is
  // refused too.
  return known && !ext.empty() && ext.find('/') == std::string::npos;
}

std::string format_expected(const std::string &text) {
  return "--format " + printable(text) + ": expected EXT=zox, EXT=mat or EXT=none";
}

bool base_directory(const std::string &tool, std::string &real, std::string &base) {
  if (!try_real_path(tool, real) || !is_executable_file(real)) {
    say_error(printable(tool) + ": not an executable file");
    return false;
  }
  // /proc/self/exe arrives in a 256-unit buffer; a longer path would be cut.
  if (real.size() > path_limit) {
    say_error(printable(tool) + ": the tool's path is longer than " + std::to_string(path_limit) + " bytes");
    return false;
  }
  if (!valid_utf8(real)) {
    say_error(printable(real) + ": the base directory's path is not UTF-8, which the tool cannot carry");
    return false;
  }
  // The last "/bin/" is cut, so "/a/bin/b/bin/t/scrivel" gives the base "/a/bin/b".
  size_t cut = real.rfind("/bin/");
  if (cut == std::string::npos) {
    say_error(printable(tool) + ": the tool must be staged as <base>/bin/<name>/scrivel");
    return false;
  }
  if (real.find_first_of("\n\r") != std::string::npos) {
    say_error(printable(tool) + ": a line break in the path cannot be built");
    return false;
  }
  base = real.substr(0, cut);
  return true;
}

bool normal_root(const std::string &root, std::string &normal) {
  std::string shown = "root '" + printable(root) + "': ";
  size_t end = root.find_last_not_of('/');
  // Trailing slashes are stripped: "art//" becomes "art", while "///" becomes empty and is
  // refused.
  normal = end == std::string::npos ? "" : root.substr(0, end + 1);
  if (normal.empty() || root[0] == '/') {
    say_error(shown + "must be a folder relative to the base directory");
    return false;
  }
  bool plain = root.find('\\') == std::string::npos;
  // The loop visits every '/'-separated part including the last, so "a//b", "a/./b" and "a/.." are
  // refused; a backslash anywhere is refused as well.
  for (size_t at = 0; plain && at <= normal.size();) {
    size_t slash = normal.find('/', at);
    if (slash == std::string::npos) slash = normal.size();
    std::string part = normal.substr(at, slash - at);
    plain = !part.empty() && part != "." && part != "..";
    at = slash + 1;
  }
  if (!plain) {
    say_error(shown + "use plain folder names separated by '/'");
    return false;
  }
  if (root[0] == '-' || root[0] == '+') {
    say_error(shown + "the tool would not read it as the value of -root");
    return false;
  }
  if (root.find_first_of("\n\r") != std::string::npos) {
    say_error(shown + "a line break cannot be built");
    return false;
  }
  if (!valid_utf8(root)) {
    say_error(shown + "not UTF-8, which the tool cannot carry");
    return false;
  }
  return true;
}

bool path_inside(const std::string &path, const std::string &folder) {
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  // The folder is matched with a '/' after it, so "a/b/c" is inside "a/b" but "a/bc" is not.
  return path == top || path.compare(0, top.size() + 1, top + "/") == 0;
}

bool make_settings(const std::string &tool, const std::string &root, const std::map<std::string, std::string> &formats,
                   settings_t &settings) {
  if (!base_directory(tool, settings.tool, settings.base) || !normal_root(root, settings.root)) return false;
  settings.formats = default_formats();
  // An override replaces the default of its extension only: {zox: none} turns off the check for
  // .zox and keeps mat.
  for (const auto &[ext, kind] : formats) settings.formats[ext] = kind;
  std::string source = settings.source();
  if (!is_folder(source)) {
    say_error(printable(source) + ": not a folder");
    return false;
  }
  if (source.size() > path_limit) {
    say_error(printable(source) + ": longer than " + std::to_string(path_limit) + " bytes");
    return false;
  }
  // Outputs inside the source tree would be scanned as sources, and sources
  // inside the output trees could be removed as stale outputs.
  std::string real_source = resolved_path(source), real_resources = resolved_path(settings.resources());
  // Both paths are compared after resolved_path, in both directions.
  if (path_inside(real_source, real_resources) || path_inside(real_resources, real_source)) {
    say_error("root '" + printable(settings.root) + "': the source tree " + printable(real_source) +
              " and the output trees under " + printable(real_resources) + " overlap");
    return false;
  }
  return true;
}
