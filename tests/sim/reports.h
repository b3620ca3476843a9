// SPDX-License-Identifier: MIT
#pragma once

// Output reports as the updater writes them, and a small update file's lines, for the host's side
// of the tests.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer/wire_format.h"

namespace tessavo::sim::test {

inline std::vector<std::uint8_t> WakeUpReport(std::size_t outputLength = OUTPUT_REPORT_RESERVED) {
  std::vector<std::uint8_t> report(outputLength, 0);
  StoreU16Le(&report[LENGTH_OFFSET], WAKE_LENGTH);
  return report;
}

// The lines back to back, and a stale byte behind them, as the updater's reused buffer leaves it.
inline std::vector<std::uint8_t> DataReport(const std::vector<std::string>& lines,
                                            std::size_t outputLength = OUTPUT_REPORT_RESERVED) {
  std::vector<std::uint8_t> report(outputLength, 0x5A);
  std::size_t at = PAYLOAD_OFFSET;
  for (const std::string& line : lines) {
    for (const char c : line) {
      report[at++] = static_cast<std::uint8_t>(c);
    }
  }
  report[REPORT_ID_OFFSET] = 0;
  StoreU16Le(&report[LENGTH_OFFSET], static_cast<std::uint16_t>(at - PAYLOAD_OFFSET));
  return report;
}

// An S3 record with 16 data bytes (the checksum is not the console's business here).
inline std::string S3Line(unsigned address) {
  char line[64];
  std::snprintf(line, sizeof(line), "S315%08X00112233445566778899AABBCCDDEEFF%02X", address, address & 0xFFU);
  return line;
}

// The reports of a small file as the batcher groups them: the header alone, S0 alone, S3 records in
// groups, the last group closed by S7. The header contains an 'S' on purpose.
inline std::vector<std::vector<std::string>> SmallFileReports(unsigned s3Count = 40, unsigned group = 32) {
  std::vector<std::vector<std::string>> reports{{"ZTESSAVO SOFTWARE V2"},
                                                {"S00F000068656C6C6F202020202000003C"}};
  std::vector<std::string> current;
  for (unsigned i = 0; i < s3Count; ++i) {
    current.push_back(S3Line(0x1000 + 16 * i));
    if (current.size() == group) {
      reports.push_back(current);
      current.clear();
    }
  }
  current.push_back("S70500000000FA");
  reports.push_back(current);
  return reports;
}

inline std::vector<std::string> Flatten(const std::vector<std::vector<std::string>>& reports) {
  std::vector<std::string> lines;
  for (const auto& report : reports) {
    lines.insert(lines.end(), report.begin(), report.end());
  }
  return lines;
}

}  // namespace tessavo::sim::test
