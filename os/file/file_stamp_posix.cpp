// SPDX-License-Identifier: MIT
#include "os/file/file_stamp_posix.h"

#include <cstdint>

namespace tessavo {

// Reduces a stat result to the fields that tell one file state from another: length, time of last
// write, device and inode.
FileStamp StampOf(const struct stat& status) {
  FileStamp stamp;
  // st_size is signed; a negative one becomes 0 rather than a huge unsigned length.
  stamp.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
#if defined(__APPLE__)
  const struct timespec& modified = status.st_mtimespec;
#else
  const struct timespec& modified = status.st_mtim;
#endif
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  stamp.modified = static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
  stamp.volume = static_cast<std::uint64_t>(status.st_dev);
  stamp.file = static_cast<std::uint64_t>(status.st_ino);
  return stamp;
}

}  // namespace tessavo
