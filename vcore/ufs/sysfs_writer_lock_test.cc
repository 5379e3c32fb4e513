// One writer per file: a write-mode open is refused while another open holds
// the file for writing, before anything is truncated or unlinked.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vcore/ufs/sysfs_atomic_file.h"
#include "vcore/ufs/testing/disk_device_fixture.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

using WriterLockTest = disk_device_fixture_t;

constexpr open_mode_t writing_modes[] = {open_mode_create_truncate, open_mode_create_or_read_write,
                                         open_mode_create_atomic};

TEST_F(WriterLockTest, ASecondWriterIsRefusedAndTouchesNothing) {
  for (open_mode_t first : writing_modes) {
    for (open_mode_t second : writing_modes) {
      SCOPED_TRACE(testing::Message() << "first " << first << ", second " << second);
      // Both opens name the same file on disk: the target, or the atomic buffer.
      bool same_file = (first == open_mode_create_atomic) == (second == open_mode_create_atomic);
      write_file(folder / "t.bin", "old");
      auto holder = device->open("t.bin", first);
      ASSERT_NE(holder, nullptr);
      ASSERT_TRUE(holder->write("new", 3));
      int error = sysfs_error_none;
      auto refused = device->open("t.bin", second, &error);
      if (same_file) {
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(error, sysfs_busy_error);
        // The holder's bytes are still there, and still reach the file.
        ASSERT_TRUE(holder->write("er", 2));
      } else {
        EXPECT_NE(refused, nullptr);
        if (refused && second == open_mode_create_atomic) refused->cancel();
      }
      refused.reset();
      if (first == open_mode_create_atomic) {
        EXPECT_TRUE(holder->commit());
        EXPECT_EQ(read_file(folder / "t.bin"), same_file ? "newer" : "new");
      } else if (same_file) {
        EXPECT_EQ(read_file(folder / "t.bin"), "newer");
      }
      holder.reset();
      EXPECT_FALSE(exists(folder / "t.bin.atomic"));
      // Closed, the file is free for the next writer.
      auto next = device->open("t.bin", second);
      ASSERT_NE(next, nullptr);
      if (second == open_mode_create_atomic) next->cancel();
      next.reset();
      ::unlink((folder / "t.bin").c_str());
    }
  }
  EXPECT_TRUE(messages.texts().empty());
}

TEST_F(WriterLockTest, ReadersAreNeverRefused) {
  write_file(folder / "t.bin", "old");
  auto writer = device->open("t.bin", open_mode_create_or_read_write);
  ASSERT_NE(writer, nullptr);
  auto reader = device->open("t.bin", open_mode_read_only);
  ASSERT_NE(reader, nullptr);
  char bytes[3];
  ASSERT_TRUE(reader->read(bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "old");
}

TEST_F(WriterLockTest, CreateNewOfAHeldFileFails) {
  auto holder = device->open("t.bin", open_mode_create_truncate);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(device->open("t.bin", open_mode_create_new), nullptr);
}

// The lock is the process's: a writer in another process refuses us, and its
// death frees the file, leaving its buffer for the next writer to take over.
TEST_F(WriterLockTest, AnotherProcessHoldsTheFileUntilItDies) {
  write_file(folder / "t.bin", "old");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto held = device->open("t.bin", open_mode_create_atomic);
    char answer = held ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    pause();  // killed here, buffer and lock still held
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');
  int error = sysfs_error_none;
  EXPECT_EQ(device->open("t.bin", open_mode_create_atomic, &error), nullptr);
  EXPECT_EQ(error, sysfs_busy_error);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(exists(folder / "t.bin.atomic"));  // left behind by the killed writer
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("new", 3));
  EXPECT_TRUE(file->commit());
  EXPECT_EQ(read_file(folder / "t.bin"), "new");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
}

// Every target whose path fits 255 bytes is written, though its buffer's
// name is seven bytes longer.
TEST_F(WriterLockTest, TargetsUpTo255BytesAreWrittenAtomically) {
  for (size_t total : {size_t(248), size_t(249), size_t(252), size_t(255)}) {
    size_t name_length = total - folder.path.size() - 1;
    std::string name(name_length, 'n');
    SCOPED_TRACE(total);
    auto file = device->open(name.c_str(), open_mode_create_atomic);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("x", 1));
    EXPECT_TRUE(file->commit());
    EXPECT_EQ(read_file(folder / name), "x");
    EXPECT_FALSE(exists(folder / (name + ".atomic")));
  }
  std::string too_long(256 - folder.path.size(), 'n');
  EXPECT_EQ(device->open(too_long.c_str(), open_mode_create_atomic), nullptr);
}

}  // namespace
}  // namespace vantor::test
