/*
 * Fills a dependency_record_t: the version is copied or cleared, and both source setters append a
 * copy of their text to sources. They report a call out of order but still append.
 */
#include "vcore/ufs/dependency_record.h"

#include "vcore/log/message.h"

namespace vantor {

namespace {

// A null text is stored as an empty path; the result points at the new last element, or is null
// when the copy or the append fails.
string_dyn_t *append_copy(array_t<string_dyn_t> &sources, const char *text) {
  // A copy that could not be made would stand as an empty path.
  string_dyn_t copy;
  if (!copy.assign(text != nullptr ? text : "") || !sources.append(std::move(copy))) return nullptr;
  return sources.element_at(sources.count - 1);
}

}  // namespace

void dependency_record_t::set_version(const char *text) {
  // Assigning from the version's own buffer is a no-op.
  if (text == version.data) return;
  if (text == nullptr) {
    version.clear();
    return;
  }
  version.assign(text);
}

string_dyn_t *dependency_record_t::set_primary_source(const char *text) {
  if (sources.count != 0) msg_error("Attempt to set multiple primary sources.");
  return append_copy(sources, text);
}

string_dyn_t *dependency_record_t::add_dependency(const char *text) {
  if (sources.count == 0) msg_error("Attempt to set dependency without setting the primary source first.");
  return append_copy(sources, text);
}

}  // namespace vantor
