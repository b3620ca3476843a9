// SPDX-License-Identifier: MIT
#pragma once

// One run of the matrix: tessavo-cli waits for a console on a fresh virtual bus, the simulated
// console appears with the case's faults, and what both sides saw is collected.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_case.h"
#include "tests/support/process_end.h"

namespace tessavo::test_faults {

struct Programs {
  std::filesystem::path cli;
  std::filesystem::path sim;
};

// A data file on disk and the reports the updater makes of it.
struct SentFile {
  std::filesystem::path path;
  std::vector<std::vector<std::string>> reports;  // the lines of each data report, in order
};

// Writes the data files into `directory`, which outlives the runs.
std::vector<SentFile> WriteDataFiles(const std::filesystem::path& directory);
const SentFile& FileFor(const std::vector<SentFile>& files, DataFileKind kind);

struct FaultRun {
  std::optional<test_support::ProcessEnd> end;  // nothing: still running at the case's bound (then stopped)
  std::chrono::duration<double> elapsed{};
  // From when the updater's last report was seen sent (its last progress event came) to its end;
  // nothing when it sent none.
  std::optional<std::chrono::steady_clock::duration> sinceLastReport;
  // From the updater's JSON events.
  std::string outcome;  // of the last console_done event, "" without one
  std::string reason;
  std::string transferText;  // the last transfer line shown
  std::string log;           // every part of the transfer log, joined
  // From the simulator's record.
  std::vector<std::string> acceptedLines;
  std::vector<std::vector<std::uint8_t>> outputReports;
  // Whatever stopped the run from being judged: a program that did not start, an unreadable record,
  // sanitizer reports in either program's error output.
  std::vector<std::string> problems;
  std::filesystem::path directory;  // the run's bus, record and error output
};

FaultRun RunFaultCase(const FaultCase& faultCase, const SentFile& file, const Programs& programs);

}  // namespace tessavo::test_faults
