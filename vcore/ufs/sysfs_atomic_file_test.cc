/*
 * Runs sysfs_atomic_file_t against a real folder through the fixture's device, opened with
 * open_mode_create_atomic, and checks the disk itself after each step. The target keeps its old
 * bytes until commit renames the buffer over it, while cancel, destruction and a failed rename
 * each delete the buffer and leave the target alone. Calls on a finished file are refused with the
 * messages the class logs. A fault injected into the write steps shows that the target holds
 * either the old or the whole new contents.
 */
#include "vcore/ufs/sysfs_atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "vcore/ufs/testing/disk_device_fixture.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/sysfs_io_swap.h"

namespace vantor::test {
namespace {

using AtomicFileTest = disk_device_fixture_t;

TEST_F(AtomicFileTest, CommitReplacesTheTarget) {
  write_file(folder / "t.bin", "old contents");
  // Opening already makes the buffer file beside the target, and writes go only there.
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(exists(folder / "t.bin.atomic"));
  EXPECT_EQ(read_file(folder / "t.bin"), "old contents");  // untouched until commit
  ASSERT_TRUE(file->write("new ", 4));
  ASSERT_TRUE(file->write("bytes", 5));
  // The size is the buffer's, 4 + 5 = 9 bytes, while the target still holds its 12 old bytes.
  EXPECT_EQ(file->get_size(), 9u);
  EXPECT_EQ(read_file(folder / "t.bin"), "old contents");
  EXPECT_TRUE(file->commit());
  EXPECT_EQ(read_file(folder / "t.bin"), "new bytes");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  // After commit the buffer pointer is null, so the destructor logs nothing and deletes nothing.
  file.reset();  // nothing left to cancel
  EXPECT_TRUE(messages.taken().empty());
}

TEST_F(AtomicFileTest, CommitCreatesAMissingTargetAndItsFolders) {
  // The missing folders new/dir must exist to hold new/dir/t.bin.atomic once open succeeds, yet
  // the target itself appears only with commit.
  auto file = device->open("new/dir/t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("x", 1));
  EXPECT_FALSE(exists(folder / "new/dir/t.bin"));
  EXPECT_TRUE(file->commit());
  EXPECT_EQ(read_file(folder / "new/dir/t.bin"), "x");
}

TEST_F(AtomicFileTest, CancelLeavesTheTarget) {
  write_file(folder / "t.bin", "old");
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("new", 3));
  EXPECT_TRUE(file->cancel());
  EXPECT_EQ(read_file(folder / "t.bin"), "old");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  EXPECT_TRUE(messages.taken().empty());
}

TEST_F(AtomicFileTest, FinishedFileRefusesEverything) {
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  // Nothing was written, so commit renames an empty buffer over the target and t.bin ends up
  // empty.
  EXPECT_TRUE(file->commit());
  EXPECT_FALSE(file->commit());
  EXPECT_FALSE(file->cancel());
  EXPECT_FALSE(file->write("x", 1));
  file_info_t info{};
  // Stat on a finished file answers false without a message, so only three texts are expected
  // below.
  EXPECT_FALSE(file->stat(&info));
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{"[sysfs_atomic_file_t] Cannot commit, buffer file is already closed.",
                                      "[sysfs_atomic_file_t] Cannot cancel, buffer file is already closed.",
                                      "[sysfs_atomic_file_t] Cannot write, buffer file is already closed."}));
  EXPECT_EQ(read_file(folder / "t.bin"), "");
}

TEST_F(AtomicFileTest, ReadingIsRefused) {
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  char buffer[4];
  EXPECT_EQ(file->read_request(buffer, 4, 0), nullptr);
  EXPECT_EQ(messages.texts(),
            std::vector<std::string>{"[sysfs_atomic_file_t] Atomic file does not support read operation."});
  // set_size is refused without a message, which is why the check of texts above is already
  // complete.
  EXPECT_FALSE(file->set_size(0));
  EXPECT_TRUE(file->cancel());
}

TEST_F(AtomicFileTest, DestroyingAnOpenAtomicFileCancelsIt) {
  write_file(folder / "t.bin", "old");
  {
    auto file = device->open("t.bin", open_mode_create_atomic);
    ASSERT_NE(file, nullptr);
    // Setting the kind fixes the display name that the destructor puts into its message.
    file->kind = fs_kind_sysfs;
    ASSERT_TRUE(file->write("new", 3));
  }
  // Leaving the scope destroyed the file before commit or cancel, which logged the error and
  // deleted the buffer.
  EXPECT_EQ(read_file(folder / "t.bin"), "old");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  EXPECT_EQ(messages.texts(),
            std::vector<std::string>{
                "[sysfs_atomic_file_t] Atomic file close without explicit commit or cancel. <atomic><SYSFS>t.bin"});
}

TEST_F(AtomicFileTest, NamesAndPaths) {
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  path_string_t path;
  ASSERT_TRUE(file->get_system_path(path));
  // The system path is mapped from the file's name, so it is the target's path and never the
  // buffer's path.
  EXPECT_EQ(std::string(path.c_str()), folder / "t.bin");  // the target, not the buffer
  device->id = 3;
  EXPECT_EQ(file->get_device_id(), 3u);
  file_info_t info{};
  EXPECT_TRUE(file->stat(&info));
  EXPECT_EQ(info.kind, file_kind_file);

  // Kinds 0, 2 and 1 are the three that get the <atomic> prefix. Kind 9 is none of them, so it
  // gets no prefix, and format_display_name answers false with "<BADFS>".
  struct {
    fs_kind_t kind;
    bool answer;
    std::string text;
  } cases[] = {{0, true, "<atomic><UNKNOWNFS>t.bin"},
               {2, true, "<atomic><SYSFS>t.bin"},
               {1, true, "<atomic><" + folder.path + " | >t.bin"},
               {9, false, "<BADFS>t.bin"}};
  for (const auto &c : cases) {
    file->kind = c.kind;
    string_dyn_t out;
    EXPECT_EQ(file->get_display_name(out), c.answer) << c.kind;
    EXPECT_EQ(std::string(out.c_str()), c.text);
  }
  // With kind 1 the ufs path is the name inside the device, with no folder before it.
  file->kind = 1;
  EXPECT_TRUE(file->get_ufs_path(path));
  EXPECT_STREQ(path.c_str(), "t.bin");
  EXPECT_TRUE(file->cancel());
}

TEST_F(AtomicFileTest, FailedRenameDropsTheBufferAndKeepsTheTarget) {
  write_file(folder / "t.bin", "old");
  {
    sysfs_io_swap_t swap;
    // Inside this scope every rename fails, while deleting the buffer still has to work for the
    // checks after the scope.
    swap.table.move = [](const char *, const char *, uint32_t) { return false; };
    auto file = device->open("t.bin", open_mode_create_atomic);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new", 3));
    // The failed rename logs, deletes the buffer and nulls it, so leaving the scope adds no second
    // message.
    EXPECT_FALSE(file->commit());
  }
  EXPECT_EQ(read_file(folder / "t.bin"), "old");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"[sysfs_atomic_file_t] Cannot rename buffer file."});
}

// Fails the nth positioned write, then every later one, until a run passes
// without the fault firing; the target always holds the old or the whole new
// contents, and a failure is always seen by the writer.
int writes_before_fault = 0;
// With writes_before_fault = 2 the check sees 2 and then 1 and lets both steps through, then sees
// 0 and fails. The counter goes on falling, so no later write passes. Reads reach the native step
// unchanged.
int64_t faulty_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  if (type == io_type_write && writes_before_fault-- <= 0) return sysfs_step_failed;
  // Short writes make every byte count as its own step.
  return sysfs_native_step(type, system, buffer, type == io_type_write && size > 1 ? 1 : size, offset);
}

TEST_F(AtomicFileTest, WriteFaultsNeverLeaveAPartialTarget) {
  const std::string old_text = "the old contents";
  const std::string new_text = "a whole new set of bytes";
  // Each round raises n by one. With 24 bytes written at one byte per step, the fault reaches
  // later and later bytes until a run ends before it fires, which breaks the loop.
  for (int n = 0;; ++n) {
    write_file(folder / "t.bin", old_text);
    writes_before_fault = n;
    bool written = true;
    bool committed = false;
    {
      sysfs_io_swap_t swap;
      // This is set after the swap is made, so the faulty step is in place for every write of this
      // round.
      sysfs_transfer_step = faulty_step;
      auto file = device->open("t.bin", open_mode_create_atomic);
      ASSERT_NE(file, nullptr);
      // The text goes in four writes of six bytes, and the loop stops at the first write that the
      // fault makes fail.
      for (size_t at = 0; at < new_text.size() && written; at += 6) {
        size_t step = std::min<size_t>(6, new_text.size() - at);
        written = file->write(new_text.data() + at, uint32_t(step));
      }
      // A failed write leads to cancel and a full one to commit, so the buffer is gone either way
      // before the scope ends.
      committed = written ? file->commit() : file->cancel();
    }
    std::string now = read_file(folder / "t.bin");
    if (written) {
      EXPECT_TRUE(committed);
      EXPECT_EQ(now, new_text) << n;
    } else {
      EXPECT_EQ(now, old_text) << n;
    }
    EXPECT_FALSE(exists(folder / "t.bin.atomic")) << n;
    if (written) break;  // the fault did not fire
    // This bounds the loop should the fault keep firing on every round.
    ASSERT_LT(n, 100);
  }
}

}  // namespace
}  // namespace vantor::test
