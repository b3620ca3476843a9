// SPDX-License-Identifier: MIT
#pragma once

// What the end-to-end tests of tessavo-cli share: a temporary folder with a virtual bus in it, data
// files made by the shared generator, the real program as a child process (leading a process group
// of its own, as a command a shell starts does), and the batcher's own view of a file to compare the
// simulated console's record with.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/bus_device.h"
#include "tests/support/child_process.h"
#include "tests/support/srecord_generator.h"
#include "tests/support/wait_bound.h"

namespace tessavo::cli::testing {

using test_support::ChildProcess;
using test_support::GENEROUS;
using test_support::Output;
using test_support::ProcessEnd;
using test_support::SplitLines;

class CliFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path WriteDataFile(const std::string& name, const std::string& text) const;
  std::filesystem::path WriteDataFile(const std::string& name, std::size_t dataRecords) const;

  // tessavo-cli with these arguments (in `workingFolder` when one is given).
  static std::unique_ptr<ChildProcess> StartCli(std::vector<std::string> arguments,
                                                const std::string& workingFolder = {});
  // `tessavo-cli update FILE --bus BUS` and `extra`.
  std::unique_ptr<ChildProcess> StartUpdate(const std::filesystem::path& file,
                                            std::vector<std::string> extra = {});

  std::unique_ptr<sim::BusDevice> MakeConsole(sim::SimOptions options = {}) const;

  std::filesystem::path m_folder;
  std::filesystem::path m_bus;
};

// The lines of a data file as the console should accept them: every record, in order.
std::vector<std::string> RecordLines(const std::string& text);

// The payloads of the data reports the batcher makes of `file` for reports of `reportLength` bytes.
std::vector<std::string> BatcherPayloads(const std::filesystem::path& file, std::size_t reportLength = 2244);

// The payload of every output report as the console received it (wake-ups hold their length only).
std::vector<std::string> ReceivedPayloads(const sim::SimRecord& record);

bool IsWakeUp(const std::vector<std::uint8_t>& report);

// The first line that starts with `prefix`, or "" when none does.
std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// Whether `lines` holds `wanted` as a subsequence (in this order, others in between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted);

}  // namespace tessavo::cli::testing
