#pragma once

namespace vantor {

// Brings up the process services in their fixed order; reads the command line,
// so it runs after cdl_init.
void process_startup();
// Tears them down in reverse; the message system goes last and flushes the console.
void process_shutdown();

}  // namespace vantor
