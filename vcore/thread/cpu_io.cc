/*
 * Helpers for processor speeds: rounding kernel kHz figures to whole MHz, and finding one
 * processor's "cpu MHz" in /proc/cpuinfo text.
 */
#include "vcore/thread/cpu_io.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

uint32_t khz_to_mhz(uint64_t khz) {
  // Rounds half up: 2400499 kHz gives 2400 and 2400500 gives 2401. Anything larger than 32 bits
  // saturates.
  uint64_t mhz = (khz + 500) / 1000;
  return mhz > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(mhz);
}

// Keys are trimmed of trailing spaces and tabs. Before any "processor" line, current is -1, so no
// MHz line matches. The first match is rounded: 2399.998 gives 2400.
bool parse_cpuinfo_mhz(const char *text, uint32_t index, uint32_t *mhz) {
  long current = -1;
  for (const char *line = text; *line != 0;) {
    const char *end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    const char *colon = static_cast<const char *>(std::memchr(line, ':', size_t(end - line)));
    if (colon != nullptr) {
      size_t key = size_t(colon - line);
      while (key > 0 && (line[key - 1] == ' ' || line[key - 1] == '\t')) --key;
      if (key == 9 && std::strncmp(line, "processor", 9) == 0) {
        current = std::strtol(colon + 1, nullptr, 10);
      } else if (key == 7 && std::strncmp(line, "cpu MHz", 7) == 0 && current == long(index)) {
        char *after = nullptr;
        double value = std::strtod(colon + 1, &after);
        if (after == colon + 1 || !(value > 0.0) || value > 4294967295.0) return false;
        *mhz = uint32_t(value + 0.5);
        return true;
      }
    }
    line = *end == 0 ? end : end + 1;
  }
  return false;
}

}  // namespace vantor
