#include "vcore/ufs/mem_file.h"

#include <cstring>

#include "vcore/collections/traits/make_owned.h"
#include "vcore/fatal/fatal_error.h"
#include "vcore/ufs/mem_page_pool.h"

namespace vantor {

namespace {
// Never read or written: only its address matters.
char request_token_object;
}  // namespace

const io_request_t mem_file_request_token = &request_token_object;

mem_file_t::zero_page_t mem_file_t::zero_page;

static_assert(sizeof(mem_file_t::data_page_t) <= mem_page_pool_block_bytes);

void *mem_file_t::data_page_t::operator new(size_t bytes, const std::nothrow_t &) noexcept {
  return bytes <= mem_page_pool_block_bytes ? mem_page_pool_allocate() : nullptr;
}

void mem_file_t::data_page_t::operator delete(void *page) noexcept { mem_page_pool_free(page); }

void mem_file_t::zero_page_t::read(void *destination, uint32_t count, uint32_t) const {
  std::memset(destination, 0, count);
}

void mem_file_t::zero_page_t::write(const void *, uint32_t, uint32_t) {
  // Empty entries stand for zeros; a write must have made a data page first.
  VANTOR_FATAL("writing to ZERO page is not supported!");
}

std::unique_ptr<mem_file_t> create_mem_file() {
  std::unique_ptr<mem_file_t> file = make_owned<mem_file_t>();
  // A name that could not be stored would show in messages as another file.
  if (file != nullptr && !file->name.equals("<mem-file>")) file.reset();
  return file;
}

template <class visit_t>
void mem_file_t::for_each_page_span(uint64_t offset, uint32_t n, visit_t visit) {
  uint32_t index = uint32_t(offset / page_bytes);
  uint32_t in_page = uint32_t(offset) - index * page_bytes;
  for (uint32_t done = 0; done < n; in_page = 0, ++index) {
    uint32_t count = page_bytes - in_page;
    if (count > n - done) count = n - done;
    visit(index, in_page, count, done);
    done += count;
  }
}

mem_file_t::page_t *mem_file_t::get_page(uint32_t index, bool create) {
  if (index >= pages.count) {
    if (!create) return nullptr;
    // No request reaches this index: offset + n stays within max_size.
    if (index >= max_page_entries) VANTOR_FATAL("[memfs] unable to resize page directory!");
    // Out of memory the write that needs the entry fails instead.
    if (!pages.reserve(index + 1)) return nullptr;
    while (pages.count <= index) pages.append_new();
  }
  std::unique_ptr<page_t> &entry = pages.data[index];
  if (entry != nullptr) return entry.get();
  if (!create) return &zero_page;
  entry = make_owned<data_page_t>();
  return entry.get();
}

io_request_t mem_file_t::read_request(void *buffer, uint32_t n, uint64_t offset) {
  if (n == 0 || buffer == nullptr) return mem_file_request_token;
  // size never exceeds max_size, so this also keeps offset + n within it.
  if (offset > size || n > size - offset) return nullptr;
  auto *destination = static_cast<uint8_t *>(buffer);
  for_each_page_span(offset, n, [&](uint32_t index, uint32_t in_page, uint32_t count, uint32_t done) {
    // The invariant on the directory keeps every page below size inside it;
    // an empty entry reads as zeros.
    const page_t *entry = pages.data[index].get();
    if (entry != nullptr)
      static_cast<const data_page_t *>(entry)->data_page_t::read(destination + done, count, in_page);
    else
      zero_page.zero_page_t::read(destination + done, count, in_page);
  });
  return mem_file_request_token;
}

io_request_t mem_file_t::write_request(const void *buffer, uint32_t n, uint64_t offset) {
  if (n == 0 || buffer == nullptr) return mem_file_request_token;
  if (offset > max_size || n > max_size - offset) return nullptr;
  // Every page first, so that a write that runs out of memory fails whole and
  // leaves the contents as they were (a fresh page reads the zeros it replaces).
  bool placed = true;
  for_each_page_span(offset, n, [&](uint32_t index, uint32_t, uint32_t, uint32_t) {
    if (placed) placed = get_page(index, true) != nullptr;
  });
  if (!placed) return nullptr;
  auto *source = static_cast<const uint8_t *>(buffer);
  for_each_page_span(offset, n, [&](uint32_t index, uint32_t in_page, uint32_t count, uint32_t done) {
    static_cast<data_page_t *>(pages.data[index].get())->data_page_t::write(source + done, count, in_page);
  });
  uint32_t end = uint32_t(offset) + n;
  if (end > size) size = end;
  return mem_file_request_token;
}

bool mem_file_t::set_size(uint64_t new_size) {
  if (new_size > max_size) return false;
  uint32_t wanted = uint32_t(new_size / page_bytes) + 1;
  if (wanted > pages.count) {
    if (!pages.reserve(wanted)) return false;
    while (pages.count < wanted) pages.append_new();
  } else {
    while (pages.count > wanted) pages.remove(pages.count - 1);
  }
  // Clearing the rest of the last kept page keeps every byte beyond size zero,
  // so that growing the file again reads zeros there.
  if (new_size < size) {
    uint32_t in_page = uint32_t(new_size % page_bytes);
    page_t *last = pages.data[wanted - 1].get();
    if (last != nullptr) std::memset(static_cast<data_page_t *>(last)->bytes + in_page, 0, page_bytes - in_page);
  }
  size = uint32_t(new_size);
  return true;
}

bool mem_file_t::get_system_path(string &out) const { return out.assign(name.c_str()); }

bool mem_file_t::get_ufs_path(string &out) const {
  if (kind != fs_kind_ufs) return false;
  return out.assign(name.c_str());
}

bool mem_file_t::get_display_name(string &out) const {
  return out.format("<MEMFILE><%s>%s", fs_kind_name(kind), name.c_str());
}

bool mem_file_t::stat(file_info_t *info) {
  if (info == nullptr) return true;
  info->kind = file_kind_file;
  info->modification_time = 0;
  info->size = size;
  return true;
}

}  // namespace vantor
