/*
 * Runs the process-wide message system, in which each post is formatted once under a recursive
 * lock and handed to every registered handler. A message posted from inside a handler is either
 * held for later delivery or counted as dropped. Posts made while no system is running are
 * ignored. The console handler writes each message through console_write_line, after
 * console_handler_startup has put the streams in binary mode. Linking this file also routes fatal
 * reports into error messages once a handler is registered.
 */
#include "vcore/log/message.h"

#include "vcore/fatal/fatal_error.h"
#include "vcore/log/console_mode.h"
#include "vcore/log/console_write.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace vantor {

message_system_t *message_system = nullptr;
console_message_handler_t *console_handler = nullptr;

namespace {

// Created on first use and never destroyed before exit, so that messages from
// static destructors and other threads still find a valid lock. Static
// storage: taking the lock never needs the heap.
std::recursive_mutex &message_lock() {
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  // The lock is recursive so that a handler can post from inside on_message on the same thread
  // without deadlocking.
  static std::recursive_mutex *lock = new (storage) std::recursive_mutex;
  return *lock;
}

// Storage kept for the text of top-level messages, so that the message that
// reports a failed allocation does not need one itself.
constexpr uint32_t message_text_reserve = 2048;

void deliver(message_system_t &system, const message_t &message) {
  // Runs with the lock held, in array order; a handler that posts re-enters msg_post on this
  // thread.
  for (uint32_t i = 0; i < system.handlers.count; ++i) system.handlers.data[i]->on_message(message);
}

// A failed internal check is reported as an error message once anyone can
// see messages; before that, on standard error.
void report_fatal(const char *line) {
  if (message_system == nullptr || message_system->handlers.count == 0) {
    std::fprintf(stderr, "%s\n", line);
    return;
  }
  msg_error("%s", line);
}

// This runs during static initialisation, so linking this file is enough to redirect fatal reports
// here.
[[maybe_unused]] const bool fatal_reports_through_messages = (fatal_report = report_fatal, true);

}  // namespace

void message_lock_acquire() { message_lock().lock(); }
void message_lock_release() { message_lock().unlock(); }

void message_system_t::add_handler(message_handler_t *handler) {
  std::lock_guard<std::recursive_mutex> guard(message_lock());
  handlers.append(handler);
}

void message_system_t::remove_handler(message_handler_t *handler) {
  std::lock_guard<std::recursive_mutex> guard(message_lock());
  message_handler_t **found = nullptr;
  for (auto &entry : handlers)
    if (entry == handler) {
      found = &entry;
      break;
    }
  // When the handler is not registered, found stays null; the death test expects the process to
  // stop in that case.
  handlers.remove_fast(handlers.index_of(found));
}

void msg_post(message_level_t level, const char *format, va_list args) {
  std::lock_guard<std::recursive_mutex> guard(message_lock());
  message_system_t *system = message_system;
  if (system == nullptr) return;
  // Depth 0 is a top-level post and depth 1 a post made by a handler during it. Depth 2 or more
  // means a post made while the held message or the drop notice is being delivered. For example,
  // if outer posts nested and nested posts again, the third call sees depth 3 and only counts a
  // drop.
  uint32_t depth = system->depth++;
  if (depth == 0) {
    message_t message;
    // Borrowing the reserved storage lets the text be formatted without allocating, so a report of
    // failed allocation can still arrive whole.
    message.text = std::move(system->text_storage);
    message.text.vformat(0, format, args);
    message.level = level;
    deliver(*system, message);
    system->text_storage = std::move(message.text);
    // A zero first byte means nothing is held, so an empty nested message is never delivered.
    if (system->pending.text.data[0] != 0) {
      // Depth 3 sends any post made during this delivery to the dropped branch; restoring 1 lets
      // the final decrement bring depth back to 0.
      system->depth = 3;
      deliver(*system, system->pending);
      system->pending.text.release();
      system->depth = 1;
    }
    if (system->dropped != 0) {
      system->depth = 3;
      message_t notice;
      notice.text.format("[msg] There were at least %u more nested messages we had to drop.", system->dropped);
      notice.level = msg_level_error;
      deliver(*system, notice);
      system->depth = 1;
      system->dropped = 0;
    }
  } else if (depth == 1) {
    string_dyn_t text;
    text.vformat(0, format, args);
    // Each nested post replaces the held one, so only the last is delivered after the outer
    // message.
    system->pending.text = std::move(text);
    system->pending.level = level;
  } else {
    ++system->dropped;
  }
  --system->depth;
}

// msg_info, msg_warning and msg_error differ only in the level they pass.
void msg_info(const char *format, ...) {
  va_list args;
  va_start(args, format);
  msg_post(msg_level_info, format, args);
  va_end(args);
}

void msg_warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  msg_post(msg_level_warning, format, args);
  va_end(args);
}

void msg_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  msg_post(msg_level_error, format, args);
  va_end(args);
}

void message_system_startup() {
  std::lock_guard<std::recursive_mutex> guard(message_lock());
  // A repeated start-up keeps the running system. If allocation fails, the pointer stays null and
  // posts are ignored.
  if (message_system != nullptr) return;
  message_system = new (std::nothrow) message_system_t;
  // Reserving while memory is still available is what lets later top-level messages format without
  // allocating.
  if (message_system != nullptr) message_system->text_storage.reserve(message_text_reserve);
}

void message_system_shutdown() {
  std::lock_guard<std::recursive_mutex> guard(message_lock());
  message_system_t *system = message_system;
  if (system == nullptr) return;
  system->pending.text.release();
  system->text_storage.release();
  // Handlers are only unregistered here, not destroyed.
  system->handlers.clear();
  message_system = nullptr;
  delete system;
}

void console_handler_startup() {
  // Needs a running system; a repeated call keeps the existing handler.
  if (console_handler != nullptr || message_system == nullptr) return;
  // Binary mode is set before the first line is written, so its CR LF reaches the stream as two
  // bytes.
  console_set_binary();
  console_handler = new (std::nothrow) console_message_handler_t;
  if (console_handler != nullptr) message_system->add_handler(console_handler);
}

// Deleting null does nothing, and the destructor clears console_handler, so a repeated shutdown
// does nothing.
void console_handler_shutdown() { delete console_handler; }

console_message_handler_t::~console_message_handler_t() {
  if (message_system != nullptr) message_system->remove_handler(this);
  std::fflush(stdout);
  std::fflush(stderr);
  // The check means that destroying another instance leaves the recorded handler in place.
  if (console_handler == this) console_handler = nullptr;
}

void console_message_handler_t::on_message(const message_t &message) {
  const char *prefix = "";
  // Any level other than warning or error, for example 0 or 7, goes to stdout without a prefix.
  FILE *stream = stdout;
  if (message.level == msg_level_warning) {
    prefix = "*** WARNING *** : ";
    stream = stderr;
  } else if (message.level == msg_level_error) {
    prefix = "*** ERROR *** : ";
    stream = stderr;
  }
  console_write_line(stream, prefix, message.text.c_str());
}

}  // namespace vantor
