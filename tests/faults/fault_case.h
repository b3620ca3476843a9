// SPDX-License-Identifier: MIT
#pragma once

// One cell of the fault matrix: a misbehaving console (the simulator's options), where in the
// dialogue it misbehaves, and what the updater must make of it.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessavo::test_faults {

// The data files the runs send. Every one has a header line, an S0 record, S3 records and an S7
// record, so that its reports are: the header alone, S0 alone, S3 in groups of 32, the rest with S7.
enum class DataFileKind {
  Short,  // 100 S3 records: 6 data reports
  Long,   // 3000 S3 records: 96 data reports
};

struct Expectation {
  int exitCode = 0;
  std::string outcome;              // of the console ("completed", "console_error", ...); "" when it never
                                    // got as far as a transfer
  std::string transferText;         // the transfer line at the end
  std::string logEnding;            // how the transfer log ends ("" : not examined)
  std::optional<unsigned> repeats;  // "REPEAT" lines in the log
  std::optional<unsigned> resends;  // data reports sent again, each byte for byte as the one before
  // Data reports (counted from 1) that reached the console, in order, each once (a resend aside),
  // and whose lines it accepted: reports [firstAccepted, lastAccepted].
  unsigned reportsReceived = 0;
  unsigned firstAccepted = 1;
  unsigned lastAccepted = 0;
};

struct FaultCase {
  std::string fault;  // the misbehaviour, as the table names it
  std::string point;  // where it happens
  std::vector<std::string> simArgs;
  std::vector<std::string> cliArgs;
  DataFileKind file = DataFileKind::Short;
  Expectation expected;
  // The run must end within this; a healthy run takes a fraction of it.
  std::chrono::seconds bound{30};
  // The updater's time-out that ends the transfer, counted from the last report it wrote; nothing
  // when none does.
  std::optional<std::chrono::milliseconds> endedByTimeOut;
};

// "fault at point", for test failures.
void PrintTo(const FaultCase& faultCase, std::ostream* out);

// The whole matrix, in the order the table shows it.
std::vector<FaultCase> FaultMatrix();

// A name for the test: letters, digits and underscores only.
std::string CaseName(const FaultCase& faultCase);

}  // namespace tessavo::test_faults
