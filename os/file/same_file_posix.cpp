// SPDX-License-Identifier: MIT
#include "os/file/same_file.h"

#include <sys/stat.h>

namespace tessavo {

bool IsSameFile(const std::string& path, const std::string& otherPath) {
  // stat follows symbolic links: a link to the file is the file.
  struct stat one {};
  struct stat other {};
  if (::stat(path.c_str(), &one) != 0 || ::stat(otherPath.c_str(), &other) != 0) {
    return false;
  }
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace tessavo
