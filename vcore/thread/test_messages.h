/*
 * Collects the text and level of each message posted while an instance lives: the constructor
 * starts the message system and adds itself as a handler, and the destructor shuts the system
 * down. Entries sit behind a mutex because messages may come from other threads, and readers get
 * copies.
 */
#pragma once

// Test-only: records the messages posted while an instance lives.

#include <mutex>
#include <string>
#include <vector>

#include "vcore/log/message.h"

namespace vantor {

class recorded_messages_t final : public message_handler_t {
 public:
  struct entry_t {
    std::string text;
    message_level_t level;
  };

  recorded_messages_t() {
    message_system_startup();
    message_system->add_handler(this);
  }
  ~recorded_messages_t() override { message_system_shutdown(); }

  void on_message(const message_t &message) override {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back({message.text.c_str(), message.level});
  }

  std::vector<entry_t> taken() {
    std::lock_guard<std::mutex> guard(lock);
    return entries;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const entry_t &e : taken()) out.push_back(e.text);
    return out;
  }

 private:
  std::mutex lock;
  std::vector<entry_t> entries;
};

}  // namespace vantor
