// SPDX-License-Identifier: MIT
#pragma once

// The update record read back (the file AppendFile appends to), for the last line of each console:
// only a regular file is read, and opening it never waits, so that a named pipe or /dev/stdout given
// as the record costs nothing. The system's part: record_reader_posix.cpp, record_reader_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "transfer/data_file_source.h"

namespace tessavo {

class RecordReader {
 public:
  // Opens `path` (UTF-8) for reading. Nothing when it cannot be read: `error` says why, and is empty
  // when there is no such file (a record not written yet, which is no failure).
  static std::unique_ptr<RecordReader> Open(const std::string& path, std::string& error);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Which file it is and how long; nothing when the system cannot tell.
  std::optional<FileStamp> Stamp();
  bool Seek(std::uint64_t offset);
  // Up to `destination.size()` bytes: how many, 0 at the end, negative when the read failed.
  std::ptrdiff_t Read(std::span<char> destination);

 private:
  struct Handle;
  explicit RecordReader(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> m_handle;
};

}  // namespace tessavo
