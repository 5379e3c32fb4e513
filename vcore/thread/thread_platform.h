#pragma once

#include "vcore/thread/thread.h"

namespace vantor {

// Run by each platform's trampoline on the new thread: installs the thread's
// run context, calls its entry and clears the context when the entry returns.
void run_thread_body(thread_t *thread);

// The report of a thread that cannot be created names line 270 of the thread
// module: a fixed identifier of that report, not the line that raises it.
constexpr unsigned thread_create_report_line = 270;

}  // namespace vantor
