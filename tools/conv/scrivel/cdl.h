#pragma once

#include <cstdint>

namespace vantor {

// The command-line module: copies of up to 128 process arguments in a fixed
// 2048-byte area, and the parameter selected by the last cdl_param.
struct cdl_state_t {
  static constexpr uint32_t max_args = 128;
  static constexpr uint32_t text_size = 2048;
  // param_index and param_end when no parameter is selected.
  static constexpr uint32_t no_param = 0xFFFFFFFFu;

  const char *args[max_args];
  uint32_t argc;
  uint32_t range_begin;
  uint32_t range_end;
  uint32_t param_index;
  uint32_t param_end;
  char text[text_size];
};

extern cdl_state_t cdl_state;

// Points the module at another state record; it starts on cdl_state. Tests
// attach their own and put cdl_state back.
void cdl_attach(cdl_state_t *state);
bool cdl_init(int argc, const char *const *argv);
// How many arguments the module holds, the program name included.
uint32_t cdl_count();
int32_t cdl_param(const char *name);
uint32_t cdl_argc();
const char *cdl_argv(uint32_t i);

}  // namespace vantor
