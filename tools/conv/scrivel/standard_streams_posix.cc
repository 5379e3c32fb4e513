#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/conv/scrivel/standard_streams.h"

namespace vantor {

// A process started with standard input, output or error closed would hand
// that descriptor to the first file it opens, and the console would write
// into it (a warning into the user's trace file). Those left closed are
// opened on /dev/null first.
void guard_standard_streams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open answers the lowest free descriptor, which is this one.
    int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened > 2) ::close(opened);
  }
}

}  // namespace vantor
