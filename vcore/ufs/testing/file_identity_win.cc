#include <windows.h>

#include <filesystem>

#include "vcore/ufs/testing/file_identity.h"

namespace vantor::test {

bool get_file_identity(const std::string &path, file_identity_t &identity) {
  const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  // No access asked and everything shared: the question disturbs no other user
  // of the file. Backup semantics let it name a folder too.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool ok = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

}  // namespace vantor::test
