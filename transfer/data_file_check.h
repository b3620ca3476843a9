// SPDX-License-Identifier: MIT
#pragma once

// The check a data file passes before any of it is sent: one streaming pass that runs the batcher's own
// grouping and validates every S-record. A file that cannot be sent whole is refused, with the line
// number and the reason; what looks odd but can be sent is a warning.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/data_file.h"

namespace tessavo {

enum class Severity : std::uint8_t { Refusal, Warning };

struct CheckProblem {
  std::uint64_t line = 0;  // 0: the problem belongs to the whole file
  Severity severity = Severity::Refusal;
  std::string reason;
  // "line 812: checksum mismatch (expected 9B, got FF)", or the reason alone for the whole file.
  std::string Text() const;
};

struct CheckResult {
  bool opened = false;
  std::string openError;  // the system's reason when the file could not be opened or read
  std::uint64_t fileLength = 0;
  std::uint64_t lines = 0;
  std::uint64_t records = 0;                      // every record the batcher sends, header included
  std::array<std::uint64_t, 10> recordsByType{};  // S0 .. S9
  std::uint64_t headerLines = 0;                  // 'Z' lines
  std::optional<std::uint64_t> headerLine;        // line of the header line that opens the transfer
  std::optional<char> terminationType;            // '7', '8' or '9' of the first termination record
  std::optional<std::uint64_t> terminationLine;
  std::uint64_t reports = 0;           // data reports the transfer will send
  std::uint64_t payloadBytes = 0;      // their payload bytes in all
  std::vector<CheckProblem> problems;  // in file order; at most MAX_LISTED_PROBLEMS
  std::uint64_t problemsNotListed = 0;

  static constexpr std::size_t MAX_LISTED_PROBLEMS = 1000;

  bool Refused() const;
  // The first refusal, for the one line the transfer log gets.
  const CheckProblem* FirstRefusal() const;
};

CheckResult CheckDataFile(const std::string& path, std::size_t outputReportByteLength);
// The same on an open file, from its current position (tests and fuzzing use memory).
CheckResult CheckData(DataFile& file, std::size_t outputReportByteLength);

}  // namespace tessavo
