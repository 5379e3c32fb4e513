#pragma once

namespace vantor {

// The generated scanners' own failures (out of memory, a broken buffer): the
// message goes straight to standard error and the process ends with 2. flex
// names its functions "yy..."; the ones a scanner exports are printed under
// their exported names, `prefix` ("scrivel_zox_") in place of "yy".
[[noreturn]] void scanner_fatal(const char *message, const char *prefix);

}  // namespace vantor
