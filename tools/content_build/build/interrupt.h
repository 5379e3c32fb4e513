// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) stop a build the same way:
// no new run starts, the runs going on are stopped, and what was converted
// is recorded. One file per platform.
#pragma once

void catch_interrupts();
bool interrupted();
// A descriptor that becomes readable once interrupted, for a wait on runs.
int interrupt_descriptor();
