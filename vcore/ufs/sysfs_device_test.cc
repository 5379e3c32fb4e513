/*
 * Checks the system device against the real disk. First come map_path's joins of root and path,
 * from a table and at the 255-byte limit. Then, on a device rooted at a fresh temporary folder, it
 * checks opens in each mode, the folders a write open makes only on demand, file I/O and names,
 * folders, stat, copy, move, delete and listing, and how devices are created. Some tests swap the
 * service's create_folder entry for one that records each path and forwards it to the platform's
 * own.
 */
#include "vcore/ufs/sysfs_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/sysfs_file.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/sysfs_io_swap.h"

namespace vantor::test {
namespace {

struct map_case_t {
  const char *root;
  const char *path;
  const char *result;
};

class MapPathTest : public ::testing::TestWithParam<map_case_t> {};

// The output starts as "stale" to show that map_path clears it before joining rather than
// appending.
TEST_P(MapPathTest, JoinsRootAndPath) {
  sysfs_device_t device;
  device.root.assign(GetParam().root);
  path_string_t out("stale");
  EXPECT_TRUE(device.map_path(out, GetParam().path));
  EXPECT_STREQ(out.c_str(), GetParam().result);
}

// The last three rows show that a doubled separator, ".." and a backslash all pass through
// untouched; an empty root returns the path as given, and an empty path returns the root alone.
INSTANTIATE_TEST_SUITE_P(Table, MapPathTest,
                         ::testing::Values(map_case_t{"", "a/b", "a/b"}, map_case_t{"", "", ""},
                                           map_case_t{"/", "a", "/a"}, map_case_t{"/", "", "/"},
                                           map_case_t{"/data", "a/b", "/data/a/b"}, map_case_t{"/data", "", "/data"},
                                           map_case_t{"", "/", "/"}, map_case_t{"/data", "/", "/data"},
                                           map_case_t{"/", "/", "/"}, map_case_t{"/", "/a/b", "/a/b"},
                                           map_case_t{"/data", "/a/b", "/data/a/b"}, map_case_t{"", "/a/b", "/a/b"},
                                           map_case_t{"/data/", "a", "/data//a"},
                                           map_case_t{"/data", "../x", "/data/../x"},
                                           map_case_t{"rel", "a\\b", "rel/a\\b"}));

// One byte more than the longest path that fits makes map_path fail.
TEST(MapPath, LongestPathThatFits) {
  sysfs_device_t device;
  device.root.assign("/r");
  path_string_t out;
  std::string fits(252, 'p');  // "/r/" + 252 = 255 bytes
  EXPECT_TRUE(device.map_path(out, fits.c_str()));
  EXPECT_EQ(out.length, 255u);
  EXPECT_FALSE(device.map_path(out, (fits + "q").c_str()));
}

// A device rooted at a fresh temporary folder, with the service running.
class SysfsDeviceTest : public ::testing::Test {
 protected:
  // system_device must be set before the device is made, because create_sysfs_device stats the
  // root through it; with no system device, valid would be 0.
  void SetUp() override {
    system_device = &system;
    device = create_sysfs_device(folder.path.c_str());
  }
  void TearDown() override { system_device = nullptr; }

  // Members are destroyed in reverse order, so the device goes first and the temporary folder
  // last.
  temp_folder_t folder;
  service_scope_t service;
  sysfs_device_t system;
  std::unique_ptr<sysfs_device_t> device;
};

TEST_F(SysfsDeviceTest, TruncateOpenCreatesFoldersAndReplacesTheFile) {
  ASSERT_TRUE(std::filesystem::create_directory(folder / "out"));
  EXPECT_TRUE(device->valid);
  // Mode 2 is create_truncate. "out" exists but "out/x" does not, so the first open fails as not
  // found; the parent folders are made and the open is tried again.
  auto file = device->open("out/x/y.txt", 2);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(is_folder(folder / "out/x"));
  EXPECT_EQ(read_file(folder / "out/x/y.txt"), "");
  EXPECT_STREQ(file->name.c_str(), "out/x/y.txt");
  EXPECT_EQ(file->position, 0u);
  EXPECT_EQ(file->kind, fs_kind_unknown);
  ASSERT_TRUE(file->write("hello", 5));
  file.reset();
  EXPECT_EQ(read_file(folder / "out/x/y.txt"), "hello");

  // A second create_truncate open empties the bytes the first file wrote.
  auto again = device->open("out/x/y.txt", 2);  // the old file goes
  ASSERT_NE(again, nullptr);
  again.reset();
  EXPECT_EQ(read_file(folder / "out/x/y.txt"), "");
}

// Records what the device asks of the service.
std::vector<std::string> *asked = nullptr;

// A write open makes the folders on its way only when one is missing, also
// when another process removed a folder after an earlier open found it.
struct folder_open_case_t {
  const char *before;  // folders under the root ("" for none), made before the open
  open_mode_t mode;
  bool opens;
  size_t folders_asked;  // create_folder calls the open makes
};

class WriteOpenFolderTest : public SysfsDeviceTest, public ::testing::WithParamInterface<folder_open_case_t> {};

TEST_P(WriteOpenFolderTest, MakesFoldersOnlyWhenMissing) {
  const folder_open_case_t &c = GetParam();
  // A table entry is a plain function pointer and its lambda cannot capture, so the record is
  // reached through the global `asked`.
  std::vector<std::string> calls;
  asked = &calls;
  sysfs_io_swap_t swap;
  swap.table.create_folder = [](const char *path) {
    asked->push_back(path);
    return sysfs_io_native.create_folder(path);
  };
  if (c.before[0] != 0) {
    ASSERT_TRUE(std::filesystem::create_directories(folder / c.before));
  }
  // With no folders present, two create_folder calls are expected, for "a" and "a/b". If "a"
  // already exists it is still asked for, because create_folder asks for every level. If "a/b"
  // exists the first open succeeds and nothing is asked. A read-only open never makes folders.
  auto file = device->open("a/b/f.txt", c.mode);
  EXPECT_EQ(file != nullptr, c.opens);
  EXPECT_EQ(calls.size(), c.folders_asked);
  // The atomic mode writes to "a/b/f.txt.atomic", and its folders are made the same way; only the
  // commit puts f.txt in place for the check below.
  if (file && c.mode == open_mode_create_atomic) {
    EXPECT_TRUE(file->commit());
  }
  file.reset();
  EXPECT_EQ(exists(folder / "a/b/f.txt"), c.opens);
  // Removed by someone else meanwhile: the next open makes it again.
  if (c.opens) {
    ASSERT_TRUE(std::filesystem::remove(folder / "a/b/f.txt"));
    // Removing the folder only works while it is empty, so this also depends on no ".atomic"
    // buffer being left behind.
    ASSERT_TRUE(std::filesystem::remove(folder / "a/b"));
    calls.clear();
    auto again = device->open("a/b/f.txt", c.mode);
    ASSERT_NE(again, nullptr);
    // "a" still exists but is asked for again with "a/b", which makes 2 calls.
    EXPECT_EQ(calls.size(), 2u);
    if (c.mode == open_mode_create_atomic) {
      EXPECT_TRUE(again->commit());
    }
  }
  asked = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteOpenFolderTest,
                         ::testing::Values(folder_open_case_t{"", open_mode_create_truncate, true, 2},
                                           folder_open_case_t{"a/b", open_mode_create_truncate, true, 0},
                                           folder_open_case_t{"a", open_mode_create_new, true, 2},
                                           folder_open_case_t{"a/b", open_mode_create_or_read_write, true, 0},
                                           folder_open_case_t{"", open_mode_create_atomic, true, 2},
                                           folder_open_case_t{"a/b", open_mode_create_atomic, true, 0},
                                           folder_open_case_t{"", open_mode_read_only, false, 0}));

// "a/b" is a file where a folder is needed. Both opens fail and the file keeps its bytes.
TEST_F(SysfsDeviceTest, WriteOpenFailsWhenAFileStandsWhereAFolderIsNeeded) {
  ASSERT_TRUE(std::filesystem::create_directory(folder / "a"));
  write_file(folder / "a/b", "in the way");
  EXPECT_EQ(device->open("a/b/f.txt", open_mode_create_truncate), nullptr);
  EXPECT_EQ(device->open("a/b/f.txt", open_mode_create_atomic), nullptr);
  EXPECT_EQ(read_file(folder / "a/b"), "in the way");
}

// A read-only open (mode 0) of a missing file goes no further than the failed open, so "new" is
// never made.
TEST_F(SysfsDeviceTest, ReadOnlyOpenOfMissingFileCreatesNothing) {
  EXPECT_EQ(device->open("new/f.txt", 0), nullptr);
  EXPECT_FALSE(exists(folder / "new"));
  write_file(folder / "e.txt", "e");
  // Mode 1 is create_new. On an existing file it fails without the reason not found, so no folder
  // step follows and the file is left as it was.
  EXPECT_EQ(device->open("e.txt", 1), nullptr);
  EXPECT_EQ(read_file(folder / "e.txt"), "e");
  // Mode 7 lies outside the modes the device knows, and the open is expected to fail.
  EXPECT_EQ(device->open("e.txt", 7), nullptr);
}

TEST_F(SysfsDeviceTest, SystemFileOperations) {
  write_file(folder / "f.bin", "0123456789");
  // Mode 3 keeps the existing bytes. The leading slash maps to the root followed by "/f.bin".
  auto file = device->open("/f.bin", 3);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->is_buffered());
  EXPECT_EQ(file->get_size(), 10u);

  char buffer[4] = {};
  file->position = 6;
  ASSERT_TRUE(file->read(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  file->position = 0;
  ASSERT_TRUE(file->write("AB", 2));
  file->position = 0;
  ASSERT_TRUE(file->read(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "AB23");
  EXPECT_TRUE(file->set_size(3));
  EXPECT_EQ(file->get_size(), 3u);

  // A file's stat goes to stat_handle and, unlike the device's stat, does not set info.device; the
  // marker value shows it was left alone.
  file_info_t info{};
  info.device = reinterpret_cast<fs_device_t *>(0x1);
  ASSERT_TRUE(file->stat(&info));
  EXPECT_EQ(info.kind, file_kind_file);
  EXPECT_EQ(info.device, reinterpret_cast<fs_device_t *>(0x1));  // left alone

  path_string_t path;
  // The system path is the device's map_path of the file's name.
  ASSERT_TRUE(file->get_system_path(path));
  EXPECT_EQ(std::string(path.c_str()), folder / "f.bin");
  device->id = 7;
  EXPECT_EQ(file->get_device_id(), 7u);
  // The kind is still fs_kind_unknown, as checked in the open test above, so sysfs_ufs_path
  // answers false.
  EXPECT_FALSE(file->get_ufs_path(path));
}

struct display_case_t {
  fs_kind_t kind;
  const char *label;
  bool answer;
  const char *text;
  bool ufs_answer;
  const char *ufs_path;
};

class SysfsFileNameTest : public ::testing::TestWithParam<display_case_t> {};

TEST_P(SysfsFileNameTest, DisplayNameAndUfsPath) {
  const display_case_t &c = GetParam();
  sysfs_device_t device;
  device.root.assign("/r");
  device.label.assign(c.label);
  // The destructor closes this handle through sysfs_io_native when no service is set.
  sysfs_file_t file("/a.txt", &device, new sysfs_handle_t);
  file.kind = c.kind;
  string_dyn_t out;
  EXPECT_EQ(file.get_display_name(out), c.answer);
  EXPECT_STREQ(out.c_str(), c.text);
  string_dyn_t ufs;
  EXPECT_EQ(file.get_ufs_path(ufs), c.ufs_answer);
  if (c.ufs_answer) {
    EXPECT_STREQ(ufs.c_str(), c.ufs_path);
  }
}

// Only kind 1, the union kind, gives a UFS path: the name alone when the label is empty, and
// "/game/a.txt" behind the label "/game".
INSTANTIATE_TEST_SUITE_P(Kinds, SysfsFileNameTest,
                         ::testing::Values(display_case_t{0, "", true, "<UNKNOWNFS>/a.txt", false, ""},
                                           display_case_t{2, "", true, "<SYSFS>/a.txt", false, ""},
                                           display_case_t{1, "", true, "</r | >/a.txt", true, "/a.txt"},
                                           display_case_t{1, "/game", true, "</r | /game>/a.txt", true, "/game/a.txt"},
                                           display_case_t{5, "", false, "<BADFS>/a.txt", false, ""}));

// The second call shows that existing levels are fine. An empty path answers true at once.
// "file/sub" fails because the last level lies under a file, and the failed answer for "file"
// itself is ignored.
TEST_F(SysfsDeviceTest, CreateFolderMakesEveryLevel) {
  EXPECT_TRUE(device->create_folder("a/b/c"));
  EXPECT_TRUE(is_folder(folder / "a/b/c"));
  EXPECT_TRUE(device->create_folder("a/b/c"));
  EXPECT_TRUE(device->create_folder(""));
  write_file(folder / "file", "x");
  EXPECT_FALSE(device->create_folder("file/sub"));
}

// Every level on the way fails in this table, yet the result is the answer for the last level
// alone. The calls show each prefix mapped under the root, in order.
TEST_F(SysfsDeviceTest, CreateFolderAsksForEachPrefixAndAnswersForTheLast) {
  std::vector<std::string> calls;
  asked = &calls;
  sysfs_io_swap_t swap;
  swap.table.create_folder = [](const char *path) {
    asked->push_back(path);
    bool last = std::string(path).size() > 6 && std::string(path).substr(std::string(path).size() - 6) == "/a/b/c";
    return last ? sysfs_io_native.create_folder(path) : false;  // the levels on the way "fail"
  };
  ASSERT_TRUE(std::filesystem::create_directory(folder / "a"));
  ASSERT_TRUE(std::filesystem::create_directory(folder / "a/b"));
  EXPECT_TRUE(device->create_folder("a/b/c"));
  EXPECT_EQ(calls, (std::vector<std::string>{folder / "a", folder / "a/b", folder / "a/b/c"}));
}

// An empty path maps to the root, and a null info is accepted. "/" also maps to the root, which
// reads as a folder.
TEST_F(SysfsDeviceTest, StatSetsTheDevice) {
  write_file(folder / "s.txt", "abc");
  file_info_t info{};
  ASSERT_TRUE(device->stat("s.txt", &info));
  EXPECT_EQ(info.device, device.get());
  EXPECT_EQ(info.size, 3u);
  EXPECT_TRUE(device->stat("", nullptr));
  file_info_t root{};
  ASSERT_TRUE(device->stat("/", &root));
  EXPECT_EQ(root.kind, file_kind_folder);
  EXPECT_FALSE(device->stat("missing", &info));
}

// Copy makes the target's parent folders before copying; move does not, so a move into "other"
// fails and leaves no folder behind. Without overwrite or replace, an existing target makes both
// fail.
TEST_F(SysfsDeviceTest, CopyCreatesTargetFoldersMoveDoesNot) {
  write_file(folder / "src.txt", "copy me");
  EXPECT_TRUE(device->copy_file("src.txt", "deep/er/dst.txt", false));
  EXPECT_EQ(read_file(folder / "deep/er/dst.txt"), "copy me");
  EXPECT_FALSE(device->copy_file("src.txt", "deep/er/dst.txt", false));

  EXPECT_FALSE(device->move_file("src.txt", "other/moved.txt", true));
  EXPECT_FALSE(exists(folder / "other"));
  EXPECT_TRUE(device->move_file("src.txt", "deep/moved.txt", false));
  EXPECT_EQ(read_file(folder / "deep/moved.txt"), "copy me");
  write_file(folder / "x", "x");
  EXPECT_FALSE(device->move_file("x", "deep/moved.txt", false));
  EXPECT_TRUE(device->move_file("x", "deep/moved.txt", true));
  EXPECT_EQ(read_file(folder / "deep/moved.txt"), "x");
}

// "@dep" is missing from the listing because the service skips names that begin with "@". Listing
// a missing folder gives null.
TEST_F(SysfsDeviceTest, DeleteRemoveAndList) {
  write_file(folder / "a.txt", "a");
  ASSERT_TRUE(std::filesystem::create_directory(folder / "@dep"));
  ASSERT_TRUE(std::filesystem::create_directory(folder / "sub"));
  auto listing = device->list_folder("");
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  for (const folder_entry_t &e : listing->entries) names.push_back(e.name.c_str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(device->list_folder("nothing"), nullptr);

  EXPECT_TRUE(device->delete_file("a.txt"));
  EXPECT_FALSE(device->delete_file("a.txt"));
  EXPECT_TRUE(device->remove_folder("sub"));
  EXPECT_FALSE(exists(folder / "sub"));
}

// The root, "/" and the name come to 256 bytes, so map_path fails in every call before the service
// is asked. No message is recorded, and "short" is untouched by the copy and move.
TEST_F(SysfsDeviceTest, PathsOf256BytesFailWithoutAMessage) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  std::string name(256 - folder.path.size() - 1, 'n');  // root + "/" + name = 256 bytes
  write_file(folder / "short", "s");
  file_info_t info{};
  EXPECT_EQ(device->open(name.c_str(), 0), nullptr);
  EXPECT_EQ(device->open(name.c_str(), 3), nullptr);
  EXPECT_EQ(device->open(name.c_str(), 4), nullptr);
  EXPECT_FALSE(device->stat(name.c_str(), &info));
  EXPECT_FALSE(device->delete_file(name.c_str()));
  EXPECT_FALSE(device->create_folder(name.c_str()));
  EXPECT_FALSE(device->remove_folder(name.c_str()));
  EXPECT_FALSE(device->copy_file("short", name.c_str(), true));
  EXPECT_FALSE(device->copy_file(name.c_str(), "short2", true));
  EXPECT_FALSE(device->move_file("short", name.c_str(), true));
  EXPECT_EQ(device->list_folder(name.c_str()), nullptr);
  EXPECT_TRUE(messages.taken().empty());
  EXPECT_EQ(read_file(folder / "short"), "s");

  // At 255 bytes the path fits, and mode 3 creates the file.
  std::string fits(255 - folder.path.size() - 1, 'f');
  auto file = device->open(fits.c_str(), 3);
  EXPECT_NE(file, nullptr);
}

// An empty root is valid without any stat. A missing root or a file as root still yields a device,
// but with valid 0 and its root kept.
TEST(CreateSysfsDevice, ValidOnlyForAnExistingFolder) {
  temp_folder_t folder;
  service_scope_t service;
  sysfs_device_t system;
  system_device = &system;
  write_file(folder / "file", "x");
  EXPECT_EQ(create_sysfs_device(folder.path.c_str())->valid, 1);
  EXPECT_EQ(create_sysfs_device((folder / "missing").c_str())->valid, 0);
  EXPECT_EQ(create_sysfs_device((folder / "file").c_str())->valid, 0);
  EXPECT_EQ(create_sysfs_device("")->valid, 1);
  auto device = create_sysfs_device((folder / "missing").c_str());
  EXPECT_STREQ(device->root.c_str(), (folder / "missing").c_str());
  EXPECT_EQ(device->id, 0xFFFF);
  EXPECT_EQ(device->write_protected, 0);
  // The open inside the missing root still fails.
  EXPECT_EQ(device->open("a.txt", 3), nullptr);
  EXPECT_TRUE(device->label.empty());
  system_device = nullptr;
  // With no system device the root cannot be checked, so a real folder also gets valid 0.
  EXPECT_EQ(create_sysfs_device(folder.path.c_str())->valid, 0);  // nobody to ask
}

}  // namespace
}  // namespace vantor::test
