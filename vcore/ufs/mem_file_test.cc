/*
 * Exercises the memory file through three routes: its request calls, its direct byte paths, and
 * the file_t read and write it inherits. The checks cover size, the sparse page directory, bounds,
 * resizing, names, stat, the fatal zero-page write and running out of memory. read_at and write_at
 * issue a request and wait on it, so each check sees either the shared token or a null refusal.
 * Many tests inspect the public fields size and pages directly. In pages, entry i stays null until
 * a byte between i*1024 and i*1024+1023 is written.
 */
#include "vcore/ufs/mem_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vcore/collections/testing/memory_limit_test_util.h"
#include "vcore/log/message.h"
#include "vcore/ufs/testing/scripted_file.h"
#include "vcore/ufs/union_device.h"

namespace vantor::test {
namespace {

// Reads n bytes at offset through the request interface; empty on failure.
std::vector<uint8_t> read_at(mem_file_t &file, uint64_t offset, uint32_t n, bool *ok = nullptr) {
  // Bytes that a read never copies keep this fill value, so they cannot pass for zeros the file
  // supplied.
  std::vector<uint8_t> out(n, 0xEE);
  io_request_t request = file.read_request(out.data(), n, offset);
  // A null request means the read was refused, and wait is called only on a request that exists.
  bool done = request != nullptr && file.wait(request);
  if (ok != nullptr) *ok = done;
  // On failure the result is emptied, so callers compare against an empty vector.
  if (!done) out.clear();
  return out;
}

bool write_at(mem_file_t &file, uint64_t offset, const void *bytes, uint32_t n) {
  io_request_t request = file.write_request(bytes, n, offset);
  return request != nullptr && file.wait(request);
}

// Answers null for a hole. Otherwise it answers the raw bytes of the data page, which stay valid
// while the file keeps that page; the cast relies on the directory holding only data pages.
const uint8_t *page_bytes_of(mem_file_t &file, uint32_t index) {
  auto *page = file.pages[index].get();
  return page == nullptr ? nullptr : static_cast<mem_file_t::data_page_t *>(page)->bytes;
}

// Each case sets kind on a fresh file. The display name's middle tag must follow the kind, the
// system path must stay the file's name, and only kind 1 may give a UFS path.
TEST(MemFile, names_by_kind) {
  struct case_t {
    fs_kind_t kind;
    const char *display;
    bool has_ufs_path;
  } cases[] = {
      {0, "<MEMFILE><UNKNOWNFS><mem-file>", false},
      {1, "<MEMFILE><UFS><mem-file>", true},
      {2, "<MEMFILE><SYSFS><mem-file>", false},
      {5, "<MEMFILE><BADFS><mem-file>", false},
  };
  std::unique_ptr<mem_file_t> fresh = create_mem_file();
  string_dyn_t fresh_name;
  EXPECT_TRUE(fresh->get_display_name(fresh_name));
  EXPECT_STREQ(fresh_name.c_str(), "<MEMFILE><UNKNOWNFS><mem-file>") << "the factory's kind";
  for (const case_t &c : cases) {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    file->kind = c.kind;
    string_dyn_t display, system_path, ufs_path;
    EXPECT_TRUE(file->get_display_name(display));
    EXPECT_STREQ(display.c_str(), c.display);
    // display already holds the name, and the check afterwards shows that describe_file leaves
    // exactly that text rather than adding to it.
    describe_file(display, file.get());
    EXPECT_STREQ(display.c_str(), c.display);
    EXPECT_TRUE(file->get_system_path(system_path));
    EXPECT_STREQ(system_path.c_str(), "<mem-file>");
    EXPECT_EQ(file->get_ufs_path(ufs_path), c.has_ufs_path) << c.kind;
    EXPECT_STREQ(ufs_path.c_str(), c.has_ufs_path ? "<mem-file>" : "");
  }
}

// Requests from two separate files answer one and the same address, so the token cannot tell which
// file made a request.
TEST(MemFile, requests_answer_the_shared_finished_token) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  std::unique_ptr<mem_file_t> other = create_mem_file();
  io_request_t a = file->write_request("ab", 2, 0);
  // A zero-byte read with no buffer still succeeds with the token.
  io_request_t b = other->read_request(nullptr, 0, 0);
  EXPECT_EQ(a, mem_file_request_token);
  EXPECT_EQ(b, mem_file_request_token);
  EXPECT_TRUE(file->is_done(a));
  EXPECT_TRUE(file->wait(a));
  other->release_request(b);
}

// The direct byte paths answer exactly what the requests through file_t
// answer, at page edges, past the end, in holes and after a cached read.
TEST(MemFile, direct_paths_answer_as_file_t_does) {
  // Both files get the same writes in the same order, one through the direct paths and one through
  // file_t. Any difference in result, position or size therefore shows at the first position where
  // it occurs.
  std::unique_ptr<mem_file_t> direct = create_mem_file();
  std::unique_ptr<mem_file_t> plain = create_mem_file();
  file_t &through_base = *plain;
  // The positions cover the last byte of page 0, the first two bytes of page 1, a jump to 5000
  // that leaves holes, a write back into the hole at 3000, and 9000. A direct write into a page
  // not yet created falls back to file_t::write.
  const uint64_t positions[] = {0, 1, 1023, 1024, 1025, 5000, 3000, 5001, 9000};
  for (uint64_t at : positions) {
    // Neighbouring positions get bytes that differ by 7, so a byte stored one place off would
    // show.
    uint8_t byte = uint8_t(at * 7 + 1);
    direct->position = plain->position = at;
    EXPECT_EQ(direct->write_direct(&byte, 1), through_base.write(&byte, 1)) << at;
    EXPECT_EQ(direct->position, plain->position) << at;
    EXPECT_EQ(direct->size, plain->size) << at;
  }
  // Reading runs one past the end, so both the last byte and the refused read beyond it are
  // compared. The holes must read as zeros on both files.
  for (uint64_t at = 0; at <= plain->size + 1; ++at) {
    uint8_t from_direct = 0xAA, from_base = 0xAA;
    direct->position = plain->position = at;
    EXPECT_EQ(direct->read_direct(&from_direct, 1), through_base.read(&from_base, 1)) << at;
    EXPECT_EQ(from_direct, from_base) << at;
    EXPECT_EQ(direct->position, plain->position) << at;
  }
}

// On an empty file a one-byte read is refused with null, while a zero-byte read succeeds at any
// offset, even far past the end.
TEST(MemFile, empty_file_reads) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  EXPECT_EQ(file->get_size(), 0u);
  uint8_t byte = 0;
  EXPECT_EQ(file->read_request(&byte, 1, 0), nullptr);
  EXPECT_EQ(file->read_request(&byte, 0, 0), mem_file_request_token);
  // Unlike file_t::read, whose case further down fails, the request call accepts a null buffer
  // here.
  EXPECT_EQ(file->read_request(nullptr, 5, 0), mem_file_request_token) << "nothing to copy into";
  EXPECT_EQ(file->read_request(&byte, 0, 99999), mem_file_request_token);
}

// Ten bytes at 5000 set size to 5010 and grow the directory to 5009 / 1024 + 1 = 5 entries, of
// which only entry 4 is backed.
TEST(MemFile, sparse_write_reads_back_zeros) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 5000, "0123456789", 10));
  EXPECT_EQ(file->size, 5010u);
  EXPECT_EQ(file->pages.count, 5u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(file->pages[i], nullptr) << i;
  EXPECT_NE(file->pages[4], nullptr);
  EXPECT_EQ(read_at(*file, 0, 5000), std::vector<uint8_t>(5000, 0));
  // Bytes 4998 to 5009 cover two hole bytes followed by the ten written ones.
  std::vector<uint8_t> tail = read_at(*file, 4998, 12);
  EXPECT_EQ(std::string(tail.begin(), tail.end()), std::string("\0\0"
                                                               "0123456789",
                                                               12));
  file_info_t info{};
  EXPECT_TRUE(file->stat(&info));
  EXPECT_EQ(info.size, 5010u);
}

// Offset 1020 leaves four bytes on page 0 (1020 to 1023) and six on page 1, so both pages are
// created. Byte 1019 and page1[6] must stay zero, showing that new pages start zeroed.
TEST(MemFile, page_crossing_write) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 1020, "ABCDEFGHIJ", 10));
  EXPECT_EQ(file->size, 1030u);
  ASSERT_EQ(file->pages.count, 2u);
  const uint8_t *page0 = page_bytes_of(*file, 0);
  const uint8_t *page1 = page_bytes_of(*file, 1);
  ASSERT_NE(page0, nullptr);
  ASSERT_NE(page1, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(page0) + 1020, 4), "ABCD");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(page1), 6), "EFGHIJ");
  EXPECT_EQ(page0[1019], 0);
  EXPECT_EQ(page1[6], 0);
  std::vector<uint8_t> back = read_at(*file, 1019, 11);
  EXPECT_EQ(std::string(back.begin(), back.end()), std::string("\0ABCDEFGHIJ", 11));
}

// 5000 bytes from offset 700 end at byte 5699, which lies on page 5699 / 1024 = 5, hence six
// entries. A period of 251 does not divide 1024, so a page copied to the wrong place would read
// wrong.
TEST(MemFile, write_spanning_many_pages_and_overwrite) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
  ASSERT_TRUE(write_at(*file, 700, data.data(), 5000));
  EXPECT_EQ(file->size, 5700u);
  EXPECT_EQ(file->pages.count, 6u);
  EXPECT_EQ(read_at(*file, 700, 5000), data);
  ASSERT_TRUE(write_at(*file, 1000, "zz", 2));
  EXPECT_EQ(file->size, 5700u) << "writing inside keeps the size";
  EXPECT_EQ(read_at(*file, 1000, 2), (std::vector<uint8_t>{'z', 'z'}));
}

// A read must lie wholly inside the 10-byte size. A zero-byte read exactly at the end succeeds,
// and any read reaching past byte 9 fails. This includes UINT64_MAX - 3 plus 8, whose sum would
// wrap around to 4.
TEST(MemFile, read_bounds) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "0123456789", 10));
  struct case_t {
    uint64_t offset;
    uint32_t n;
    bool ok;
  } cases[] = {
      {0, 10, true},           {9, 1, true},           {10, 0, true},
      {10, 1, false},          {0, 11, false},         {5, 6, false},
      {11, 1, false},          {UINT64_MAX, 1, false}, {UINT64_MAX - 3, 8, false},
      {4294967295u, 1, false},
  };
  for (const case_t &c : cases) {
    bool ok = false;
    read_at(*file, c.offset, c.n, &ok);
    EXPECT_EQ(ok, c.ok) << c.offset << "+" << c.n;
  }
}

// The last byte a file can hold is at 4294967294. A write ending past it, starting at 4294967295
// or beyond, or at 2^40 fails and leaves size at zero.
TEST(MemFile, write_bounds) {
  struct case_t {
    uint64_t offset;
    uint32_t n;
    bool ok;
  } cases[] = {
      {4294967294u, 2, false},       {4294967295u, 1, false}, {UINT64_MAX, 1, false},
      {uint64_t(1) << 40, 1, false}, {4294967294u, 1, true},  // the last byte a memory file can hold
  };
  for (const case_t &c : cases) {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    // n takes one or both bytes of "ab"; each case uses a fresh file, so a failed case starts and
    // ends empty.
    EXPECT_EQ(write_at(*file, c.offset, "ab", c.n), c.ok) << c.offset;
    EXPECT_EQ(file->size, c.ok ? uint32_t(c.offset + c.n) : 0u);
    if (c.ok) {
      EXPECT_EQ(file->size, 4294967295u);
      // Reading the byte back also needs the directory to reach entry 4294967294 / 1024 = 4194303.
      EXPECT_EQ(read_at(*file, c.offset, 1), std::vector<uint8_t>{'a'});
    }
  }
}

// A zero-length write, or one with a null buffer, answers the token without growing the file or
// creating entries, even at offset 5000.
TEST(MemFile, write_of_nothing_changes_nothing) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  EXPECT_EQ(file->write_request("x", 0, 5000), mem_file_request_token);
  EXPECT_EQ(file->write_request(nullptr, 3, 5000), mem_file_request_token);
  EXPECT_EQ(file->size, 0u);
  EXPECT_EQ(file->pages.count, 0u);
}

// Truncating to zero drops entries 1 and 2 but keeps entry 0 as the very same page object.
TEST(MemFile, set_size_to_zero_keeps_page_zero) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "abc", 3));
  ASSERT_TRUE(write_at(*file, 3000, "def", 3));
  ASSERT_EQ(file->pages.count, 3u);
  const mem_file_t::page_t *page0 = file->pages[0].get();
  EXPECT_TRUE(file->set_size(0));
  EXPECT_EQ(file->size, 0u);
  ASSERT_EQ(file->pages.count, 1u);
  EXPECT_EQ(file->pages[0].get(), page0);
  // Every read from 0 fails afterwards, because size bounds reads whatever page 0 still holds.
  for (uint32_t n : {1u, 3u, 2000u}) {
    bool ok = true;
    read_at(*file, 0, n, &ok);
    EXPECT_FALSE(ok) << n;
  }
}

// Growing to 3000 only extends the directory with null entries, since byte 2999 falls in entry 2,
// and the new bytes read as zeros.
TEST(MemFile, set_size_grows_with_zeros) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "abc", 3));
  EXPECT_TRUE(file->set_size(3000));
  EXPECT_EQ(file->size, 3000u);
  EXPECT_EQ(file->pages.count, 3u);
  EXPECT_EQ(file->pages[1], nullptr);
  EXPECT_EQ(file->pages[2], nullptr);
  std::vector<uint8_t> expected(3000, 0);
  std::memcpy(expected.data(), "abc", 3);
  EXPECT_EQ(read_at(*file, 0, 3000), expected);
  EXPECT_TRUE(file->set_size(2048));
  EXPECT_EQ(file->pages.count, 3u) << "2048 / 1024 + 1 entries";
}

// After shrinking to 2 and growing back to 1028, bytes 2 to 5 and the four at 1024 must read as
// zeros. A shrink must not let a later grow expose the old contents.
TEST(MemFile, shrink_then_grow_reads_zeros) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "abcdef", 6));
  ASSERT_TRUE(write_at(*file, 1024, "ghij", 4));
  EXPECT_TRUE(file->set_size(2));
  EXPECT_TRUE(file->set_size(1028));
  std::vector<uint8_t> expected(1028, 0);
  expected[0] = 'a';
  expected[1] = 'b';
  EXPECT_EQ(read_at(*file, 0, 1028), expected);
}

// 2^32 is one more than max_size, so set_size fails and both size and directory stay as they were.
TEST(MemFile, set_size_refuses_more_than_32_bits) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "abc", 3));
  EXPECT_FALSE(file->set_size(uint64_t(1) << 32));
  EXPECT_EQ(file->size, 3u);
  EXPECT_EQ(file->pages.count, 1u);
}

// stat accepts a null info and still succeeds. Given an info, it sets kind, a modification time of
// 0 and the size, overwriting the 77 placed there.
TEST(MemFile, stat_of_an_open_memory_file) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(write_at(*file, 0, "abc", 3));
  EXPECT_TRUE(file->stat(nullptr));
  union_device_t device;
  file_info_t info{};
  info.modification_time = 77;
  info.device = &device;
  EXPECT_TRUE(file->stat(&info));
  EXPECT_EQ(info.kind, file_kind_file);
  EXPECT_EQ(info.modification_time, 0u);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.device, &device) << "a stat of an open file leaves device alone";
  EXPECT_EQ(file->get_device_id(), 0xFFFF) << "a memory file belongs to no device";
}

// The zero page fills only the requested span: offset 1000 with count 4 stays inside a page, and
// the 0xAB bytes around it show nothing else is touched.
TEST(MemFile, zero_page_reads_zeros) {
  uint8_t bytes[8];
  std::memset(bytes, 0xAB, sizeof bytes);
  mem_file_t::zero_page.read(bytes + 2, 4, 1000);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0xAB, 0xAB, 0, 0, 0, 0, 0xAB, 0xAB}));
}

// GoogleTest on Windows reads a dying child's stderr in text mode, which
// takes the "\r" of "\r\n" away.
TEST(MemFileDeathTest, writing_the_zero_page_stops) {
  // The child starts the message and console systems so the fatal message reaches stderr. The
  // pattern there expects the source path, the method name and the text.
  EXPECT_DEATH(
      {
        message_system_startup();
        console_handler_startup();
        mem_file_t::zero_page.write("x", 1, 0);
      },
      "\\*\\*\\* ERROR \\*\\*\\* : vcore/ufs/mem_file\\(.+\\): "
      ".*vantor::mem_file_t::zero_page_t::write.*: writing to ZERO page is not supported!\r?\n");
}

// 3000 single-byte writes and reads through file_t cross three pages. They must leave cache null,
// because is_buffered answers false.
TEST(MemFile, synchronous_reads_and_writes_skip_the_cache) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  EXPECT_FALSE(file->is_buffered());
  for (uint32_t i = 0; i < 3000; ++i) {
    uint8_t byte = uint8_t(i);
    ASSERT_TRUE(file->write(&byte, 1));
  }
  EXPECT_EQ(file->position, 3000u);
  file->position = 0;
  for (uint32_t i = 0; i < 3000; ++i) {
    uint8_t byte = 0;
    ASSERT_TRUE(file->read(&byte, 1));
    ASSERT_EQ(byte, uint8_t(i));
  }
  uint8_t byte = 0;
  // The read past the end fails and leaves position at 3000.
  EXPECT_FALSE(file->read(&byte, 1));
  EXPECT_EQ(file->position, 3000u);
  EXPECT_EQ(file->cache, nullptr);
}

// Each case runs on a fresh six-byte file "abcdef". A failed call leaves position unchanged, and a
// null buffer fails unless n is zero. A write at 4294967295 fails because that byte is past
// max_size.
TEST(MemFile, direct_forms_answer_as_the_file_t_forms) {
  // Every case runs through mem_file_t's own read/write and through file_t's.
  struct case_t {
    const char *what;
    bool is_write;
    uint64_t position;
    bool null_buffer;
    uint32_t n;
    bool ok;
    uint64_t position_after;
  } cases[] = {
      {"read inside", false, 2, false, 3, true, 5},
      {"read to the end", false, 0, false, 6, true, 6},
      {"read past the end", false, 4, false, 3, false, 4},
      {"read nothing, no buffer", false, 9, true, 0, true, 9},
      {"read, no buffer", false, 0, true, 1, false, 0},
      {"write inside", true, 1, false, 2, true, 3},
      {"write past the end", true, 10, false, 2, true, 12},
      {"write beyond 32 bits", true, 4294967295u, false, 1, false, 4294967295u},
      {"write, no buffer", true, 0, true, 1, false, 0},
      {"write nothing", true, 3, true, 0, true, 3},
  };
  for (const case_t &c : cases) {
    for (bool through_base : {false, true}) {
      std::unique_ptr<mem_file_t> file = create_mem_file();
      ASSERT_TRUE(write_at(*file, 0, "abcdef", 6));
      file->position = c.position;
      // Seven letters and a terminator give room for the three-byte read and the two written
      // bytes.
      char bytes[8] = "XYZXYZX";
      void *buffer = c.null_buffer ? nullptr : bytes;
      file_t &base = *file;
      bool ok;
      if (c.is_write)
        ok = through_base ? base.write(buffer, c.n) : file->write(buffer, c.n);
      else
        ok = through_base ? base.read(buffer, c.n) : file->read(buffer, c.n);
      EXPECT_EQ(ok, c.ok) << c.what << (through_base ? " through file_t" : "");
      EXPECT_EQ(file->position, c.position_after) << c.what;
    }
  }
}

// A cache is set by hand with five bytes claimed, and one write through file_t must free it and
// zero cache_size.
TEST(MemFile, direct_write_drops_a_cache) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  file->cache.reset(new uint8_t[file_cache_bytes]);
  file->cache_size = 5;
  EXPECT_TRUE(file->write("a", 1));
  EXPECT_EQ(file->cache, nullptr);
  EXPECT_EQ(file->cache_size, 0u);
}

// Out of memory a write fails whole: the request answers null, size and bytes
// stay as they were, and the file and the process go on.
TEST(MemFile, out_of_memory_fails_the_write_and_keeps_the_file) {
  VANTOR_SKIP_UNDER_SANITIZER();
  // Under a 16 MiB limit, writing 4096-byte blocks every 4000 bytes must fail long before 64 MiB.
  expect_under_memory_limit(16u << 20, [] {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    ASSERT_NE(file, nullptr);
    // Blocks of 4096 bytes every 4000: each overlaps the last 96 bytes of the
    // one before, so the failing write also covers a page that exists.
    uint8_t block[4096];
    uint32_t failed = 0;
    // 64 MiB / 4000 gives 16777 blocks, and reaching that bound would mean the limit never took
    // hold.
    while (failed < 64u * 1024 * 1024 / 4000) {
      // Fills run from 1 to 251, so the overlap check can tell which block's bytes survived.
      std::memset(block, int(failed % 251 + 1), sizeof block);
      if (!write_at(*file, uint64_t(failed) * 4000, block, sizeof block)) break;
      ++failed;
    }
    ASSERT_LT(failed, 64u * 1024 * 1024 / 4000) << "64 MiB fitted under a 16 MiB limit";
    ASSERT_GT(failed, 0u);
    // The last good block started at (failed - 1) * 4000 and ran 4096 bytes; for example, failed =
    // 3000 gives 11996000 + 4096 = 12000096.
    EXPECT_EQ(file->size, (failed - 1) * 4000 + 4096);
    // The failed block began 96 bytes before the last good block's end. Those bytes must still
    // hold the last good fill, so a failed write leaves even an existing page untouched.
    std::vector<uint8_t> overlap = read_at(*file, uint64_t(failed) * 4000, 96);
    EXPECT_EQ(overlap, std::vector<uint8_t>(96, uint8_t((failed - 1) % 251 + 1)));
    // A directory of four million entries cannot be had either.
    EXPECT_FALSE(write_at(*file, 0xF0000000u, block, 1));
    EXPECT_EQ(file->size, (failed - 1) * 4000 + 4096);

    // Given back, the memory serves the next file.
    file.reset();
    file = create_mem_file();
    ASSERT_NE(file, nullptr);
    // A full megabyte is 1024 pages, written and read back with one request each.
    std::vector<uint8_t> megabyte(1 << 20, 7);
    EXPECT_TRUE(write_at(*file, 0, megabyte.data(), uint32_t(megabyte.size())));
    EXPECT_EQ(read_at(*file, 0, uint32_t(megabyte.size())), megabyte);
  });
}

}  // namespace
}  // namespace vantor::test
