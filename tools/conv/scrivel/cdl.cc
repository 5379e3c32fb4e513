/*
 * Keeps copies of the process arguments in one state record and answers questions about a single
 * selected option and the values after it. cdl_init copies the arguments into the text area and
 * makes both the range and the selection cover the whole line. cdl_param then narrows the
 * selection to one option and its values, and cdl_argc and cdl_argv read that selection. Every
 * function goes through the cdl pointer, so cdl_attach must come before cdl_init when another
 * record is used.
 */
#include "tools/conv/scrivel/cdl.h"

#include <cstring>

#include "vcore/log/message.h"

namespace vantor {

cdl_state_t cdl_state;

namespace {

cdl_state_t *cdl = &cdl_state;

void report_if_nothing_selected() {
  // Fires only while init's whole-line selection is still in place. Once cdl_param matches,
  // param_index is at least 1; once it fails, both fields hold no_param, so cdl_argc returns 0
  // without a report.
  if (cdl->param_index == 0 && cdl->param_end == cdl->argc)
    msg_error("[cdl] A call to cdl_argc() without matching cdl_param().");
}

}  // namespace

void cdl_attach(cdl_state_t *state) { cdl = state; }

bool cdl_init(int argc, const char *const *argv) {
  // A negative count is taken as zero. With 140 arguments, only the first 128 are copied and ok is
  // false.
  uint32_t wanted = argc < 0 ? 0 : uint32_t(argc);
  uint32_t n = wanted < cdl_state_t::max_args ? wanted : cdl_state_t::max_args;
  bool ok = wanted <= cdl_state_t::max_args;
  uint32_t used = 0;
  uint32_t converted = 0;
  // The argument vector is already UTF-8 here; only the limits remain. Each copy
  // must fit with its NUL in the free remainder of the text area.
  for (; converted < n; ++converted) {
    // A null entry is copied as an empty string.
    const char *arg = argv[converted] != nullptr ? argv[converted] : "";
    size_t length = std::strlen(arg);
    // With a first argument of 2045 bytes, 2046 are used. "x" needs 2 more and fills the 2048
    // exactly, while "xy" needs 3 and ends the copying.
    if (length + 1 > cdl_state_t::text_size - used) {
      ok = false;
      break;
    }
    std::memcpy(cdl->text + used, arg, length + 1);
    cdl->args[converted] = cdl->text + used;
    used += uint32_t(length + 1);
  }
  // Counts only what was copied, so arguments after a failed copy are dropped.
  cdl->argc = converted;
  cdl->range_begin = 0;
  cdl->range_end = converted;
  cdl->param_index = 0;
  cdl->param_end = converted;
  return ok;
}

uint32_t cdl_count() { return cdl->range_end - cdl->range_begin; }

// k is relative to range_begin and starts at 1, so the program name is never matched. The first
// exact match wins, and its values run until an argument that starts with '-' or '+'. For "p -root
// data a.txt" this gives k=1, end=4.
int32_t cdl_param(const char *name) {
  cdl->param_index = cdl_state_t::no_param;
  cdl->param_end = cdl_state_t::no_param;
  uint32_t n = cdl->range_end - cdl->range_begin;
  if (n <= 1) return -1;
  for (uint32_t k = 1; k < n; ++k) {
    if (std::strcmp(name, cdl->args[cdl->range_begin + k]) != 0) continue;
    uint32_t end = k + 1;
    while (end < n) {
      // An empty argument starts with NUL, so it counts as a value.
      char first = cdl->args[cdl->range_begin + end][0];
      if (first == '-' || first == '+') break;
      ++end;
    }
    cdl->param_index = k;
    cdl->param_end = end;
    return int32_t(k);
  }
  return -1;
}

uint32_t cdl_argc() {
  report_if_nothing_selected();
  // The count includes the option itself, so cdl_argv(1) is its first value.
  return cdl->param_end - cdl->param_index;
}

const char *cdl_argv(uint32_t i) {
  report_if_nothing_selected();
  uint32_t index = cdl->param_index + i;
  // The first test catches the sum wrapping round, as it does when param_index is no_param.
  if (index < cdl->param_index || index >= cdl->param_end) return nullptr;
  return cdl->args[cdl->range_begin + index];
}

}  // namespace vantor
