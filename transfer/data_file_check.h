// SPDX-License-Identifier: MIT
#pragma once

// The check a data file passes before any of it is sent: one streaming pass that runs the batcher's own
// grouping and validates every S-record. A file that cannot be sent whole is refused, with the line
// number and the reason; what looks odd but can be sent is a warning.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transfer/data_file.h"
#include "transfer/file_fingerprint.h"

namespace tessavo {

enum class Severity : std::uint8_t { Refusal, Warning };

struct CheckProblem {
  std::uint64_t line = 0;  // 0: the problem belongs to the whole file
  Severity severity = Severity::Refusal;
  std::string reason;
  // "line 812: checksum mismatch (expected 9B, got FF)", or the reason alone for the whole file.
  std::string Text() const;
};

// What the check saw, which the transfer holds the file to: each report it will send, by a digest of
// the report's payload, and the byte at which the file ends. A report that comes out of the file
// differently during the transfer, one more than these, or an end somewhere else means the file changed.
struct CheckedContent {
  std::vector<std::uint64_t> reportDigests;  // in the order the reports go out
  std::uint64_t fileBytes = 0;
};

// A digest of one report's payload. Made to tell a changed file from the one checked, not to stand up
// to someone who forges files: whoever can write the file can write a bad one before it is checked.
std::uint64_t PayloadDigest(std::span<const std::uint8_t> payload);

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
  bool interrupted = false;  // cancelled before the end of the file: refused, nothing is known
  CheckedContent content;
  // The bytes checked, from the same reads: what the transfer sends is held to them, and the record
  // names them. Nothing when the check did not read to the end (interrupted, a read failed).
  std::optional<DataFileFingerprint> fingerprint;

  static constexpr std::size_t MAX_LISTED_PROBLEMS = 1000;

  bool Refused() const;
  // The first refusal, for the one line the transfer log gets.
  const CheckProblem* FirstRefusal() const;
};

// Checks an open file from its current position (the transfer checks the file it then sends; tests and
// fuzzing use memory; CheckDataFile in os/file/ opens one by its path). A cancelled check (the
// file's cancel flag true, looked at before every block read) ends at once, refused.
CheckResult CheckData(DataFile& file, std::size_t outputReportByteLength);

}  // namespace tessavo
