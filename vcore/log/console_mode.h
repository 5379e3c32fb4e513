#pragma once

namespace vantor {

// Makes standard output and standard error write bytes as they are: every
// line already ends in "\r\n", and a Windows text-mode stream would turn it
// into "\r\r\n".
void console_set_binary();

}  // namespace vantor
