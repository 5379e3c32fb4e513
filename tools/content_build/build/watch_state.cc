/*
 * Reads and rewrites the per-source lines of the build state, each "path\tline\n", only when the
 * state loads and was written under the same settings.
 */
#include "tools/content_build/build/watch_state.h"

#include "tools/content_build/build/detect.h"
#include "tools/content_build/build/source_scan.h"
#include "tools/content_build/build/state.h"

namespace {

bool usable_state(const settings_t &settings, state_t &state, std::string &lines) {
  std::string note;
  return load_state(settings.build_folder(), state, note) && state.settings == settings.to_bytes() &&
         load_files(settings.build_folder(), state, lines);
}

}  // namespace

patched_t patch_state(const settings_t &settings, const state_patch_t &patch) {
  state_t state;
  std::string old_lines;
  // An empty patch touches nothing and counts as written.
  if (patch.empty()) return patched_t::written;
  if (!usable_state(settings, state, old_lines)) return patched_t::no_state;
  std::string lines;
  lines.reserve(old_lines.size() + patch.size() * 64);
  state_patch_t left = patch;
  // Old lines keep their place; a patched one is replaced, or dropped when its patch value is
  // empty; old "a\tX\nb\tY\n" with {b: "", c: "Z"} gives "a\tX\nc\tZ\n".
  for (size_t at = 0; at < old_lines.size();) {
    size_t end = old_lines.find('\n', at);
    if (end == std::string::npos) break;
    // The path runs up to the line's last tab.
    size_t tab = old_lines.rfind('\t', end);
    auto found = left.find(old_lines.substr(at, tab - at));
    if (found == left.end()) {
      lines.append(old_lines, at, end + 1 - at);
    } else {
      if (!found->second.empty()) lines += found->first + "\t" + found->second + "\n";
      left.erase(found);
    }
    at = end + 1;
  }
  // New sources go last: the order only lets a no-op compare the record
  // whole, and the build after the quiet period writes it in walk order.
  for (const auto &[path, line] : left)
    if (!line.empty()) lines += path + "\t" + line + "\n";
  // The loaded state goes back as it was; only the lines are new.
  return save_state(settings.build_folder(), state, lines) ? patched_t::written : patched_t::failed;
}

std::unordered_map<std::string, std::string> recorded_lines(const settings_t &settings) {
  std::unordered_map<std::string, std::string> recorded;
  state_t state;
  std::string lines;
  if (!usable_state(settings, state, lines)) return recorded;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) break;
    size_t tab = lines.rfind('\t', end);
    // emplace keeps a path's first line if it is recorded twice.
    recorded.emplace(lines.substr(at, tab - at), lines.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  return recorded;
}
