#pragma once

namespace vantor {

// Start-up: the file service with its io_pump thread, then the system device
// (fs_kind_sysfs) and the union device (fs_kind_ufs), setting the process-wide
// pointers.
// Needs threading set up for the main thread.
void file_systems_startup();
// Shut-down in reverse: union device, system device, file service; clears the
// pointers.
void file_systems_shutdown();

}  // namespace vantor
