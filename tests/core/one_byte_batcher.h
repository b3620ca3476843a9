// SPDX-License-Identifier: MIT
#pragma once

// The grouping written the plain way, for tests only: every read takes exactly one byte from the file
// and nothing is buffered or searched. On CR LF files that end with a closing record the real batcher
// must fill byte for byte the same reports.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessavo::test_support {

class OneByteBatcher {
 public:
  OneByteBatcher(std::string_view file, std::size_t reportLength);

  // Fills the next report; false at the end of the file. The end of the file anywhere but between
  // records also ends the fill with false: such files are outside what this grouping was written for.
  bool FillNextReport();

  // The whole report buffer: payload from offset 3 up to ReportPos(), stale bytes behind it.
  const std::vector<std::uint8_t>& Report() const { return m_report; }
  std::size_t ReportPos() const { return m_reportPos; }
  bool awaitingHeader = true;
  bool headerJustSent = false;

 private:
  // The next byte of the file, or -1 at its end.
  int Read();
  void Store(int byte);

  std::string_view m_file;
  std::size_t m_readPos = 0;
  std::vector<std::uint8_t> m_report;
  std::size_t m_reportPos = 3;
};

}  // namespace tessavo::test_support
