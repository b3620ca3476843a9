// SPDX-License-Identifier: MIT
#pragma once

// What identifies a data file in the update record: its size, its SHA-256 and its header line, taken
// from the very bytes the check read, in the same pass, so that the record names what was checked and
// sent even when another file was renamed over the path meanwhile.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "transfer/sha256.h"

namespace tessavo {

struct DataFileFingerprint {
  std::uint64_t size = 0;
  std::string sha256;                     // 64 lower-case hex digits
  std::optional<std::string> headerLine;  // the first line that begins with 'Z', without its line end

  friend bool operator==(const DataFileFingerprint&, const DataFileFingerprint&) = default;
};

// Takes the file's bytes in order, in pieces of any size.
class FingerprintBuilder {
 public:
  void Add(std::span<const std::uint8_t> bytes);
  // The object is spent afterwards.
  DataFileFingerprint Finish();

 private:
  void FindHeaderLine(std::span<const std::uint8_t> bytes);

  Sha256 m_hash;
  std::uint64_t m_size = 0;
  std::string m_headerLine;
  bool m_atLineStart = true;
  bool m_inHeader = false;
  bool m_headerDone = false;
};

}  // namespace tessavo
