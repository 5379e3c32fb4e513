#pragma once

// Test-only: starting the staged tool as a real process and waiting for it,
// one file per platform (fork and exec, or CreateProcessW).

#include <string>
#include <vector>

namespace vantor::test {

struct launch_t {
  std::string binary;
  std::vector<std::string> arguments;  // without the program name
  std::string working_folder;
  std::string out_file, err_file;         // empty: discarded
  unsigned long file_size_limit = 0;      // bytes, 0: none
  unsigned long address_space_limit = 0;  // bytes, 0: none
  // The child starts without standard input and standard error, as a
  // careless parent may start it.
  bool without_input_and_error = false;
};

// Whether a launch can cap the size of the files the child writes (a full
// disk without filling one); where it cannot, tests that need it skip.
extern const bool launch_can_limit_file_size;

// Whether a launch can cap the child's address space, so that its
// allocations fail for real; where it cannot, tests that need it skip.
extern const bool launch_can_limit_address_space;

// Whether an argument reaches the child as any bytes. A UTF-16 command line
// carries text only: bytes that are not UTF-8 cannot be passed at all.
extern const bool launch_carries_any_bytes;

// Starts the child and answers an id for finish_process, or -1.
int start_process(const launch_t &launch);
// Waits for the child; answers its exit code, 128 + the signal that killed
// it, or -1 when it cannot be waited for.
int finish_process(int id);

// The running program's own file, as UTF-8 with "/", for a test that starts
// itself again as a child; empty when it cannot be found.
std::string own_program();

}  // namespace vantor::test
