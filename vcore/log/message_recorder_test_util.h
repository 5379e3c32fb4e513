#pragma once

// Test-only: records every message posted while it is registered.

#include <string>
#include <vector>

#include "vcore/log/message.h"

namespace vantor {

class message_recorder_t final : public message_handler_t {
 public:
  struct entry_t {
    std::string text;
    message_level_t level;
  };
  std::vector<entry_t> entries;

  message_recorder_t() {
    message_system_startup();
    message_system->add_handler(this);
  }
  ~message_recorder_t() override {
    if (message_system != nullptr) message_system->remove_handler(this);
  }
  void on_message(const message_t &message) override {
    entries.push_back({message.text.c_str(), message.level});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const entry_t &e : entries) out.push_back(e.text);
    return out;
  }
};

}  // namespace vantor
