// Set once interrupted, for a wait on runs.
#pragma once

#include <windows.h>

HANDLE interrupt_event();
