// SPDX-License-Identifier: MIT
#include "transfer/file_fingerprint.h"

#include <algorithm>

namespace tessavo {
namespace {

// The header line grows only while the first 'Z' line is being read; a file of a single endless line
// must not take the memory with it.
constexpr std::size_t MAX_HEADER_LINE = 4096;

}  // namespace

void FingerprintBuilder::Add(std::span<const std::uint8_t> bytes) {
  m_hash.Add(bytes);
  m_size += bytes.size();
  if (!m_headerDone) {
    FindHeaderLine(bytes);
  }
}

void FingerprintBuilder::FindHeaderLine(std::span<const std::uint8_t> bytes) {
  const auto isLineEnd = [](std::uint8_t byte) { return byte == '\r' || byte == '\n'; };
  auto at = bytes.begin();
  while (at != bytes.end()) {
    if (m_atLineStart) {
      if (isLineEnd(*at)) {
        ++at;
        continue;
      }
      m_inHeader = *at == 'Z';
      m_atLineStart = false;
    }
    // A line that is not the header is passed over whole, not byte by byte.
    const auto lineEnd = std::find_if(at, bytes.end(), isLineEnd);
    if (m_inHeader) {
      const auto room = MAX_HEADER_LINE - m_headerLine.size();
      const auto take = std::min(static_cast<std::size_t>(lineEnd - at), room);
      m_headerLine.append(at, at + static_cast<std::ptrdiff_t>(take));
      m_headerDone = lineEnd != bytes.end();
      return;
    }
    if (lineEnd == bytes.end()) {
      return;
    }
    at = lineEnd + 1;
    m_atLineStart = true;
  }
}

DataFileFingerprint FingerprintBuilder::Finish() {
  DataFileFingerprint fingerprint;
  fingerprint.size = m_size;
  fingerprint.sha256 = Sha256::Hex(m_hash.Finish());
  if (m_inHeader || m_headerDone) {
    fingerprint.headerLine = std::move(m_headerLine);
  }
  return fingerprint;
}

}  // namespace tessavo
