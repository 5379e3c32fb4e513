/*
 * Unit tests for fs_device_open routing and its messages, create_parent_folders, list_folder_paths
 * and the union device. recording_device_t overrides only open, create_folder and list_folder and
 * logs each call as a string, so a test can assert exactly which paths reached a device; its other
 * operations keep the base failures. installed_devices_t swaps the process-wide pointers for one
 * scope and restores them. message_recorder_t captures posted messages so tests can count them and
 * compare their text.
 */
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/path_separator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/testing/scripted_file.h"
#include "vcore/ufs/union_device.h"

namespace vantor::test {
namespace {

// A device that records what reaches it and opens scripted files.
class recording_device_t final : public fs_device_t {
 public:
  // One line per call that reached the device, in order: the operation, the path and, for open,
  // the mode number.
  std::vector<std::string> calls;
  bool open_succeeds = true;
  bool create_folder_answer = true;
  // Names and kinds that list_folder turns into a listing, in this order; the name pointers must
  // stay valid while the device is used.
  std::vector<std::pair<const char *, file_kind_t>> entries;
  bool listing_exists = true;

  // Ignores the error out-parameter. The scripted file starts with kind unknown, so a test can see
  // fs_device_open overwrite it.
  std::unique_ptr<file_t> open(const char *path, open_mode_t mode, int * = nullptr) override {
    calls.push_back(std::string("open ") + path + " " + std::to_string(mode));
    if (!open_succeeds) return nullptr;
    return std::make_unique<scripted_file_t>(path, 0, fs_kind_unknown);
  }
  bool create_folder(const char *path) override {
    calls.push_back(std::string("create_folder ") + path);
    return create_folder_answer;
  }
  std::unique_ptr<folder_listing_t> list_folder(const char *path) override {
    calls.push_back(std::string("list_folder ") + path);
    if (!listing_exists) return nullptr;
    auto listing = std::make_unique<folder_listing_t>();
    for (const auto &[name, kind] : entries) {
      folder_entry_t entry;
      entry.name.assign(name);
      entry.kind = kind;
      listing->entries.append(std::move(entry));
    }
    return listing;
  }
};

// Installs devices as the process-wide ones for one test and puts the old back.
class installed_devices_t {
 public:
  // Saves whatever pointers are current before replacing them, so each install restores exactly
  // the state it found.
  installed_devices_t(fs_device_t *system, fs_device_t *union_one)
      : old_system(system_device), old_union(union_device) {
    system_device = system;
    union_device = union_one;
  }
  ~installed_devices_t() {
    system_device = old_system;
    union_device = old_union;
  }

 private:
  fs_device_t *old_system;
  fs_device_t *old_union;
};

TEST(FsDeviceOpen, opens_on_the_device_of_the_kind_and_records_the_kind) {
  recording_device_t system, union_one;
  installed_devices_t installed(&system, &union_one);
  test::message_recorder_t recorder;
  // Mode 3 on the system device and mode 0 on the union device show that each kind reaches only
  // its own device, with the mode passed unchanged.
  std::unique_ptr<file_t> a = fs_device_open("trace/profile.bin", 3, fs_kind_sysfs);
  std::unique_ptr<file_t> b = fs_device_open("/units/a.zox", 0, fs_kind_ufs);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->kind, fs_kind_sysfs);
  EXPECT_EQ(b->kind, fs_kind_ufs);
  EXPECT_STREQ(a->name.c_str(), "trace/profile.bin");
  EXPECT_EQ(a->position, 0u);
  EXPECT_EQ(system.calls, std::vector<std::string>{"open trace/profile.bin 3"});
  EXPECT_EQ(union_one.calls, std::vector<std::string>{"open /units/a.zox 0"});
  EXPECT_TRUE(recorder.entries.empty());
}

TEST(FsDeviceOpen, failures_post_one_message_each) {
  recording_device_t system, union_one;
  system.open_succeeds = false;
  union_one.open_succeeds = false;
  // Each row names the one message expected. Kinds 3 and 0 have no device, and kind 2 has none
  // when the system device is left out. Kind 1 with "a.txt" or "" fails the slash check. The
  // remaining rows reach a device whose open fails, and modes 4 and 9 are both named unknown.
  struct case_t {
    const char *path;
    open_mode_t mode;
    fs_kind_t kind;
    bool system_installed;
    const char *message;
  } cases[] = {
      {"a.txt", 0, 3, true, "[fs] Unable to retrieve device pointer of specified type (3) for 'a.txt'."},
      {"a.txt", 0, 0, true, "[fs] Unable to retrieve device pointer of specified type (0) for 'a.txt'."},
      {"a.txt", 0, 2, false, "[fs] Unable to retrieve device pointer of specified type (2) for 'a.txt'."},
      {"a.txt", 0, 1, true,
       "[fs] fs_device_open() called with invalid path 'a.txt' (expected absolute path, starting with slash)."},
      {"", 0, 1, true,
       "[fs] fs_device_open() called with invalid path '' (expected absolute path, starting with slash)."},
      {"a.txt", 4, 2, true, "[fs] Failed to open file 'a.txt' in the unknown mode."},
      {"a.txt", 9, 2, true, "[fs] Failed to open file 'a.txt' in the unknown mode."},
      {"a.txt", 2, 2, true, "[fs] Failed to open file 'a.txt' in the create_truncate mode."},
      {"/a.txt", 1, 1, true, "[fs] Failed to open file '/a.txt' in the create_new mode."},
  };
  for (const case_t &c : cases) {
    // A fresh install and recorder per row, so each row's messages are counted alone and the
    // pointers are restored at the end of every iteration.
    installed_devices_t installed(c.system_installed ? &system : nullptr, &union_one);
    test::message_recorder_t recorder;
    EXPECT_EQ(fs_device_open(c.path, c.mode, c.kind), nullptr) << c.message;
    ASSERT_EQ(recorder.entries.size(), 1u) << c.message;
    EXPECT_EQ(recorder.entries[0].level, msg_level_error);
    EXPECT_EQ(recorder.entries[0].text, c.message);
  }
}

TEST(FsDeviceOpen, relative_path_never_reaches_the_union_device) {
  recording_device_t union_one;
  installed_devices_t installed(nullptr, &union_one);
  test::message_recorder_t recorder;
  EXPECT_EQ(fs_device_open("units/a.zox", 0, fs_kind_ufs), nullptr);
  // The path check comes before open, so the device logs no call at all.
  EXPECT_TRUE(union_one.calls.empty());
}

TEST(CreateParentFolders, creates_what_lies_before_the_last_slash) {
  struct case_t {
    const char *path;
    const char *created;  // null: nothing to create
  } cases[] = {
      {"a/b/c.txt", "a/b"}, {"c.txt", nullptr}, {"/c.txt", nullptr}, {"/a/c.txt", "/a"}, {"a/", "a"}, {"", nullptr},
  };
  // Every row answers true. "a/" creates "a", everything before its final separator. "/c.txt" has
  // its separator at index 0 and "c.txt" and "" have none, so those create nothing.
  for (const case_t &c : cases) {
    recording_device_t device;
    EXPECT_TRUE(device.create_parent_folders(c.path)) << c.path;
    std::vector<std::string> expected;
    if (c.created != nullptr) expected.push_back(std::string("create_folder ") + c.created);
    EXPECT_EQ(device.calls, expected) << c.path;
  }
}

TEST(CreateParentFolders, answers_what_create_folder_answers) {
  recording_device_t device;
  device.create_folder_answer = false;
  // create_parent_folders passes the create_folder answer straight back.
  EXPECT_FALSE(device.create_parent_folders("a/b.txt"));
}

TEST(ListFolderPaths, turns_names_into_full_paths) {
  // A backslash ends a folder on Windows, and is part of a name elsewhere.
  bool backslash_separates = is_path_separator('\\');
  struct case_t {
    const char *path;
    const char *first;
    const char *second;
  } cases[] = {
      {"units", "units/a.zox", "units/sub"},
      {"units/", "units/a.zox", "units/sub"},
      {"units\\", backslash_separates ? "units\\a.zox" : "units\\/a.zox",
       backslash_separates ? "units\\sub" : "units\\/sub"},
      {"", "/a.zox", "/sub"},
      {"/", "/a.zox", "/sub"},
  };
  // Where a backslash is not a separator, "units\\" does not end with one, so the "%s/%s" form
  // adds a slash after it. "" and "/" both give "/a.zox", through the two different forms.
  for (const case_t &c : cases) {
    recording_device_t device;
    device.entries = {{"a.zox", file_kind_file}, {"sub", file_kind_folder}};
    std::unique_ptr<folder_listing_t> listing = list_folder_paths(device, c.path);
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->entries.count, 2u);
    EXPECT_STREQ(listing->entries[0].name.c_str(), c.first);
    EXPECT_STREQ(listing->entries[1].name.c_str(), c.second);
    EXPECT_EQ(listing->entries[0].kind, file_kind_file);
    EXPECT_EQ(listing->entries[1].kind, file_kind_folder);
    // The device is asked once, with the path exactly as given.
    EXPECT_EQ(device.calls, std::vector<std::string>{std::string("list_folder ") + c.path});
  }
}

TEST(ListFolderPaths, no_listing_gives_none) {
  recording_device_t device;
  device.listing_exists = false;
  EXPECT_EQ(list_folder_paths(device, "units"), nullptr);
}

TEST(UnionDevice, created_and_destroyed_with_the_process) {
  // Saved and restored by hand; clearing the pointer first lets the test see union_device_create
  // make a device.
  fs_device_t *old = union_device;
  union_device = nullptr;
  union_device_create();
  ASSERT_NE(union_device, nullptr);
  fs_device_t *created = union_device;
  union_device_create();
  EXPECT_EQ(union_device, created) << "a second start-up keeps the device";
  // A new union device keeps the base field defaults: empty root and label, id 0xFFFF, not
  // write-protected, valid.
  EXPECT_TRUE(union_device->root.empty());
  EXPECT_TRUE(union_device->label.empty());
  EXPECT_EQ(union_device->id, 0xFFFF);
  EXPECT_EQ(union_device->write_protected, 0);
  EXPECT_EQ(union_device->valid, 1);
  union_device_destroy();
  EXPECT_EQ(union_device, nullptr);
  union_device = old;
}

TEST(UnionDevice, every_operation_fails) {
  union_device_t device;
  file_info_t info{};
  // Modes 0 through 4 all answer no file.
  for (open_mode_t mode = 0; mode <= 4; ++mode) EXPECT_EQ(device.open("/a.txt", mode), nullptr);
  EXPECT_FALSE(device.delete_file("/a.txt"));
  EXPECT_FALSE(device.stat("/a.txt", &info));
  EXPECT_FALSE(device.stat("/a.txt", nullptr));
  // A failed stat leaves the zero-initialized info untouched, so no device is set.
  EXPECT_EQ(info.device, nullptr);
  EXPECT_FALSE(device.create_folder("/a"));
  EXPECT_FALSE(device.remove_folder("/a"));
  EXPECT_FALSE(device.copy_file("/a", "/b", true));
  EXPECT_FALSE(device.move_file("/a", "/b", true));
  EXPECT_EQ(device.list_folder("/"), nullptr);
  EXPECT_EQ(list_folder_paths(device, "/"), nullptr);
  // "/a/b.txt" needs "/a", whose create_folder fails. "/b.txt" has its only separator at index 0,
  // so nothing is created.
  EXPECT_FALSE(device.create_parent_folders("/a/b.txt"));
  EXPECT_TRUE(device.create_parent_folders("/b.txt")) << "nothing to create";
}

TEST(UnionDevice, fs_device_open_through_it_fails_with_the_open_message) {
  // Both pointers start null so that union_device_create makes a new device; the old pointers come
  // back when `installed` goes out of scope.
  installed_devices_t installed(nullptr, nullptr);
  union_device_create();
  test::message_recorder_t recorder;
  EXPECT_EQ(fs_device_open("/units/a.zox", 0, fs_kind_ufs), nullptr);
  // Mode 0 is named read_only. This is the only message because the device exists and the path is
  // absolute.
  EXPECT_EQ(recorder.texts(),
            std::vector<std::string>{"[fs] Failed to open file '/units/a.zox' in the read_only mode."});
  union_device_destroy();
}

}  // namespace
}  // namespace vantor::test
