// One build of a content root at a time: the lock file in the build folder,
// held by the build and by every run of the tool it starts, so that runs
// left behind by a killed build still keep the next build out. One file per
// platform.
#pragma once

#include <cstdint>
#include <string>

enum class lock_result_t { held, interrupted, failed };

class build_lock_t {
 public:
  build_lock_t() = default;
  build_lock_t(const build_lock_t &) = delete;
  build_lock_t &operator=(const build_lock_t &) = delete;
  ~build_lock_t();

  // Waits until no other build of this root runs, saying so once. Two builds
  // at once would convert the same files side by side, and the second writer
  // of each output is refused, failing a build for nothing. The lock file is
  // opened anew each time: one in a build folder deleted meanwhile keeps no
  // other build out.
  lock_result_t take(const std::string &build_folder);
  // Takes it only when no other build holds it.
  bool try_take(const std::string &build_folder);
  // Lets it go; runs of the tool still going on hold it until they end.
  void let_go();
  bool held() const { return handle_ != -1; }

 private:
  intptr_t handle_ = -1;
};
