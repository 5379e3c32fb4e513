/*
 * Writes and reads the build state: a header of magic, version and the body's checksum, then the
 * sections tool, settings, outputs and files, each as `name size` on a line followed by exactly
 * that many bytes. Reading checks every part and fills the caller's state only when all pass. The
 * sources' lines live in a separate file whose name carries their checksum and length, so the name
 * alone checks them.
 */
#include "tools/content_build/build/state.h"

#include <cstdio>

#include "tools/content_build/build/checksum.h"
#include "tools/content_build/build/files.h"

const char state_damaged[] = "the build state is damaged; every file counts as changed";

namespace {

const char magic[] = "scrivel-build state";
// 3: sources recorded a line each, without batches.
const int version = 3;
const char *const section_names[] = {"tool", "settings", "outputs", "files"};
const char files_prefix[] = "files-";

std::string hex8(unsigned long value) {
  char text[16];
  // Masking to 32 bits keeps the text to eight hex digits even where unsigned long is 64 bits.
  std::snprintf(text, sizeof text, "%08lx", value & 0xffffffffUL);
  return text;
}

unsigned long checksum(const std::string &data) { return crc32_of(data); }

std::string files_name(const std::string &lines) {
  // 12 bytes of lines whose checksum is 0x1a2b3c4d are named "files-1a2b3c4d-12".
  return files_prefix + hex8(checksum(lines)) + "-" + std::to_string(lines.size());
}

}  // namespace

std::string state_bytes(const state_t &state) {
  const std::string *values[] = {&state.tool, &state.settings, &state.outputs, &state.files};
  std::string body;
  for (int i = 0; i < 4; ++i)
    body += std::string(section_names[i]) + " " + std::to_string(values[i]->size()) + "\n" + *values[i];
  return std::string(magic) + " " + std::to_string(version) + " " + hex8(checksum(body)) + "\n" + body;
}

bool parse_state(const std::string &data, state_t &state, std::string &note) {
  // Every early false reports damage; only a version mismatch replaces the note.
  note = state_damaged;
  size_t end = data.find('\n');
  std::string head = std::string(magic) + " ";
  if (end == std::string::npos || data.compare(0, head.size(), head) != 0) return false;
  size_t space = data.find(' ', head.size());
  if (space == std::string::npos || space > end) return false;
  if (data.substr(head.size(), space - head.size()) != std::to_string(version)) {
    note = "the build state was written by another version of scrivel-build; "
           "it is thrown away and every file counts as changed";
    return false;
  }
  // The checksum covers everything after the header line.
  if (data.substr(space + 1, end - space - 1) != hex8(checksum(data.substr(end + 1)))) return false;
  size_t at = end + 1;
  state_t parsed;
  std::string *fields[] = {&parsed.tool, &parsed.settings, &parsed.outputs, &parsed.files};
  for (int i = 0; i < 4; ++i) {
    size_t line_end = data.find('\n', at);
    std::string name = std::string(section_names[i]) + " ";
    if (line_end == std::string::npos || data.compare(at, name.size(), name) != 0) return false;
    std::string size = data.substr(at + name.size(), line_end - at - name.size());
    // At most 15 digits keeps stoull within range, so a huge size is refused instead of throwing.
    if (size.empty() || size.size() > 15 || size.find_first_not_of("0123456789") != std::string::npos) return false;
    size_t length = std::stoull(size);
    if (length > data.size() - line_end - 1) return false;
    *fields[i] = data.substr(line_end + 1, length);
    at = line_end + 1 + length;
  }
  // Bytes left after the fourth section count as damage.
  if (at != data.size()) return false;
  state = parsed;
  note.clear();
  return true;
}

bool load_state(const std::string &build_folder, state_t &state, std::string &note) {
  std::string data;
  note.clear();
  std::string path = build_folder + "/state";
  if (!try_read_file(path, data)) {
    // A missing state leaves the note empty; one that exists but cannot be read gets a note.
    if (exists_quietly(path)) note = "the build state cannot be read; every file counts as changed";
    return false;
  }
  return parse_state(data, state, note);
}

std::string files_path(const std::string &build_folder, const state_t &state) {
  return build_folder + "/" + state.files;
}

bool files_of_state(const state_t &state, const std::string &lines) { return files_name(lines) == state.files; }

bool load_files(const std::string &build_folder, const state_t &state, std::string &lines) {
  return try_read_file(files_path(build_folder, state), lines) && files_name(lines) == state.files;
}

bool save_state(const std::string &build_folder, state_t &state, const std::string &lines) {
  state.files = files_name(lines);
  std::string path = files_path(build_folder, state);
  // A file of this name may be one a kill left cut: reused only when whole.
  std::string old;
  // The lines are on disk before `state` names them, so a saved state never names lines that are
  // absent.
  if (!(try_read_file(path, old) && old == lines) && !write_atomic(path, lines)) return false;
  if (!write_atomic(build_folder + "/state", state_bytes(state))) return false;
  for (const std::string &name : names_in(build_folder)) {
    // Cleanup runs only after the new `state` is in place; removal results are not checked and do
    // not change the result.
    bool old_lines = name.compare(0, sizeof files_prefix - 1, files_prefix) == 0 && name != state.files;
    bool buffer = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
    if (old_lines || buffer) unlink_quietly(build_folder + "/" + name);
  }
  return true;
}
