// scrivel-build.exe as a Windows user runs it: staged with scrivel.exe at
// <base>/bin/x/, converting <base>/content.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "tools/conv/scrivel/e2e/staged_process.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

struct result_t {
  int code = -1;
  std::string out, err;
};

class frontend_t {
 public:
  explicit frontend_t(bool with_broken) {
    base_ = folder_.path;
    fs::create_directories(base_ + "/bin/x");
    tool_ = base_ + "/bin/x/scrivel.exe";
    fs::copy_file(SCRIVEL_BINARY, tool_);
    frontend_ = base_ + "/bin/x/scrivel-build.exe";
    fs::copy_file(SCRIVEL_BUILD_BINARY, frontend_);
    fs::copy(SCRIVEL_SAMPLES, base_ + "/content", fs::copy_options::recursive);
    if (!with_broken) fs::remove(source("units/broken.zox"));
  }

  // A stand-in staged beside the tool, named as a tool is.
  std::string stage_held_tool() const {
    std::string held = base_ + "/bin/x/held.exe";
    fs::copy_file(HELD_TOOL_BINARY, held);
    return held;
  }

  // Starts a build of the root; `build` waits for it.
  int start(std::vector<std::string> options, const std::string &tool = "") const {
    launch_t launch;
    launch.binary = frontend_;
    launch.arguments = std::move(options);
    launch.arguments.insert(launch.arguments.end(), {tool.empty() ? tool_ : tool, "content"});
    launch.working_folder = base_;
    launch.out_file = base_ + "/out.txt";
    launch.err_file = base_ + "/err.txt";
    return start_process(launch);
  }
  result_t finish(int id) const {
    result_t result;
    result.code = finish_process(id);
    result.out = read_file(base_ + "/out.txt");
    result.err = read_file(base_ + "/err.txt");
    return result;
  }
  result_t build(std::vector<std::string> options = {}) const { return finish(start(std::move(options))); }

  std::string source(const std::string &rel) const { return base_ + "/content/" + rel; }
  std::string cache(const std::string &rel) const { return base_ + "/rsrc/content/@cache/" + rel; }
  std::string dep(const std::string &rel) const { return base_ + "/rsrc/content/@dep/" + rel; }
  std::string path(const std::string &rel) const { return base_ + "/" + rel; }
  const std::string &tool() const { return tool_; }

 private:
  temp_folder_t folder_;
  std::string base_, tool_, frontend_;
};

// The tool replaces an output by a rename: a new file, with an index of its own.
uint64_t file_index(const std::string &path) {
  HANDLE file = CreateFileW(utf8_path(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return ok ? uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow : 0;
}

const std::vector<std::string> clean_sources = {"materials/brick.mat", "materials/glass.mat", "notes.txt",
                                                "units/infantry.zox", "units/props/crate.zox"};

// Waits up to 20 s for `text` in the file (empty: for the file); false
// when it did not come.
bool comes(const std::string &path, const std::string &text) {
  for (int waited = 0; waited < 20000; waited += 50) {
    if (exists(path) && read_file(path).find(text) != std::string::npos) return true;
    Sleep(50);
  }
  return false;
}

TEST(frontend_win, a_full_build_converts_every_file_and_counts_the_failure) {
  frontend_t root(true);
  result_t first = root.build({"-j2"});
  EXPECT_EQ(first.code, 1) << first.out << first.err;
  EXPECT_NE(first.out.find("scrivel-build: 5 files converted, 1 failed, 0 sources' outputs removed"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("units/broken.zox:6: *** ERROR *** : "), std::string::npos) << first.out;
  for (const std::string &rel : clean_sources) {
    EXPECT_TRUE(exists(root.cache(rel))) << rel;
    EXPECT_TRUE(exists(root.dep(rel))) << rel;
  }
  EXPECT_FALSE(exists(root.cache("units/broken.zox")));
  // Only the failed file runs again.
  result_t second = root.build({"-v"});
  EXPECT_EQ(second.code, 1);
  EXPECT_NE(second.out.find("scrivel-build: 0 files converted, 1 failed, 0 sources' outputs removed"),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("-root content -format zox (1 file)"), std::string::npos) << second.out;
}

TEST(frontend_win, the_outputs_are_the_tools_own) {
  frontend_t root(false);
  ASSERT_EQ(root.build().code, 0);
  std::string built = read_file(root.cache("units/infantry.zox"));
  fs::remove_all(root.path("rsrc"));
  launch_t launch;
  launch.binary = root.tool();
  launch.arguments = {"-root", "content", "-format", "zox", "units/infantry.zox"};
  launch.working_folder = root.path("");
  ASSERT_EQ(finish_process(start_process(launch)), 0);
  EXPECT_EQ(read_file(root.cache("units/infantry.zox")), built);
}

// After a clean first build, one change and what the next build does.
TEST(frontend_win, the_next_build_does_exactly_what_changed) {
  struct case_t {
    const char *name;
    std::function<void(const frontend_t &)> change;
    int code;
    const char *summary;
    std::vector<std::string> converted;  // outputs written anew
    std::vector<std::string> gone;       // outputs removed
  } cases[] = {
      {"nothing", [](const frontend_t &) {}, 0, "0 files converted, 0 failed, 0 sources' outputs removed", {}, {}},
      {"a file rewritten",
       [](const frontend_t &r) { write_file(r.source("notes.txt"), read_file(r.source("notes.txt"))); },
       0,
       "1 file converted, 0 failed, 0 sources' outputs removed",
       {"notes.txt"},
       {}},
      {"a file added",
       [](const frontend_t &r) { write_file(r.source("units/new.txt"), "new\n"); },
       0,
       "1 file converted, 0 failed, 0 sources' outputs removed",
       {"units/new.txt"},
       {}},
      {"a file deleted",
       [](const frontend_t &r) { fs::remove(r.source("materials/glass.mat")); },
       0,
       "0 files converted, 0 failed, 1 source's outputs removed",
       {},
       {"materials/glass.mat"}},
      {"a folder deleted",
       [](const frontend_t &r) { fs::remove_all(r.source("units/props")); },
       0,
       "0 files converted, 0 failed, 1 source's outputs removed",
       {},
       {"units/props/crate.zox"}},
      {"an output deleted by hand",
       [](const frontend_t &r) { fs::remove(r.cache("materials/brick.mat")); },
       0,
       "1 file converted, 0 failed, 0 sources' outputs removed",
       {"materials/brick.mat"},
       {}},
      {"a file broken",
       [](const frontend_t &r) {
         fs::copy_file(SCRIVEL_SAMPLES "/units/broken.zox", r.source("units/props/crate.zox"),
                       fs::copy_options::overwrite_existing);
       },
       1,
       "0 files converted, 1 failed, 0 sources' outputs removed",
       {},
       {}},
      {"the tool copied over with the same bytes",
       [](const frontend_t &r) {
         fs::copy_file(SCRIVEL_BINARY, r.tool() + ".new");
         fs::rename(r.tool() + ".new", r.tool());
       },
       0,
       "0 files converted, 0 failed, 0 sources' outputs removed",
       {},
       {}},
      {"the tool replaced by other bytes",
       [](const frontend_t &r) {
         // Bytes past the end of the image change the file, not the program.
         std::string bytes = read_file(SCRIVEL_BINARY) + std::string(1, '\0');
         write_file(r.tool() + ".new", bytes);
         fs::rename(r.tool() + ".new", r.tool());
       },
       0,
       "5 files converted, 0 failed, 0 sources' outputs removed",
       clean_sources,
       {}},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    frontend_t root(false);
    result_t first = root.build();
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    ASSERT_NE(first.out.find("5 files converted, 0 failed"), std::string::npos) << first.out;
    // A time step the file clock shows, so that a rewrite is no racy look.
    Sleep(50);
    c.change(root);
    // Taken after the change: an output deleted by hand has none, and its
    // index may be the next file's.
    std::map<std::string, uint64_t> before;
    for (const std::string &rel : clean_sources) before[rel] = file_index(root.cache(rel));
    result_t next = root.build({"--explain"});
    EXPECT_EQ(next.code, c.code) << next.out << next.err;
    EXPECT_NE(next.out.find(std::string("scrivel-build: ") + c.summary), std::string::npos) << next.out << next.err;
    // Exactly the files meant were written anew.
    for (const auto &[rel, index] : before) {
      bool meant = std::count(c.converted.begin(), c.converted.end(), rel) != 0;
      if (meant || exists(root.cache(rel))) {
        EXPECT_EQ(file_index(root.cache(rel)) != index, meant) << rel;
      }
    }
    for (const std::string &rel : c.converted) EXPECT_TRUE(exists(root.cache(rel))) << rel;
    for (const std::string &rel : c.gone) {
      EXPECT_FALSE(exists(root.cache(rel))) << rel;
      EXPECT_FALSE(exists(root.dep(rel))) << rel;
    }
    // A third build has nothing left to do but the failed file.
    result_t third = root.build();
    EXPECT_EQ(third.code, c.code) << third.out;
    EXPECT_NE(third.out.find(c.code == 0 ? "0 files converted, 0 failed, 0 sources' outputs removed"
                                         : "0 files converted, 1 failed, 0 sources' outputs removed"),
              std::string::npos)
        << third.out;
  }
}

// Names beyond ASCII and with spaces reach the walk, the record and the
// tool's command line (UTF-16) whole.
TEST(frontend_win, names_beyond_ascii_and_with_spaces_are_built_and_recorded) {
  frontend_t root(false);
  // Windows allows no quote in a name, so none is tried.
  const std::vector<std::string> names = {"日本/été.txt", "a b/c d.txt"};
  for (const std::string &name : names) {
    fs::create_directories(utf8_path(root.source(name)).parent_path());
    write_file(root.source(name), "text\n");
  }
  result_t first = root.build();
  EXPECT_EQ(first.code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("7 files converted, 0 failed"), std::string::npos) << first.out << first.err;
  for (const std::string &name : names) {
    EXPECT_TRUE(exists(root.cache(name))) << name;
    EXPECT_TRUE(exists(root.dep(name))) << name;
  }
  result_t again = root.build();
  EXPECT_NE(again.out.find("0 files converted, 0 failed, 0 sources' outputs removed"), std::string::npos) << again.out;
  fs::remove(utf8_path(root.source(names[0])));
  result_t removed = root.build();
  EXPECT_NE(removed.out.find("0 files converted, 0 failed, 1 source's outputs removed"), std::string::npos)
      << removed.out;
  EXPECT_FALSE(exists(root.cache(names[0])));
}

TEST(frontend_win, a_second_build_waits_for_the_lock) {
  frontend_t root(false);
  ASSERT_EQ(root.build().code, 0);
  // The lock as a build holds it: the file opened sharing nothing.
  HANDLE held = CreateFileW(utf8_path(root.path("rsrc/content/@build/lock")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  int id = root.start({});
  EXPECT_TRUE(comes(root.path("err.txt"), "waiting for another build of this content root to finish"))
      << read_file(root.path("err.txt"));
  EXPECT_EQ(read_file(root.path("out.txt")), "");
  CloseHandle(held);
  result_t done = root.finish(id);
  EXPECT_EQ(done.code, 0) << done.out << done.err;
  EXPECT_NE(done.out.find("0 files converted, 0 failed"), std::string::npos) << done.out;
}

TEST(frontend_win, a_command_line_it_cannot_take_is_refused) {
  frontend_t root(false);
  struct case_t {
    std::vector<std::string> options;
    const char *said;
  } cases[] = {
      {{"--watch"}, "--watch is not in this build of scrivel-build"},
      {{"-j", "x"}, "-j x: expected a number"},
  };
  for (const case_t &c : cases) {
    result_t refused = root.build(c.options);
    EXPECT_EQ(refused.code, 2) << c.said;
    EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
    EXPECT_FALSE(exists(root.path("rsrc/content/@cache")));
  }
}

// The runs of a killed build inherited the lock: the next build waits for
// them, not for the build that started them.
TEST(frontend_win, the_runs_of_a_killed_build_keep_the_next_one_out) {
  frontend_t root(false);
  std::string held = root.stage_held_tool();
  int id = root.start({"-j1"}, held);
  ASSERT_TRUE(comes(root.path("started"), "")) << read_file(root.path("err.txt"));
  HANDLE build = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(id));
  ASSERT_NE(build, nullptr);
  ASSERT_TRUE(TerminateProcess(build, 9));
  WaitForSingleObject(build, INFINITE);
  CloseHandle(build);
  EXPECT_EQ(root.finish(id).code, 9);
  int next = root.start({});
  EXPECT_TRUE(comes(root.path("err.txt"), "waiting for another build of this content root to finish"));
  write_file(root.path("release"), "");
  result_t done = root.finish(next);
  EXPECT_EQ(done.code, 0) << done.out << done.err;
  // The killed build recorded nothing: everything is converted now.
  EXPECT_NE(done.out.find("5 files converted, 0 failed"), std::string::npos) << done.out;
}

// scrivel-build DIR with --out at DIR's parent: the folder is already where
// the base directory needs it, so no link is made, and the tool is staged
// from beside scrivel-build or from PATH.
TEST(frontend_win, the_one_command_form_finds_and_stages_the_tool) {
  struct case_t {
    const char *name;
    bool beside;  // scrivel.exe beside scrivel-build.exe, else on PATH only
  } cases[] = {{"beside", true}, {"on PATH", false}};
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder_t folder;
    std::string programs = folder.path + "/programs", tools = folder.path + "/tools";
    fs::create_directories(programs);
    fs::create_directories(tools);
    fs::copy_file(SCRIVEL_BUILD_BINARY, programs + "/scrivel-build.exe");
    fs::copy_file(SCRIVEL_BINARY, (c.beside ? programs : tools) + "/scrivel.exe");
    fs::copy(SCRIVEL_SAMPLES, folder.path + "/content", fs::copy_options::recursive);
    fs::remove(folder.path + "/content/units/broken.zox");
    std::wstring old_path(32768, L'\0');
    old_path.resize(GetEnvironmentVariableW(L"PATH", old_path.data(), DWORD(old_path.size())));
    SetEnvironmentVariableW(L"PATH", (utf8_path(tools).wstring() + L";" + old_path).c_str());
    launch_t launch;
    launch.binary = programs + "/scrivel-build.exe";
    launch.arguments = {"--out", folder.path, folder.path + "/content"};
    launch.working_folder = folder.path;
    launch.out_file = folder.path + "/out.txt";
    launch.err_file = folder.path + "/err.txt";
    int code = finish_process(start_process(launch));
    SetEnvironmentVariableW(L"PATH", old_path.c_str());
    std::string out = read_file(folder.path + "/out.txt"), err = read_file(folder.path + "/err.txt");
    EXPECT_EQ(code, 0) << out << err;
    EXPECT_NE(out.find("5 files converted, 0 failed"), std::string::npos) << out << err;
    EXPECT_EQ(read_file(folder.path + "/bin/x/scrivel.exe"), read_file(SCRIVEL_BINARY));
    EXPECT_TRUE(exists(folder.path + "/rsrc/content/@cache/units/infantry.zox"));
  }
}

}  // namespace
}  // namespace vantor::test
