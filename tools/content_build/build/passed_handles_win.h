// The handles every run of the tool inherits besides its standard ones (the
// build's lock): Windows passes a child only the handles listed for it.
#pragma once

#include <windows.h>

#include <vector>

void pass_to_runs(HANDLE handle);
void stop_passing(HANDLE handle);
std::vector<HANDLE> passed_handles();
