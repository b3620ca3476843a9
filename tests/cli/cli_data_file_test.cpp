// SPDX-License-Identifier: MIT
// The data file as an adversary, end to end: files that are no files are refused before the console
// is asked for, and a file changed while it is being sent ends the transfer with nothing of the
// changed part on the console.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/wait_until.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using std::chrono::milliseconds;

struct NotAFileCase {
  const char* name;
  const char* command;
  // The path to hand over, made in `folder`.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string says;
};

class CliNotAFile : public CliFixture, public ::testing::WithParamInterface<NotAFileCase> {};

// Refused at once, and never read: a named pipe with no writer, an endless device, a folder.
TEST_P(CliNotAFile, IsRefusedUpFrontWithExit4) {
  const NotAFileCase& c = GetParam();
  const std::filesystem::path path = c.make(m_folder);
  std::vector<std::string> arguments = {c.command, path.string()};
  if (std::string(c.command) == "update") {
    arguments.insert(arguments.end(), {"--bus", m_bus.string()});
  }
  auto cli = StartCli(arguments);
  ASSERT_EQ(cli->Wait(GENEROUS), 4) << Output(*cli);
  EXPECT_NE(cli->Stderr().find(path.string() + ": cannot open: " + c.says), std::string::npos)
      << Output(*cli);
  // Before the technician is asked to switch the console on.
  EXPECT_EQ(cli->Stdout(), "");
}

std::filesystem::path Fifo(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "pipe.dat";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}
std::filesystem::path Folder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "updates.dat");
  return folder / "updates.dat";
}
std::filesystem::path EndlessDevice(const std::filesystem::path&) {
  return "/dev/zero";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliNotAFile,
    ::testing::Values(NotAFileCase{"UpdateFifo", "update", Fifo, "is not a regular file"},
                      NotAFileCase{"CheckFifo", "check", Fifo, "is not a regular file"},
                      NotAFileCase{"UpdateDevZero", "update", EndlessDevice, "is not a regular file"},
                      NotAFileCase{"CheckDevZero", "check", EndlessDevice, "is not a regular file"},
                      NotAFileCase{"UpdateDirectory", "update", Folder, "is a directory"},
                      NotAFileCase{"CheckDirectory", "check", Folder, "is a directory"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct ChangeCase {
  const char* name;
  std::function<void(const std::filesystem::path& file, const std::string& text)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

// The text with every checksum from `from` on no longer holding (the same length).
std::string BadChecksumsFrom(std::string text, std::size_t from) {
  for (std::size_t at = text.find("\r\n", from); at != std::string::npos; at = text.find("\r\n", at + 2)) {
    text[at - 1] = text[at - 1] == '0' ? '1' : '0';
  }
  return text;
}

void Write(const std::filesystem::path& path, const std::string& text, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  out << text;
}

class CliFileChange : public CliFixture, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(CliFileChange, AbortsAndTheConsoleHoldsOnlyCheckedLines) {
  const std::string text = test_support::SRecordFileText({.dataRecords = 800});
  const auto file = WriteDataFile("fw.dat", text);
  // Slow answers: the transfer of 27 reports takes seconds, the change comes after the third.
  auto console = MakeConsole({.latency = milliseconds(200)});
  auto cli = StartUpdate(file);
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  console->Start();
  EXPECT_TRUE(test_support::WaitUntil([&] { return console->Record().outputReports.size() >= 2 + 3; }));
  GetParam().change(file, text);

  ASSERT_EQ(cli->Wait(GENEROUS), 1) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  EXPECT_NE(LineStartingWith(lines, std::string(TEXT_ABORTED)), "") << Output(*cli);
  EXPECT_NE(LineStartingWith(lines, "  " + std::string(REASON_FILE_CHANGED)), "") << Output(*cli);
  // Every line the console took is the checked file's, once and in order, and not all of them.
  const sim::SimRecord record = console->Record();
  const std::vector<std::string> checked = RecordLines(text);
  ASSERT_LT(record.acceptedLines.size(), checked.size());
  EXPECT_EQ(record.acceptedLines,
            std::vector<std::string>(
                checked.begin(), checked.begin() + static_cast<std::ptrdiff_t>(record.acceptedLines.size())));
  EXPECT_FALSE(record.transferFinished);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFileChange,
    ::testing::Values(ChangeCase{"Shrinks",
                                 [](const auto& file, const auto& text) {
                                   std::filesystem::resize_file(file, text.size() / 2 + 7);
                                 }},
                      ChangeCase{"GrowsByLinesWithBadChecksums",
                                 [](const auto& file, const auto& text) {
                                   Write(file, BadChecksumsFrom(text.substr(text.size() / 2), 0),
                                         std::ios::app);
                                 }},
                      ChangeCase{"TailRewrittenInPlaceWithBadChecksums",
                                 [](const auto& file, const auto& text) {
                                   Write(file, BadChecksumsFrom(text, text.size() / 2),
                                         std::ios::in | std::ios::out);
                                 }},
                      ChangeCase{"AnotherFileRenamedOverIt",
                                 [](const auto& file, const auto& text) {
                                   const auto other = file.parent_path() / "other.dat";
                                   Write(other, BadChecksumsFrom(text, text.size() / 2), std::ios::out);
                                   std::filesystem::rename(other, file);
                                 }}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tessavo::cli::testing
