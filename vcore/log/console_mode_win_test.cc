#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "vcore/log/message.h"

namespace vantor::test {
namespace {

// The console handler leaves both streams in binary mode, so its "\r\n"
// reaches the file or pipe as two bytes.
TEST(ConsoleOnWindows, HandlerPutsStreamsInBinaryMode) {
  _setmode(_fileno(stdout), _O_TEXT);
  _setmode(_fileno(stderr), _O_TEXT);
  message_system_startup();
  console_handler_startup();
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
  console_handler_shutdown();
  message_system_shutdown();
}

}  // namespace
}  // namespace vantor::test
