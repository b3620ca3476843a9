// SPDX-License-Identifier: MIT
// The update record's file, end to end: never the update file itself, and a line that cannot be
// written whole is told, with its own exit code, while a pipe as the record is no error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/support/file_text.h"

namespace tessavo::cli::testing {
namespace {

namespace fs = std::filesystem;

struct SameFileCase {
  const char* name;
  // The name --record is given for the update file `file` in `folder`.
  std::function<fs::path(const fs::path& folder, const fs::path& file)> recordName;
  bool jig;
};

class RecordIsTheUpdateFile : public CliFixture, public ::testing::WithParamInterface<SameFileCase> {};

// A slip of tab completion (--record fw.dat), or a link to it: refused as wrong usage before the
// console is written to, and the update file stays as it was, byte for byte.
TEST_P(RecordIsTheUpdateFile, IsWrongUsageAndNothingIsWrittenAnywhere) {
  const fs::path file = WriteDataFile("fw.dat", 40);
  const std::string before = test_support::FileText(file);
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  const fs::path record = GetParam().recordName(m_folder, file);
  std::vector<std::string> extra{"--record", record.string(), "--take-present", "--wait-timeout", "5"};
  if (GetParam().jig) {
    extra = {"--all", "--record", record.string(), "--wait-timeout", "5"};
  }
  auto cli = StartUpdate(file, extra);
  ASSERT_EQ(cli->Wait(GENEROUS), 2) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("--record names the update file itself"), std::string::npos) << Output(*cli);
  EXPECT_EQ(test_support::FileText(file), before);
  EXPECT_TRUE(console->Record().outputReports.empty());
}

fs::path ItsOwnName(const fs::path&, const fs::path& file) {
  return file;
}
fs::path AnotherSpelling(const fs::path& folder, const fs::path&) {
  fs::create_directories(folder / "sub");
  return folder / "sub" / ".." / "fw.dat";
}
fs::path SymbolicLink(const fs::path& folder, const fs::path& file) {
  fs::create_symlink(file, folder / "updates.jsonl");
  return folder / "updates.jsonl";
}
fs::path HardLink(const fs::path& folder, const fs::path& file) {
  fs::create_hard_link(file, folder / "updates.jsonl");
  return folder / "updates.jsonl";
}

INSTANTIATE_TEST_SUITE_P(Names, RecordIsTheUpdateFile,
                         ::testing::Values(SameFileCase{"ItsOwnName", ItsOwnName, false},
                                           SameFileCase{"AnotherSpelling", AnotherSpelling, false},
                                           SameFileCase{"SymbolicLink", SymbolicLink, false},
                                           SameFileCase{"HardLink", HardLink, false},
                                           SameFileCase{"JigItsOwnName", ItsOwnName, true},
                                           SameFileCase{"JigSymbolicLink", SymbolicLink, true},
                                           SameFileCase{"JigHardLink", HardLink, true}),
                         [](const ::testing::TestParamInfo<SameFileCase>& tested) {
                           return std::string(tested.param.name);
                         });

struct UnwritableCase {
  const char* name;
  const char* record;
  int exitCode;
  bool told;          // stderr says the record could not be written
  bool lineOnStdout;  // the record is standard output: its line is there
};

class RecordWrite : public CliFixture, public ::testing::WithParamInterface<UnwritableCase> {};

// A full disk loses the record's line: the transfer itself completed, but the run says so and ends
// with the code for lost output. A pipe or the terminal as the record cannot be synced to a disk, and
// that is no loss.
TEST_P(RecordWrite, EndsWithTheCodeForWhatBecameOfTheLine) {
  const fs::path file = WriteDataFile("fw.dat", 40);
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  auto cli = StartUpdate(file, {"--record", GetParam().record, "--take-present", "--wait-timeout", "20"});
  ASSERT_EQ(cli->Wait(GENEROUS), GetParam().exitCode) << Output(*cli);
  EXPECT_EQ(cli->Stderr().find("The update record could not be written") != std::string::npos,
            GetParam().told)
      << Output(*cli);
  const std::string line = LineStartingWith(cli->StdoutLines(), "{\"time\":");
  EXPECT_EQ(!line.empty(), GetParam().lineOnStdout) << Output(*cli);
  if (!line.empty()) {
    EXPECT_EQ(nlohmann::json::parse(line)["outcome"], "completed");
  }
}

INSTANTIATE_TEST_SUITE_P(Records, RecordWrite,
                         ::testing::Values(UnwritableCase{"FullDisk", "/dev/full", 5, true, false},
                                           UnwritableCase{"Pipe", "/dev/stdout", 0, false, true}),
                         [](const ::testing::TestParamInfo<UnwritableCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace tessavo::cli::testing
