#include "tools/conv/scrivel/process.h"

#include <clocale>

#include "vcore/log/message.h"

namespace vantor {

void process_startup() {
  std::setlocale(LC_ALL, "C.UTF-8");
  message_system_startup();
  console_handler_startup();
}

void process_shutdown() {
  console_handler_shutdown();
  message_system_shutdown();
}

}  // namespace vantor
