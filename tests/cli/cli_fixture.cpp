// SPDX-License-Identifier: MIT
#include "tests/cli/cli_fixture.h"

#include <stdlib.h>

#include <fstream>

#include "os/file/open_data_file.h"
#include "transfer/data_file.h"
#include "transfer/record_batcher.h"
#include "transfer/wire_format.h"

#ifndef TESSAVO_CLI_PATH
#error "TESSAVO_CLI_PATH names the program under test"
#endif

namespace tessavo::cli::testing {

// A fatal failure here skips the test body, yet gtest still runs TearDown. A derived fixture that
// overrides this must call it first, since m_folder and m_bus are empty until then.
void CliFixture::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-cli-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and `pattern` is the
  // real folder name afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  m_folder = pattern;
  m_bus = m_folder / "bus";
  std::filesystem::create_directory(m_bus);
}

void CliFixture::TearDown() {
  std::error_code ignored;
  // The error_code overload does not throw, so a failed clean-up does not fail the test.
  std::filesystem::remove_all(m_folder, ignored);
}

std::filesystem::path CliFixture::WriteDataFile(const std::string& name, const std::string& text) const {
  std::filesystem::path path = m_folder / name;
  // The temporary stream is closed at the end of this statement, so the whole text is written out
  // before a child process opens the path. Binary mode keeps each CR LF as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::filesystem::path CliFixture::WriteDataFile(const std::string& name, std::size_t dataRecords) const {
  test_support::SRecordFileOptions options;
  options.dataRecords = dataRecords;
  return WriteDataFile(name, test_support::SRecordFileText(options));
}

std::unique_ptr<CliProcess> CliFixture::StartCli(std::vector<std::string> arguments,
                                                 const std::string& workingFolder) {
  arguments.insert(arguments.begin(), TESSAVO_CLI_PATH);
  return std::make_unique<CliProcess>(std::move(arguments), workingFolder);
}

std::unique_ptr<CliProcess> CliFixture::StartUpdate(const std::filesystem::path& file,
                                                    std::vector<std::string> extra) {
  std::vector<std::string> arguments = {"update", file.string(), "--bus", m_bus.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return StartCli(std::move(arguments));
}

// The device is returned without Start() being called: the test chooses when the console appears.
std::unique_ptr<sim::BusDevice> CliFixture::MakeConsole(sim::SimOptions options) const {
  return std::make_unique<sim::BusDevice>(m_bus, std::move(options));
}

std::vector<std::string> RecordLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Blank lines are dropped and a last line without CR LF is kept: "S0\r\n\r\nS7" gives ends 2,
    // 4 and 8, so "S0", nothing, then "S7"; start becomes 10 and the loop stops.
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    if (end > start) {
      lines.push_back(text.substr(start, end - start));
    }
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> BatcherPayloads(const std::filesystem::path& file, std::size_t reportLength) {
  DataFile data;
  std::string error;
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
  // one.
  EXPECT_TRUE(OpenDataFile(data, file.string(), error)) << error;
  RecordBatcher batcher;
  OutputReport report;
  report.EnsureLength(reportLength);
  std::vector<std::string> payloads;
  while (batcher.FillNextReport(data, report, reportLength) == FillResult::ReportReady) {
    const auto bytes = report.Bytes();
    // ReportPos() is used as an offset from the start of the report, so PAYLOAD_OFFSET is not
    // added to it.
    payloads.emplace_back(bytes.begin() + PAYLOAD_OFFSET, bytes.begin() + batcher.ReportPos());
  }
  return payloads;
}

bool IsWakeUp(const std::vector<std::uint8_t>& report) {
  return report.size() > PAYLOAD_OFFSET && LoadU16Le(&report[LENGTH_OFFSET]) == WAKE_LENGTH;
}

std::vector<std::string> ReceivedPayloads(const sim::SimRecord& record) {
  std::vector<std::string> payloads;
  for (const std::vector<std::uint8_t>& report : record.outputReports) {
    // A wake-up's length field holds the WAKE_LENGTH marker, not a byte count. It yields an empty
    // string, so index i here is still output report i.
    const std::size_t length = IsWakeUp(report) ? 0 : LoadU16Le(&report[LENGTH_OFFSET]);
    payloads.emplace_back(report.begin() + PAYLOAD_OFFSET,
                          report.begin() + static_cast<std::ptrdiff_t>(PAYLOAD_OFFSET + length));
  }
  return payloads;
}

std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) {
      return line;
    }
  }
  return {};
}

::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
  // One greedy pass is enough, and a line satisfies one wanted entry at most: lines a, b, a
  // against wanted a, a, b leave `next` at 2, so "b" is reported missing.
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line == wanted[next]) {
      ++next;
    }
  }
  if (next == wanted.size()) {
    return ::testing::AssertionSuccess();
  }
  std::string all;
  for (const std::string& line : lines) {
    all += "  | " + line + "\n";
  }
  return ::testing::AssertionFailure() << "missing, in order: \"" << wanted[next] << "\"; the output was:\n"
                                       << all;
}

}  // namespace tessavo::cli::testing
