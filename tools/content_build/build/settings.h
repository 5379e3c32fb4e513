// What one build of a content root is made of: the tool, the root, the
// formats; and the checks that make them fit.
#pragma once

#include <map>
#include <string>
#include <vector>

// The tool keeps paths in 256-byte buffers: 255 bytes and the terminator.
constexpr size_t path_limit = 255;

struct settings_t {
  std::string tool;                            // real path of the staged tool
  std::string base;                            // the tool's base directory B
  std::string root;                            // the content root, relative to B
  std::map<std::string, std::string> formats;  // extension -> kind

  std::string source() const { return base + "/" + root; }
  std::string resources() const { return base + "/rsrc/" + root; }
  std::string cache() const { return resources() + "/@cache"; }
  std::string dep() const { return resources() + "/@dep"; }
  std::string build_folder() const { return resources() + "/@build"; }
  // The record of these settings in the build state; NUL never occurs in a path.
  std::string to_bytes() const;
};

// The kinds a file can be checked as; "none" converts without a check.
const std::vector<std::string> &kinds();
std::map<std::string, std::string> default_formats();
// A file's kind from its extension, matched exactly: the extension follows
// the last dot of the name, and a leading dot starts none.
std::string kind_of(const std::string &path, const std::map<std::string, std::string> &formats);
// The formats of a settings record, or false when it is no record.
bool formats_from_bytes(const std::string &record, std::map<std::string, std::string> &formats);

// EXT=KIND, EXT with or without its dot.
bool parse_format(const std::string &text, std::string &ext, std::string &kind);
std::string format_expected(const std::string &text);

// The tool's real path and base directory (cut before its last /bin/).
bool base_directory(const std::string &tool, std::string &real, std::string &base);
// The root as the tool gets it: relative, plain names, no trailing '/'.
bool normal_root(const std::string &root, std::string &normal);
bool make_settings(const std::string &tool, const std::string &root, const std::map<std::string, std::string> &formats,
                   settings_t &settings);
bool path_inside(const std::string &path, const std::string &folder);
