// SPDX-License-Identifier: MIT
// The fleet ledger end to end: two machines' records written by real updates of simulated consoles
// (completed, cut short by an unplug, ERROR, interrupted), then read back by `tessavo-cli fleet` in
// both orders, with a copied record, a torn line and a target file.

#include <signal.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/wait_until.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using json = nlohmann::ordered_json;

using test_support::FileText;

// The name the records give this computer, as the system tells it.
std::string ThisMachine() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

class CliFleet : public CliFixture {
 protected:
  // One console's update by a process of its own, appending to `record`; the console is gone after.
  void UpdateOne(const fs::path& file, const fs::path& record, sim::SimOptions options, int exitCode) {
    const std::string device =
        options.serialNumber.empty() ? "port=" + options.port : "serial=" + options.serialNumber;
    auto console = MakeConsole(options);
    console->Start();
    ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
    auto cli = StartUpdate(
        file, {"--record", record.string(), "--device", device, "--take-present", "--wait-timeout", "20"});
    ASSERT_EQ(cli->Wait(GENEROUS), exitCode) << Output(*cli);
  }

  // An update stopped by Ctrl-C in the middle of its transfer.
  void InterruptOne(const fs::path& file, const fs::path& record, sim::SimOptions options) {
    options.latency = milliseconds(100);  // slow answers keep the transfer running while the signal comes
    auto console = MakeConsole(options);
    console->Start();
    ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
    auto cli = StartUpdate(
        file, {"--record", record.string(), "--device", "serial=" + options.serialNumber, "--take-present"});
    ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_IN_PROGRESS), GENEROUS)) << Output(*cli);
    ASSERT_TRUE(test_support::WaitUntil([&] { return ReceivedPayloads(console->Record()).size() >= 3; }))
        << Output(*cli);
    cli->Signal(SIGINT);
    ASSERT_EQ(cli->Wait(GENEROUS), 130) << Output(*cli);
  }

  // Two machines' records, their lines interleaved in time: the jig's and the laptop's.
  void SetUp() override {
    CliFixture::SetUp();
    m_target = WriteDataFile("fw-4.3.dat", 40);
    m_old = WriteDataFile("fw-4.2.dat", 30);
    m_slow = WriteDataFile("fw-4.3-large.dat", 800);
    m_jig = m_folder / "jig.jsonl";
    m_laptop = m_folder / "laptop.jsonl";
    ASSERT_NO_FATAL_FAILURE(
        UpdateOne(m_target, m_jig, {.name = "c1", .serialNumber = "TSV-1", .port = "1-1"}, 0));
    ASSERT_NO_FATAL_FAILURE(UpdateOne(
        m_target, m_laptop, {.name = "c3", .serialNumber = "TSV-3", .port = "2-1", .errorAt = 1}, 1));
    ASSERT_NO_FATAL_FAILURE(
        UpdateOne(m_old, m_jig, {.name = "c2", .serialNumber = "TSV-2", .port = "1-2"}, 0));
    ASSERT_NO_FATAL_FAILURE(UpdateOne(m_old, m_laptop, {.name = "c5", .port = "2-5"}, 0));
    ASSERT_NO_FATAL_FAILURE(UpdateOne(
        m_target, m_jig, {.name = "c2b", .serialNumber = "TSV-2", .port = "1-2", .unplugAt = 2}, 1));
    ASSERT_NO_FATAL_FAILURE(
        InterruptOne(m_slow, m_laptop, {.name = "c4", .serialNumber = "TSV-4", .port = "2-4"}));
  }

  // `tessavo-cli fleet` with these arguments, to its end.
  struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
  };
  static Run Fleet(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "fleet");
    auto cli = StartCli(arguments);
    Run run;
    const std::optional<ProcessEnd> end = cli->Wait(GENEROUS);
    run.exitCode = end ? end->ExitCode().value_or(-1) : -1;
    run.out = cli->Stdout();
    run.err = cli->Stderr();
    return run;
  }

  static std::vector<json> Objects(const std::string& out) {
    std::vector<json> objects;
    for (const std::string& line : SplitLines(out)) {
      objects.push_back(json::parse(line));
    }
    return objects;
  }

  fs::path m_target;
  fs::path m_old;
  fs::path m_slow;
  fs::path m_jig;
  fs::path m_laptop;
};

TEST_F(CliFleet, MergesBothMachinesRecordsInEitherOrderIntoOneRowPerConsole) {
  const Run forwards = Fleet({"--json", m_jig.string(), m_laptop.string()});
  ASSERT_EQ(forwards.exitCode, 1) << forwards.out << forwards.err;
  const Run backwards = Fleet({"--json", m_laptop.string(), m_jig.string()});
  EXPECT_EQ(backwards.out, forwards.out);
  EXPECT_EQ(forwards.err, "");

  const std::vector<json> rows = Objects(forwards.out);
  std::vector<std::string> seen;
  for (const json& row : rows) {
    seen.push_back(row["state"].get<std::string>() + " " +
                   (row["serial"].is_null() ? "port " + row["port"].get<std::string>()
                                            : row["serial"].get<std::string>()) +
                   " " + row["last_outcome"].get<std::string>());
  }
  // The consoles to act on first.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"interrupted TSV-2 console_gone", "interrupted TSV-3 console_error",
                                      "interrupted TSV-4 interrupted", "current TSV-1 completed",
                                      "current port 2-5 completed"}));
  const json& cut = rows[0];
  EXPECT_EQ(cut["attempts"], 2);
  EXPECT_EQ(cut["port"], "1-2");
  EXPECT_EQ(cut["model"], "Marvek TESSAVO A4");
  EXPECT_EQ(cut["completed_file"], m_old.string());
  EXPECT_EQ(cut["completed_header"], "ZTESSAVO-FW 4.2.1 A4");
  EXPECT_EQ(cut["last_file"], m_target.string());
  EXPECT_LT(cut["completed_time"].get<std::string>(), cut["last_time"].get<std::string>());
  EXPECT_TRUE(rows[1]["completed_sha256"].is_null());  // never completed
  EXPECT_GE(rows[2]["last_reports_sent"].get<std::uint64_t>(), 1U);
  EXPECT_LT(rows[2]["last_reports_sent"].get<std::uint64_t>(),
            rows[2]["last_reports_total"].get<std::uint64_t>());

  // As text, one row per console and a count.
  const Run text = Fleet({m_jig.string(), m_laptop.string()});
  EXPECT_EQ(text.exitCode, 1);
  const std::vector<std::string> lines = SplitLines(text.out);
  ASSERT_EQ(lines.size(), 6U) << text.out;
  EXPECT_TRUE(lines[0].starts_with("interrupted  serial TSV-2  \"Marvek TESSAVO A4\"  completed "))
      << lines[0];
  EXPECT_NE(lines[0].find(" fw-4.2.dat \"ZTESSAVO-FW 4.2.1 A4\" sha256 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("; last attempt "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" console_gone fw-4.3.dat, "), std::string::npos) << lines[0];
  // A console without a serial number is its port on the machine that saw it: this one.
  EXPECT_TRUE(lines[4].starts_with("current      port 2-5 on " + ThisMachine() + "  ")) << lines[4];
  EXPECT_EQ(lines[5], "5 consoles: 3 interrupted, 0 outdated, 2 current");
}

// The target makes the console that completed another file outdated; a console holding the target
// and nothing else to do is what exit code 0 says.
TEST_F(CliFleet, TheTargetFileMakesTheOthersOutdated) {
  const Run all = Fleet({"--json", "--target", m_target.string(), m_jig.string(), m_laptop.string()});
  ASSERT_EQ(all.exitCode, 1) << all.err;
  const std::vector<json> rows = Objects(all.out);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[3]["state"], "outdated");
  EXPECT_TRUE(rows[3]["serial"].is_null());
  EXPECT_EQ(rows[4]["state"], "current");
  EXPECT_EQ(rows[4]["serial"], "TSV-1");

  const fs::path done = m_folder / "done.jsonl";
  std::ofstream(done, std::ios::binary) << SplitLines(FileText(m_jig)).at(0) << "\n";
  const Run current = Fleet({"--target", m_target.string(), done.string()});
  EXPECT_EQ(current.exitCode, 0) << current.out << current.err;
  EXPECT_EQ(Fleet({"--target", m_old.string(), done.string()}).exitCode, 1);
}

// A shared folder that got the jig's record twice, and the laptop's cut off in its last line (it
// lost power while writing): the same rows, each attempt counted once, one warning for the torn line.
TEST_F(CliFleet, AFolderWithACopiedRecordAndATornLineGivesTheSameRows) {
  const Run plain = Fleet({"--json", m_jig.string(), m_laptop.string()});
  const fs::path shared = m_folder / "shared";
  fs::create_directories(shared);
  fs::copy_file(m_jig, shared / "jig.jsonl");
  fs::copy_file(m_jig, shared / "jig (copy).jsonl");
  const std::string laptop = FileText(m_laptop);
  const std::string torn = SplitLines(laptop).at(0).substr(0, 60);
  std::ofstream(shared / "laptop.jsonl", std::ios::binary) << laptop << torn;
  std::ofstream(shared / "notes.txt") << "not a record, and not read\n";

  const Run merged = Fleet({"--json", shared.string()});
  EXPECT_EQ(merged.exitCode, 1);
  EXPECT_EQ(merged.out, plain.out);
  const std::size_t lines = SplitLines(laptop).size();
  EXPECT_EQ(merged.err, (shared / "laptop.jsonl").string() + ": line " + std::to_string(lines + 1) +
                            ": a torn last line (its writer stopped in the middle of it), skipped\n");
}

TEST_F(CliFleet, ARecordThatCannotBeReadIsWrongUsageAndShowsNoRow) {
  const Run missing = Fleet({m_jig.string(), (m_folder / "nowhere.jsonl").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("nowhere.jsonl: no such file or folder"), std::string::npos) << missing.err;
  const Run notARecord = Fleet({m_jig.string(), m_target.string()});
  EXPECT_EQ(notARecord.exitCode, 2);
  EXPECT_EQ(notARecord.out, "");
  EXPECT_NE(notARecord.err.find("fw-4.3.dat: not an update record"), std::string::npos) << notARecord.err;
  EXPECT_EQ(Fleet({"--target", (m_folder / "nowhere.dat").string(), m_jig.string()}).exitCode, 2);
  EXPECT_EQ(Fleet({"--json", "--csv", m_jig.string()}).exitCode, 2);
}

TEST_F(CliFleet, CsvHasAHeaderAndOneRowPerConsole) {
  const Run csv = Fleet({"--csv", m_jig.string(), m_laptop.string()});
  ASSERT_EQ(csv.exitCode, 1);
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t end; (end = csv.out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    rows.push_back(csv.out.substr(at, end - at));
  }
  EXPECT_EQ(at, csv.out.size());  // every row ends in CR LF
  ASSERT_EQ(rows.size(), 6U) << csv.out;
  EXPECT_TRUE(rows[0].starts_with("state,serial,port,machine,model,attempts,last_time,last_outcome,"))
      << rows[0];
  EXPECT_TRUE(rows[1].starts_with("interrupted,TSV-2,1-2," + ThisMachine() + ",Marvek TESSAVO A4,2,"))
      << rows[1];
}

}  // namespace
}  // namespace tessavo::cli::testing
