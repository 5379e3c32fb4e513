// Memory a whole-root build freed, given back to the system: the watcher
// lives on long after its first build, which at 100,000 files used tens of
// MiB it never needs again. One file per platform.
#pragma once

void return_free_memory();
