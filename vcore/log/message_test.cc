#include "vcore/log/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vcore/collections/testing/memory_limit_test_util.h"
#include "vcore/fatal/fatal_error.h"
#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

// The recorder starts the system and registers itself as its first handler.
class MessageTest : public ::testing::Test {
 protected:
  void TearDown() override { message_system_shutdown(); }
  message_recorder_t handler;
};

TEST_F(MessageTest, LevelsAndFormatting) {
  msg_info("version:%s", "1");
  msg_warning("w%d", 2);
  msg_error("e");
  ASSERT_EQ(handler.entries.size(), 3u);
  EXPECT_EQ(handler.entries[0].text, "version:1");
  EXPECT_EQ(handler.entries[0].level, msg_level_info);
  EXPECT_EQ(handler.entries[1].level, msg_level_warning);
  EXPECT_EQ(handler.entries[2].level, msg_level_error);
}

TEST_F(MessageTest, OnlyTheLastNestedMessageIsDeliveredAfterTheOuterOne) {
  handler.react = [&](const message_t &m) {
    if (m.text.equals("outer")) {
      msg_info("first nested");
      msg_warning("second nested");
    }
  };
  msg_info("outer");
  ASSERT_EQ(handler.entries.size(), 2u);
  EXPECT_EQ(handler.entries[0].text, "outer");
  EXPECT_EQ(handler.entries[1].text, "second nested");
  EXPECT_EQ(handler.entries[1].level, msg_level_warning);
}

TEST_F(MessageTest, MessagesPostedWhileDeliveringPendingAreDroppedAndCounted) {
  handler.react = [&](const message_t &m) {
    if (m.text.equals("outer")) msg_info("nested");
    if (m.text.equals("nested")) msg_info("dropped");
  };
  msg_info("outer");
  ASSERT_EQ(handler.entries.size(), 3u);
  EXPECT_EQ(handler.entries[1].text, "nested");
  EXPECT_EQ(handler.entries[2].text, "[msg] There were at least 1 more nested messages we had to drop.");
  EXPECT_EQ(handler.entries[2].level, msg_level_error);
  handler.entries.clear();
  handler.react = nullptr;
  msg_info("next");  // the count was reset
  ASSERT_EQ(handler.entries.size(), 1u);
}

TEST_F(MessageTest, EmptyNestedMessageIsNotDelivered) {
  handler.react = [&](const message_t &m) {
    if (m.text.equals("outer")) msg_info("%s", "");
  };
  msg_info("outer");
  EXPECT_EQ(handler.entries.size(), 1u);
}

// Death tests get a suite of their own: GoogleTest runs *DeathTest suites first,
// while the process still has one thread.
using MessageDeathTest = MessageTest;

TEST_F(MessageDeathTest, NinthHandlerIsIgnoredAndRemovalOfUnknownStops) {
  // Each adds itself; ending the system on exit, none removes a handler the
  // system no longer holds.
  std::vector<std::unique_ptr<message_recorder_t>> extra;
  for (int i = 0; i < 8; ++i)
    extra.push_back(std::make_unique<message_recorder_t>(message_recorder_t::shut_down_system));
  EXPECT_EQ(message_system->handlers.count, 8u);
  msg_info("x");
  EXPECT_EQ(extra[7]->entries.size(), 0u);
  EXPECT_EQ(extra[6]->entries.size(), 1u);
  message_system->remove_handler(extra[0].get());
  EXPECT_EQ(message_system->handlers.count, 7u);
  EXPECT_DEATH(message_system->remove_handler(extra[0].get()), "");
}

// Keeps the last text in static storage: it must not need the heap either.
class static_text_handler_t final : public message_handler_t {
 public:
  char text[1024] = {};
  void on_message(const message_t &m) override { std::snprintf(text, sizeof text, "%s", m.text.c_str()); }
};

// The message that reports a failed allocation is itself posted when nothing
// can be allocated: it must arrive whole.
TEST(MessageOutOfMemory, TextArrivesWholeWhenTheHeapIsExhausted) {
  VANTOR_SKIP_UNDER_SANITIZER();
  expect_under_memory_limit(16u << 20, [] {
    message_system_startup();
    static static_text_handler_t handler;
    message_system->add_handler(&handler);
    const std::string path(300, 'p');
    void *blocks = exhaust_heap();
    msg_error("%s: Unable to copy file to memfile.", path.c_str());
    release_blocks(blocks);
    EXPECT_EQ(std::string(handler.text), path + ": Unable to copy file to memfile.");
    message_system_shutdown();
  });
}

TEST(MessageLifecycle, PostingWithoutSystemOrHandlersIsHarmless) {
  msg_error("before start-up %s", "x");
  message_system_startup();
  msg_error("no handler");
  message_system_shutdown();
  msg_error("after shut-down");
}

struct console_case_t {
  message_level_t level;
  const char *out;
  const char *err;
};

TEST(ConsoleHandler, PrefixesStreamsAndLineEnds) {
  const console_case_t cases[] = {
      {1, "text\r\n", ""},
      {0, "text\r\n", ""},
      {7, "text\r\n", ""},
      {2, "", "*** WARNING *** : text\r\n"},
      {3, "", "*** ERROR *** : text\r\n"},
  };
  for (const auto &c : cases) {
    message_system_startup();
    console_handler_startup();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    message_t m;
    m.text.assign("text");
    m.level = c.level;
    message_lock_acquire();
    console_handler->on_message(m);
    message_lock_release();
    console_handler_shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.level;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.level;
    EXPECT_EQ(console_handler, nullptr);
    message_system_shutdown();
  }
}

TEST(FatalErrorDeathTest, PrintsTheLineAndStops) {
  message_system_startup();
  console_handler_startup();
  EXPECT_DEATH(fatal_error("Index outside array boundaries.", "vcore/collections/arrays/arrays_base_impl", 1230, "F"),
               "^\\*\\*\\* ERROR \\*\\*\\* : vcore/collections/arrays/arrays_base_impl\\(1230\\): F: Index outside "
               "array boundaries\\.\r\n$");
  console_handler_shutdown();
  message_system_shutdown();
}

// Before the message system runs, the line still reaches standard error; the
// macro names the source file without its extension or the build's folder.
TEST(FatalErrorDeathTest, WithoutMessageSystemTheLineGoesToStandardError) {
  EXPECT_DEATH(VANTOR_FATAL("Check failed."), "^vcore/log/message_test\\(.+\\): .*: Check failed\\.\n$");
}

}  // namespace
}  // namespace vantor::test
