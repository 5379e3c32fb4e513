// Work done in a child process beside the watcher (the whole-root build
// after a quiet period, which a save meanwhile must not wait for). The child
// can be asked to stop, says when it starts writing outputs, keeps its
// output for the watcher to show, and stops as if asked once the watcher is
// gone, even by kill -9. One file per platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class quiet_child_t {
 public:
  quiet_child_t() = default;
  quiet_child_t(const quiet_child_t &) = delete;
  quiet_child_t &operator=(const quiet_child_t &) = delete;
  ~quiet_child_t();

  // Runs `work` in a child, which exits with its answer. False when no
  // child could be started.
  bool start(const std::function<int()> &work);
  bool running() const { return process_ != -1; }
  // Whether the child said it writes outputs (checked without waiting).
  bool writing();
  // Ready when the child said something or ended.
  void handles(std::vector<intptr_t> &out) const;
  // Whether it ended (checked without waiting).
  bool ended();
  void ask_to_stop();
  // Collects the child: after asking it to stop when `stop`, waits up to
  // `wait_ms` (< 0: no limit) and then kills it. Its exit status (-1 when
  // killed) and everything it printed.
  void end(bool stop, int wait_ms, int &status, std::string &output);

 private:
  intptr_t process_ = -1;
  intptr_t said_ = -1;    // what the child says, and its end
  intptr_t output_ = -1;  // what the child printed
  bool writing_ = false;
  bool ended_ = false;
  bool asked_ = false;
};

// In the child: tells the watcher that outputs are about to be written, so
// that none of its own runs starts until the child ended.
void quiet_child_says_writing();
