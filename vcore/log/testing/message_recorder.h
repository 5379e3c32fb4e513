#pragma once

// Test-only: records the messages posted while it is registered.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vcore/log/message.h"

namespace vantor::test {

struct recorded_message_t {
  message_level_t level;
  std::string text;
  bool operator==(const recorded_message_t &) const = default;
};

// Registers itself with the message system, starting the system when it is
// not running, for as long as it lives. Messages may come from any thread:
// read `entries` once the posting threads are done, or use taken() and take()
// while they still run.
class message_recorder_t final : public message_handler_t {
 public:
  using entry_t = recorded_message_t;
  enum on_exit_t {
    keep_system,      // only stops recording
    shut_down_system  // ends the message system too, so the next test starts afresh
  };

  std::vector<entry_t> entries;
  // Called after each message is recorded, outside the lock, so it may post
  // messages of its own. Set it before messages come.
  std::function<void(const message_t &)> react;

  explicit message_recorder_t(on_exit_t exit_action = keep_system) : on_exit(exit_action) {
    message_system_startup();
    message_system->add_handler(this);
  }
  ~message_recorder_t() override {
    if (on_exit == shut_down_system)
      message_system_shutdown();
    else if (message_system != nullptr)
      message_system->remove_handler(this);
  }
  message_recorder_t(const message_recorder_t &) = delete;
  message_recorder_t &operator=(const message_recorder_t &) = delete;

  void on_message(const message_t &message) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      entries.push_back({message.level, message.text.c_str()});
    }
    if (react) react(message);
  }

  // A copy of what was recorded so far.
  std::vector<entry_t> taken() const {
    std::lock_guard<std::mutex> guard(lock);
    return entries;
  }
  std::vector<std::string> texts() const { return texts_of(taken()); }

  // What was recorded since the last take, forgotten here.
  std::vector<entry_t> take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<entry_t> out;
    out.swap(entries);
    return out;
  }
  std::vector<std::string> take_texts() { return texts_of(take()); }

 private:
  static std::vector<std::string> texts_of(const std::vector<entry_t> &from) {
    std::vector<std::string> out;
    for (const entry_t &e : from) out.push_back(e.text);
    return out;
  }

  on_exit_t on_exit;
  mutable std::mutex lock;
};

}  // namespace vantor::test
