// SPDX-License-Identifier: MIT
#include "os/file/same_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <optional>

namespace tessavo {
namespace {

// Decides whether two paths name one file by opening each and comparing volume serial number and
// file index. Both parts count, since an index is unique within its volume only.
struct FileIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Opened as the data files are opened, asking no access: only which file the path names is wanted.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well, so directories can be compared
  // too.
  const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // The outcome is kept so that the handle is closed on both paths.
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  (void)::CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

bool IsSameFile(const std::string& path, const std::string& otherPath) {
  const std::optional<FileIdentity> one = IdentityOf(path);
  const std::optional<FileIdentity> other = IdentityOf(otherPath);
  // Both must be known before they are compared: two empty optionals are equal, so two missing
  // paths would otherwise count as one file.
  return one && other && *one == *other;
}

}  // namespace tessavo
