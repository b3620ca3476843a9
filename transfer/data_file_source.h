// SPDX-License-Identifier: MIT
#pragma once

// The one open file a transfer reads from. The check and the transfer read through the same open file,
// never the path a second time: a file renamed over the path is not what gets sent. What the file is
// (its size, when it was last modified, which file it is) can be asked at any time, so that a change
// made while it is being checked or sent is seen before anything of it goes out.
//
// transfer/ never speaks to the system: the platform's files are opened in os/file/ and handed to
// the controller by each front end; the tests hand it a fake instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tessavo {

// What an open file is at one moment. Two stamps that differ mean the file was changed or replaced.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the system's modification time, at its finest resolution
  std::uint64_t volume = 0;   // with `file`: which file this is, however it is named
  std::uint64_t file = 0;

  bool SameFile(const FileStamp& other) const { return volume == other.volume && file == other.file; }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class DataFileSource {
 public:
  virtual ~DataFileSource() = default;

  // Reads up to `destination.size()` bytes from the current position: how many, 0 at the end of the
  // file, a negative number when the read failed.
  virtual std::ptrdiff_t Read(std::span<std::uint8_t> destination) = 0;
  // Back to the first byte.
  virtual bool Rewind() = 0;
  // The open file as it is now; nothing when the system cannot tell.
  virtual std::optional<FileStamp> Stamp() = 0;
  // The file the path it was opened by names now (another file when one was renamed over it, nothing
  // when the path names no file any more).
  virtual std::optional<FileStamp> StampAtPath() = 0;
};

}  // namespace tessavo
