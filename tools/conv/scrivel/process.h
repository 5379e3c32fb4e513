#pragma once

namespace vantor {

struct sysfs_io_t;

// Which services a start-up brings up. The tool brings up all of them. A test
// that drives the pipeline inside its own process leaves out those that belong
// to a run of the tool alone (the repair of closed standard descriptors, the
// console, the profiler and its trace) and may name the file service.
struct process_services_t {
  bool tool = true;
  const sysfs_io_t *file_service = nullptr;  // null: the operating system's
};

// Brings up the process services in their fixed order; for the tool it reads
// the command line, so it runs after cdl_init.
void process_startup(const process_services_t &services = {});
// Tears down what the start-up brought up, in reverse; the message system goes
// last and flushes the console.
void process_shutdown();

}  // namespace vantor
