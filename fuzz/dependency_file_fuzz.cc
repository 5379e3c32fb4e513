// Dependency files, through a plain system device on an in-memory file
// service: the format needs no content root.
//
// 1. The input as a dependency file: the reader answers exactly what the
//    format rules give (worked out here independently), with the one message
//    of the rule that refuses it, and leaves the record alone on failure.
// 2. A record made from the input (pieces split at NUL: the version, then the
//    sources) is written and read back: the file holds "version:V" and every
//    source, each line ended by CR LF, and the record read back is equal when
//    the version is 1-15 bytes and the sources are 1-32 non-empty texts, none
//    with a blank, CR or LF. Two more conditions are needed and kept here: the
//    version has no blank, CR or LF either (the reader keeps the first word),
//    and no source begins with "version:" (the reader takes it for a version
//    line).

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "vcore/ufs/dependency_file.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/testing/memory_sysfs_io.h"

namespace {

using scrivel_fuzz::message_log;
using scrivel_fuzz::posted_t;
using vantor::test::memory_disk;

constexpr const char *dependency_path = "sub/dep.txt";
constexpr const char *device_root = "/mem";
constexpr const char *dependency_file = "/mem/sub/dep.txt";

struct model_record_t {
  std::string version;
  std::vector<std::string> sources;
  bool operator==(const model_record_t &other) const { return version == other.version && sources == other.sources; }
};

model_record_t record_of(const vantor::dependency_record_t &record) {
  model_record_t out{record.version.c_str(), {}};
  for (const vantor::string_dyn_t &s : record.sources) out.sources.push_back(s.c_str());
  return out;
}

// The reader's answer worked out from the rules of the format: the record, or
// the one message that refuses the file.
bool expected_read(const std::string &bytes, model_record_t &record, std::string &message) {
  const std::string quoted = std::string("'") + dependency_path + "'";
  // Lines end at LF; the text of a line ends at its first CR (or NUL); a last
  // line without LF counts when its text is not empty.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    bool end = i == bytes.size();
    if (!end && bytes[i] != '\n') continue;
    std::string line = bytes.substr(start, i - start);
    line = line.substr(0, line.find_first_of(std::string("\r\0", 2)));
    if (!end || !line.empty()) lines.push_back(line);
    start = i + 1;
  }
  if (lines.empty()) {
    message = "Malformed dependency file " + quoted + " - missing 'version:'.";
    return false;
  }
  std::string version;
  std::vector<std::string> sources;
  for (const std::string &line : lines) {
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
      message = "Error processing dependency file " + quoted + ".";
      return false;
    }
    std::string word = line.substr(first, line.find(' ', first) - first);
    if (word.compare(0, 8, "version:") == 0) {
      version = word.substr(8, 15);
      continue;
    }
    if (sources.size() == 32) {
      message = "Too many dependencies (32) in dependency file " + quoted + ".";
      return false;
    }
    sources.push_back(word);
  }
  if (version.empty()) {
    message = "Malformed dependency file " + quoted + " - missing 'version:'.";
    return false;
  }
  if (sources.empty()) {
    message = "Malformed dependency file " + quoted + " - missing sources.";
    return false;
  }
  record = {version, sources};
  return true;
}

void check_read(vantor::fs_device_t &device, const std::string &bytes) {
  memory_disk.files[dependency_file] = bytes;
  vantor::dependency_record_t record;
  record.set_version("before");
  record.set_primary_source("kept.txt");
  model_record_t before = record_of(record);

  message_log().take();
  bool read = vantor::read_dependency_file(device, record, dependency_path);
  std::vector<posted_t> messages = message_log().take();
  model_record_t expected;
  std::string message;
  bool readable = expected_read(bytes, expected, message);
  FUZZ_CHECK(read == readable);
  if (read) {
    FUZZ_CHECK(messages.empty());
    FUZZ_CHECK(record_of(record) == expected);
  } else {
    FUZZ_CHECK(messages.size() == 1 && messages[0].level == vantor::msg_level_error && messages[0].text == message);
    FUZZ_CHECK(record_of(record) == before);
  }
}

std::string without_line_bytes(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n') out.push_back(c);
  return out;
}

void check_round_trip(vantor::fs_device_t &device, const uint8_t *data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      pieces.emplace_back();
    else
      pieces.back().push_back(char(data[i]));
  }
  model_record_t model;
  model.version = without_line_bytes(pieces[0]).substr(0, 15);
  if (model.version.empty()) model.version = "1";
  for (size_t i = 1; i < pieces.size() && model.sources.size() < 32; ++i) {
    std::string source = without_line_bytes(pieces[i]);
    if (source.empty()) continue;
    if (source.compare(0, 8, "version:") == 0) source.insert(0, "_");
    model.sources.push_back(source);
  }
  if (model.sources.empty()) model.sources.push_back("a.txt");

  vantor::dependency_record_t record;
  record.set_version(model.version.c_str());
  for (size_t i = 0; i < model.sources.size(); ++i) {
    if (i == 0)
      record.set_primary_source(model.sources[i].c_str());
    else
      record.add_dependency(model.sources[i].c_str());
  }
  memory_disk.files.erase(dependency_file);
  message_log().take();
  FUZZ_CHECK(vantor::write_dependency_file(device, record, dependency_path));
  std::string text = "version:" + model.version + "\r\n";
  for (const std::string &s : model.sources) text += s + "\r\n";
  FUZZ_CHECK(memory_disk.files.count(dependency_file) == 1 && memory_disk.files[dependency_file] == text);
  // Written again, the record already on disk is kept as it is; with one byte
  // changed, it is replaced whole.
  FUZZ_CHECK(vantor::write_dependency_file(device, record, dependency_path));
  FUZZ_CHECK(memory_disk.files[dependency_file] == text);
  memory_disk.files[dependency_file].back() ^= 1;
  FUZZ_CHECK(vantor::write_dependency_file(device, record, dependency_path));
  FUZZ_CHECK(memory_disk.files[dependency_file] == text);

  vantor::dependency_record_t back;
  FUZZ_CHECK(vantor::read_dependency_file(device, back, dependency_path));
  FUZZ_CHECK(record_of(back) == model);
  FUZZ_CHECK(message_log().take().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static vantor::sysfs_device_t *device = [] {
    message_log();
    vantor::sysfs_io = &vantor::test::memory_sysfs_io;
    vantor::system_device = vantor::create_sysfs_device("").release();
    // The root must be a folder, or the device is made invalid.
    FUZZ_CHECK(vantor::system_device->create_folder(device_root));
    vantor::sysfs_device_t *made = vantor::create_sysfs_device(device_root).release();
    FUZZ_CHECK(made != nullptr && made->valid == 1);
    return made;
  }();
  check_read(*device, std::string(reinterpret_cast<const char *>(data), size));
  check_round_trip(*device, data, size);
  return 0;
}
