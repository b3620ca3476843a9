// SPDX-License-Identifier: MIT
#pragma once

// A file that several processes append lines to at once (the update record). Each line goes to the
// end of the file in one write of the whole line, so lines of different processes never interleave
// and a process killed while it writes leaves a whole line or none; each line is on the disk before
// Append returns.

#include <memory>
#include <string>
#include <string_view>

namespace tessavo {

class AppendFile {
 public:
  // Opens `path` (UTF-8) for appending, creating it when it is not there; nothing when it cannot be
  // opened, and `error` says why.
  static std::unique_ptr<AppendFile> Open(const std::string& path, std::string& error);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // One whole line (its line end included). False, with `error`, when it could not be written.
  bool Append(std::string_view line, std::string& error);

 private:
  struct Handle;
  explicit AppendFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> m_handle;
};

}  // namespace tessavo
