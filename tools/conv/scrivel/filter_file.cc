#include "tools/conv/scrivel/filter_file.h"

#include <cinttypes>

#include "tools/conv/scrivel/mat/mat_parse.h"
#include "tools/conv/scrivel/zox/zox_parse.h"
#include "vcore/log/message.h"
#include "vcore/ufs/fs_copy.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/sysfs_device.h"

namespace vantor {

namespace {

bool parse(const text_format_t &format_kind, rcfs_device_t &device, const char *path, file_t &source) {
  switch (format_kind) {
    case text_format_none:
      return true;
    case text_format_zox:
      return zox_parse_file(device.root.c_str(), path, &source);
    case text_format_mat:
      return mat_parse_file(device.root.c_str(), path, &source);
    default:
      msg_error("scrivel: file format is not supported for parsing");
      return false;
  }
}

// Copies every byte but 13, one byte per request.
bool filter_bytes(const char *path, mem_file_t &source, mem_file_t &target) {
  uint64_t size = source.get_size();
  for (uint64_t index = 0; index < size; ++index) {
    uint8_t byte;
    if (!source.read(&byte, 1)) {
      string_fixed_t<256> name;
      describe_file(name, &source);
      msg_error("%s: Failed to read at position %" PRIu64 ".", name.c_str(), index);
      msg_error("%s: Failed to process resource data.", path);
      return false;
    }
    if (byte == 13) continue;
    if (!target.write(&byte, 1)) {
      string_fixed_t<256> name;
      describe_file(name, &target);
      msg_error("%s: Failed to write at position %" PRIu64 ".", name.c_str(), index);
      msg_error("%s: Failed to process resource data.", path);
      return false;
    }
  }
  return true;
}

}  // namespace

bool filter_file(rcfs_device_t &device, const char *path, const text_format_t &format_kind) {
  std::unique_ptr<file_t> source = device.src_device->open(path, open_mode_read_only);
  if (!source) {
    msg_error("%s: Unable to open file", path);
    return false;
  }
  source->kind = fs_kind_ufs;

  std::unique_ptr<mem_file_t> source_memory = create_mem_file();
  if (!fs_copy_file(source_memory.get(), source.get())) {
    msg_error("%s: Unable to copy file to memfile.", path);
    return false;
  }

  bool parsed = parse(format_kind, device, path, *source_memory);
  source_memory->position = 0;
  if (!parsed) {
    msg_error("%s: Failed to parse resource data successfully.", path);
    return false;
  }

  std::unique_ptr<mem_file_t> target_memory = create_mem_file();
  if (!target_memory) {
    msg_error("%s: Failed to create target memory file.", path);
    return false;
  }
  if (!filter_bytes(path, *source_memory, *target_memory)) return false;

  // The target is replaced atomically: until commit, readers and a later run
  // see the previous target, which its dependency file still describes.
  std::unique_ptr<file_t> target = device.cache_device->open(path, open_mode_create_atomic);
  if (!target) {
    msg_error("%s: Failed to create target file.", path);
    return false;
  }
  target->kind = fs_kind_ufs;
  if (!fs_copy_file(target.get(), target_memory.get())) {
    target->cancel();
    msg_error("%s: Failed to write back the filtered data from the target memory file.", path);
    return false;
  }
  // A failed commit has already removed the buffer file and kept the old target.
  if (!target->commit()) {
    msg_error("%s: Failed to write back the filtered data from the target memory file.", path);
    return false;
  }

  dependency_record_t record;
  record.set_version(tool_version);
  record.set_primary_source(path);
  device.write_dependency_file(record, path);
  return true;
}

}  // namespace vantor
