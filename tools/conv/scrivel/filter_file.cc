#include "tools/conv/scrivel/filter_file.h"

#include <cinttypes>
#include <cstring>

#include "tools/conv/scrivel/mat/mat_parse.h"
#include "tools/conv/scrivel/zox/zox_parse.h"
#include "vcore/log/message.h"
#include "vcore/profiler/trace_scope.h"
#include "vcore/ufs/fs_copy.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/sysfs_device.h"

namespace vantor {

namespace {

bool parse(const text_format_t &format_kind, rcfs_device_t &device, const char *path, file_t &source) {
  switch (format_kind) {
    case text_format_none: return true;
    case text_format_zox: return zox_parse_file(device.root.c_str(), path, &source);
    case text_format_mat: return mat_parse_file(device.root.c_str(), path, &source);
    default: msg_error("scrivel: file format is not supported for parsing"); return false;
  }
}

// `what` is "read" or "write"; `index` is the source index of the byte.
bool report_byte_failure(const char *path, const char *what, const file_t &file, uint64_t index) {
  path_string_t name;
  describe_file(name, &file);
  msg_error("%s: Failed to %s at position %" PRIu64 ".", name.c_str(), what, index);
  msg_error("%s: Failed to process resource data.", path);
  return false;
}

// Copies every byte but 13 of source indexes [index, end), one byte per
// request, and names the byte whose request fails.
bool filter_bytes(const char *path, mem_file_t &source, mem_file_t &target, uint64_t index, uint64_t end) {
  for (; index < end; ++index) {
    uint8_t byte;
    if (!source.read_direct(&byte, 1)) return report_byte_failure(path, "read", source, index);
    if (byte == 13) continue;
    if (!target.write_direct(&byte, 1)) return report_byte_failure(path, "write", target, index);
  }
  return true;
}

// Drops the 13s of `bytes` in place, moving the runs between them; answers
// the bytes kept.
uint32_t drop_carriage_returns(uint8_t *bytes, uint32_t count) {
  uint8_t *cr = static_cast<uint8_t *>(std::memchr(bytes, 13, count));
  if (cr == nullptr) return count;
  uint8_t *out = cr;
  const uint8_t *end = bytes + count;
  for (const uint8_t *run = cr + 1; run < end;) {
    const uint8_t *next = static_cast<const uint8_t *>(std::memchr(run, 13, size_t(end - run)));
    size_t length = size_t((next != nullptr ? next : end) - run);
    std::memmove(out, run, length);
    out += length;
    run += length + 1;
  }
  return uint32_t(out - bytes);
}

// The bytes of a block go through one read and one write request instead of
// one each per byte: case A (64 MiB) spent a fifth of its time in the
// per-byte calls. The target receives the same bytes in the same order. A
// block whose request fails is done again byte by byte from its start, so
// that the failure names the same byte, with the same message, as a filter
// that never left the byte path.
bool filter_blocks(const char *path, mem_file_t &source, mem_file_t &target) {
  constexpr uint32_t block_bytes = 65536;
  uint8_t block[block_bytes];
  uint64_t size = source.get_size();
  for (uint64_t index = 0; index < size;) {
    uint32_t count = size - index > block_bytes ? block_bytes : uint32_t(size - index);
    uint64_t source_at = source.position;
    uint64_t target_at = target.position;
    bool ok = source.read_direct(block, count);
    if (ok) ok = target.write_direct(block, drop_carriage_returns(block, count));
    if (!ok) {
      source.position = source_at;
      target.position = target_at;
      if (!filter_bytes(path, source, target, index, index + count)) return false;
    }
    index += count;
  }
  return true;
}

}  // namespace

bool filter_file(rcfs_device_t &device, const char *path, const text_format_t &format_kind) {
  // Each scope that is left by an early return reports "failed".
  trace_scope_t file_scope("file", path, trace_result_failed);
  trace_scope_t open_step("step", "open", trace_result_failed);
  std::unique_ptr<file_t> source = device.src_device->open(path, open_mode_read_only);
  if (!source) {
    msg_error("%s: Unable to open file", path);
    return false;
  }
  source->kind = fs_kind_ufs;
  open_step.end(true);

  trace_scope_t copy_step("step", "copy into memory", trace_result_failed);
  std::unique_ptr<mem_file_t> source_memory = create_mem_file();
  if (!fs_copy_file(source_memory.get(), source.get())) {
    msg_error("%s: Unable to copy file to memfile.", path);
    return false;
  }
  copy_step.set_size(source_memory->size);
  copy_step.end(true);
  file_scope.set_size(source_memory->size);

  trace_scope_t parse_step("step", "parse", trace_result_failed);
  bool parsed = parse(format_kind, device, path, *source_memory);
  parse_step.end(parsed);
  source_memory->position = 0;
  if (!parsed) {
    msg_error("%s: Failed to parse resource data successfully.", path);
    return false;
  }

  trace_scope_t filter_step("step", "filter", trace_result_failed);
  std::unique_ptr<mem_file_t> target_memory = create_mem_file();
  if (!target_memory) {
    msg_error("%s: Failed to create target memory file.", path);
    return false;
  }
  if (!filter_blocks(path, *source_memory, *target_memory)) return false;
  filter_step.set_size(target_memory->size);
  filter_step.end(true);

  // The target is replaced atomically: until commit, readers and a later run
  // see the previous target, which its dependency file still describes.
  trace_scope_t create_step("step", "create target", trace_result_failed);
  std::unique_ptr<file_t> target = device.cache_device->open(path, open_mode_create_atomic);
  if (!target) {
    msg_error("%s: Failed to create target file.", path);
    return false;
  }
  target->kind = fs_kind_ufs;
  create_step.end(true);

  trace_scope_t write_step("step", "write back", trace_result_failed);
  write_step.set_size(target_memory->size);
  if (!fs_copy_file_atomic(target.get(), target_memory.get())) {
    msg_error("%s: Failed to write back the filtered data from the target memory file.", path);
    return false;
  }
  write_step.end(true);

  trace_scope_t dependency_step("step", "dependency record", trace_result_failed);
  dependency_record_t record;
  record.set_version(tool_version);
  record.set_primary_source(path);
  // A record that could not replace the old one fails the file: the old
  // record stays, and the run must not look done.
  if (!device.write_dependency_file(record, path)) {
    msg_error("%s: Failed to write the dependency file.", path);
    return false;
  }
  dependency_step.end(true);
  file_scope.end(true);
  return true;
}

}  // namespace vantor
