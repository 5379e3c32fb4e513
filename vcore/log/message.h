#pragma once

#include <cstdarg>
#include <cstdint>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"

namespace vantor {

using message_level_t = uint32_t;
constexpr message_level_t msg_level_info = 1;
constexpr message_level_t msg_level_warning = 2;
constexpr message_level_t msg_level_error = 3;

struct message_t {
  string_dyn_t text;
  message_level_t level = 0;
};

class message_handler_t {
 public:
  virtual ~message_handler_t() = default;
  // Called with message_lock held.
  virtual void on_message(const message_t &message) = 0;
};

// Formats each message once and hands it to every registered handler. Messages
// posted while handlers run are held (one) or counted as dropped.
class message_system_t {
 public:
  array_inplace_t<message_handler_t *, 8> handlers;
  uint32_t depth = 0;
  uint32_t dropped = 0;
  message_t pending;
  // Lent to each top-level message and taken back after delivery.
  string_dyn_t text_storage;

  void add_handler(message_handler_t *handler);
  void remove_handler(message_handler_t *handler);
};

// Writes info lines to stdout and warnings and errors to stderr, each ending in CR LF.
class console_message_handler_t final : public message_handler_t {
 public:
  ~console_message_handler_t() override;
  void on_message(const message_t &message) override;
};

extern message_system_t *message_system;
extern console_message_handler_t *console_handler;

void msg_post(message_level_t level, const char *format, va_list args);
void msg_info(const char *format, ...) VANTOR_PRINTF(1, 2);
void msg_warning(const char *format, ...) VANTOR_PRINTF(1, 2);
void msg_error(const char *format, ...) VANTOR_PRINTF(1, 2);

// Start-up and shut-down of the process-wide message system.
void message_system_startup();
void message_system_shutdown();
// Creates the console handler, records it and registers it.
void console_handler_startup();
// Destroys the console handler (unregisters it and flushes both streams).
void console_handler_shutdown();

// The process-wide recursive lock under which messages are delivered.
void message_lock_acquire();
void message_lock_release();

}  // namespace vantor
