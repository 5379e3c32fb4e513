// The record of the last build: the tool, the settings, every output folder
// and every source as they looked. Two files: `state`, small, and the
// sources' lines in a file named by their checksum and length, which a no-op
// never reads (the walk is compared with it whole). The lines are written
// first under their new name, then `state` is replaced by one rename, then
// the old lines go: a kill at any point leaves the old state or the new one.
// A state that is missing, cut, damaged or from another version counts as
// "everything changed".
#pragma once

#include <string>

struct state_t {
  std::string tool;      // the tool's signature and the hash of its bytes
  std::string settings;  // settings_t::to_bytes() of the build
  std::string outputs;   // a line per output folder: `tree/path TAB signature LF`
  std::string files;     // the name of the file that holds the sources' lines
};

// False when there is no usable state; `note` then says why a state that was
// there is not used (empty when there was none).
bool load_state(const std::string &build_folder, state_t &state, std::string &note);
// The sources' lines of a state; false when they are gone or damaged.
bool load_files(const std::string &build_folder, const state_t &state, std::string &lines);
std::string files_path(const std::string &build_folder, const state_t &state);
// Whether `lines` are the sources' lines of `state`, whole.
bool files_of_state(const state_t &state, const std::string &lines);
bool save_state(const std::string &build_folder, state_t &state, const std::string &lines);

// Exposed for the tests of every cut.
std::string state_bytes(const state_t &state);
bool parse_state(const std::string &data, state_t &state, std::string &note);
extern const char state_damaged[];
