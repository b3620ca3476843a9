// SPDX-License-Identifier: MIT
#pragma once

// Whether two paths name one file, as the system tells files apart: the device and inode on POSIX,
// the volume serial number and file index on Windows. A link, a second hard link or another spelling
// of the same path is the same file; two copies are not. The one test of it for every front end.

#include <string>

namespace tessavo {

// False when either path names nothing (yet): a file that does not exist is no other file.
bool IsSameFile(const std::string& path, const std::string& otherPath);

}  // namespace tessavo
