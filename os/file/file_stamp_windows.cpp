// SPDX-License-Identifier: MIT
#include "os/file/file_stamp_windows.h"

#include <cstdint>

namespace tessavo {

// Asks the system about an open handle and joins the 32-bit halves it reports into the 64-bit
// fields of a stamp.
std::optional<FileStamp> StampOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    return std::nullopt;
  }
  FileStamp stamp;
  // The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
  // 4294967301.
  stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Counted in FILETIME ticks of 100 ns, not in the nanoseconds of the POSIX stamp.
  stamp.modified =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return stamp;
}

}  // namespace tessavo
