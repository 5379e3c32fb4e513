/*
 * Tells which file a path names by the device and inode numbers that stat reports, following
 * symbolic links.
 */
#include <sys/stat.h>

#include "vcore/ufs/testing/file_identity.h"

namespace vantor::test {

bool get_file_identity(const std::string &path, file_identity_t &identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  identity.volume = uint64_t(status.st_dev);
  identity.index = uint64_t(status.st_ino);
  return true;
}

}  // namespace vantor::test
