// SPDX-License-Identifier: MIT
// Consoles by name, serial number and port, and the record of every update, end to end.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/wait_until.h"
#include "transfer/sha256.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using std::chrono::milliseconds;
using json = nlohmann::ordered_json;

// Every line of the record, each parsed; a line that is not whole JSON fails the test.
std::vector<json> RecordFileLines(const std::filesystem::path& path) {
  // An empty record passes; the empty() test comes first because back() on an empty string is
  // undefined.
  const std::string text = test_support::FileText(path);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the record ends inside a line";
  std::vector<json> lines;
  for (const std::string& line : SplitLines(text)) {
    // parse() throws on a malformed line, and gtest reports the exception as a failure of the
    // running test. So each test that reads the record through here also checks that its lines are
    // whole.
    lines.push_back(json::parse(line));
  }
  return lines;
}

// The path is built in one place, so that the --record argument and the reading back name the same
// file.
class CliIdentity : public CliFixture {
 protected:
  std::filesystem::path RecordPath() const { return m_folder / "updates.jsonl"; }
};

// One console carries every identity field and the other none, so each field is checked both
// present and missing. The same pair is listed as text, as JSON and with --identify.
TEST_F(CliIdentity, ListShowsNameSerialAndPortAndTheModelOnlyWhenAskedFor) {
  auto marked = MakeConsole({.name = "a",
                             .productName = "Marvek Tessavo",
                             .serialNumber = "TSV-00417",
                             .port = "1-2.3",
                             .modelText = "Marvek TESSAVO B4"});
  auto bare = MakeConsole({.name = "b", .productName = ""});
  marked->Start();
  bare->Start();
  // `list` reports what is there at that moment, so both consoles must be on the bus before it
  // runs.
  ASSERT_TRUE(marked->WaitForConsole(1, GENEROUS));
  ASSERT_TRUE(bare->WaitForConsole(1, GENEROUS));
  const std::string a = (m_bus / "a.sock").string();
  const std::string b = (m_bus / "b.sock").string();

  auto text = StartCli({"list", "--bus", m_bus.string()});
  ASSERT_EQ(text->Wait(GENEROUS), 0) << Output(*text);
  // A missing name, serial or port drops its whole column from the line, without empty quotes or a
  // bare label. The totals line comes last.
  EXPECT_EQ(text->StdoutLines(),
            (std::vector<std::string>{
                a + "  4242:c003  \"Marvek Tessavo\"  serial TSV-00417  port 1-2.3  console in update mode",
                b + "  4242:c003  console in update mode", "2 interfaces, 2 consoles in update mode"}));
  auto plainJson = StartCli({"list", "--bus", m_bus.string(), "--json"});
  ASSERT_EQ(plainJson->Wait(GENEROUS), 0) << Output(*plainJson);
  const std::vector<std::string> plain = plainJson->StdoutLines();
  // One object per console and no totals line, where the text form printed three lines for the
  // same bus.
  ASSERT_EQ(plain.size(), 2U);
  const json first = json::parse(plain[0]);
  EXPECT_EQ(first["product_name"], "Marvek Tessavo");
  EXPECT_EQ(first["serial_number"], "TSV-00417");
  EXPECT_EQ(first["port"], "1-2.3");
  // Without --identify the key is left out, not set to null: learning the model takes a report to
  // the console, and a plain listing sends none.
  EXPECT_FALSE(first.contains("model"));
  const json second = json::parse(plain[1]);
  // A missing value is null under a key that is still there, neither an empty string nor an absent
  // key.
  EXPECT_TRUE(second["product_name"].is_null());
  EXPECT_TRUE(second["serial_number"].is_null());
  EXPECT_TRUE(second["port"].is_null());
  // Listing looks and writes nothing.
  EXPECT_TRUE(marked->Record().outputReports.empty());
  EXPECT_TRUE(bare->Record().outputReports.empty());

  auto identified = StartCli({"list", "--bus", m_bus.string(), "--identify", "--json"});
  ASSERT_EQ(identified->Wait(GENEROUS), 0) << Output(*identified);
  const std::vector<std::string> lines = identified->StdoutLines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(json::parse(lines[0])["model"], "Marvek TESSAVO B4");
  // The model comes without a product name to take it from: this console has an empty one and
  // still answers with the simulator's own default.
  EXPECT_EQ(json::parse(lines[1])["model"], "Marvek TESSAVO A4");
  // One wake-up each, nothing else.
  ASSERT_EQ(marked->Record().outputReports.size(), 1U);
  // The size is asserted before the index is used. One report after three listings also means that
  // the two without --identify sent nothing.
  EXPECT_TRUE(IsWakeUp(marked->Record().outputReports[0]));
  EXPECT_EQ(bare->Record().outputReports.size(), 1U);
}

// The console on port 1-2 comes back under another path after its power cycle; the updater finds it
// there, and leaves the console on the other port alone. Each console's update leaves one line.
TEST_F(CliIdentity, DevicePortFindsTheConsoleAgainAfterAPowerCycleAndEachUpdateIsRecorded) {
  // The target is played by two simulated consoles with the same serial and port but different
  // names, which gives them different socket paths.
  const auto file = WriteDataFile("fw.dat", 60);
  auto other = MakeConsole({.name = "a-other", .port = "1-1"});
  other->Start();
  // --keep-going makes the updater wait again after a console. Nothing here stops it, so it ends
  // by itself once the 8 s wait runs out with no further console.
  auto cli = StartUpdate(file, {"--device", "port=1-2", "--keep-going", "--wait-timeout", "8", "--record",
                                RecordPath().string()});
  // The target is started only once the updater says it waits, so that it counts as switched on
  // during that wait.
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  auto before = MakeConsole({.name = "b-target", .serialNumber = "TSV-1", .port = "1-2"});
  before->Start();
  // The first console must be finished before the second is made, or two consoles would claim port
  // 1-2 at the same time.
  ASSERT_TRUE(before->WaitUntilDone(GENEROUS)) << Output(*cli);
  // Switched on again a moment later, as people do, and under another path.
  auto after = MakeConsole({.name = "c-target",
                            .serialNumber = "TSV-1",
                            .port = "1-2",
                            .modelText = "Marvek TESSAVO C4",
                            .appearDelay = milliseconds(300)});
  after->Start();
  ASSERT_TRUE(after->WaitUntilDone(GENEROUS)) << Output(*cli);
  ASSERT_EQ(cli->Wait(GENEROUS), 0) << Output(*cli);

  // Both get the whole file: the second transfer starts from the first line again and does not
  // carry on from the earlier one.
  const std::vector<std::string> expectedLines = RecordLines(test_support::FileText(file));
  EXPECT_EQ(before->Record().acceptedLines, expectedLines);
  EXPECT_EQ(after->Record().acceptedLines, expectedLines);
  EXPECT_TRUE(other->Record().outputReports.empty());

  const std::vector<json> records = RecordFileLines(RecordPath());
  ASSERT_EQ(records.size(), 2U);
  const std::vector<std::string> payloads = BatcherPayloads(file);
  // The record's "bytes" is the sum of the report payloads, worked out here apart from
  // "file_size", which is the length of the file itself.
  std::uint64_t payloadBytes = 0;
  for (const std::string& payload : payloads) {
    payloadBytes += payload.size();
  }
  const std::string content = test_support::FileText(file);
  Sha256 hash;
  hash.Add(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  const std::string sha256 = Sha256::Hex(hash.Finish());
  auto version = StartCli({"--version"});
  ASSERT_EQ(version->Wait(GENEROUS), 0);
  // The output has the form "tessavo-cli X"; dropping the 12 characters of the prefix leaves X,
  // which is what the record holds. at(0) throws if nothing was printed.
  const std::string versionText = version->StdoutLines().at(0).substr(std::string("tessavo-cli ").size());
  // In the order of the updates. Port and serial are the same in both lines, so the model and the
  // node are what tell them apart.
  const std::vector<std::string> models = {"Marvek TESSAVO A4", "Marvek TESSAVO C4"};
  // The node as `list` names it: on the virtual bus, the console's socket.
  const std::vector<std::string> nodes = {(m_bus / "b-target.sock").string(),
                                          (m_bus / "c-target.sock").string()};
  // gethostname need not end a name it has to cut short. The array starts as zeros and the call is
  // told one byte less than its size, so the last byte stays zero.
  std::array<char, 256> machine{};
  ASSERT_EQ(::gethostname(machine.data(), machine.size() - 1), 0);
  for (std::size_t index = 0; index < records.size(); ++index) {
    const json& record = records[index];
    // Compared as a list, so the order counts too: ordered_json keeps the keys as they stand in
    // the file, and a key added, lost or moved fails the test.
    const std::vector<std::string> keys = {
        "time",         "machine",       "model",       "port",        "serial",  "node",
        "file",         "file_size",     "file_sha256", "header_line", "outcome", "reason",
        "reports_sent", "reports_total", "bytes",       "seconds",     "program", "updater_version"};
    std::vector<std::string> found;
    for (const auto& item : record.items()) {
      found.push_back(item.key());
    }
    EXPECT_EQ(found, keys);
    // regex_match must take the whole string: exactly three decimals and a closing Z, so a time
    // with an offset such as +02:00 fails.
    EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << record["time"];
    EXPECT_EQ(record["model"], models[index]);
    EXPECT_EQ(record["port"], "1-2");
    EXPECT_EQ(record["serial"], "TSV-1");
    EXPECT_EQ(record["node"], nodes[index]);
    EXPECT_EQ(record["machine"], machine.data());
    EXPECT_EQ(record["program"], "tessavo-cli");
    EXPECT_EQ(record["file"], file.string());
    EXPECT_EQ(record["file_size"], content.size());
    EXPECT_EQ(record["file_sha256"], sha256);
    EXPECT_EQ(record["header_line"], "ZTESSAVO-FW 4.2.1 A4");
    EXPECT_EQ(record["outcome"], "completed");
    // A reason is given only where something went wrong; the key stays, with null, for a completed
    // update.
    EXPECT_TRUE(record["reason"].is_null());
    EXPECT_EQ(record["reports_sent"], payloads.size());
    EXPECT_EQ(record["reports_total"], payloads.size());
    EXPECT_EQ(record["bytes"], payloadBytes);
    // The duration depends on the machine, so only its type and sign are checked.
    EXPECT_GE(record["seconds"].get<double>(), 0.0);
    EXPECT_EQ(record["updater_version"], versionText);
  }
}

// Three consoles appear together: one with another serial, one with none and the right one. A
// console without a serial must not count as a match.
TEST_F(CliIdentity, DeviceSerialTakesOnlyThatConsole) {
  const auto file = WriteDataFile("fw.dat", 20);
  auto cli = StartUpdate(file, {"--device", "serial=TSV-2", "--wait-timeout", "20"});
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  auto wrong = MakeConsole({.name = "a", .serialNumber = "TSV-1"});
  auto none = MakeConsole({.name = "b"});
  auto right = MakeConsole({.name = "c", .serialNumber = "TSV-2"});
  // Plain pointers, because an initializer list copies its elements and a unique_ptr cannot be
  // copied. The three variables keep ownership.
  for (auto* console : {wrong.get(), none.get(), right.get()}) {
    console->Start();
  }
  // Without --keep-going the updater ends by itself after the one console it served.
  ASSERT_EQ(cli->Wait(GENEROUS), 0) << Output(*cli);
  EXPECT_TRUE(right->Record().transferFinished);
  EXPECT_TRUE(wrong->Record().outputReports.empty());
  EXPECT_TRUE(none->Record().outputReports.empty());
}

// Two processes hold the same record open, each bound to its own port. Lines written into each
// other would fail to parse in RecordFileLines.
TEST_F(CliIdentity, TwoUpdatersAppendToOneRecord) {
  const auto file = WriteDataFile("fw.dat", 200);
  auto one = StartUpdate(file, {"--device", "port=1-1", "--record", RecordPath().string()});
  auto two = StartUpdate(file, {"--device", "port=1-2", "--record", RecordPath().string()});
  ASSERT_TRUE(one->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*one);
  ASSERT_TRUE(two->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*two);
  auto first = MakeConsole({.name = "a", .port = "1-1"});
  // This console answers its second data report with ERROR, so its updater ends with 1 while the
  // other ends with 0.
  auto second = MakeConsole({.name = "b", .port = "1-2", .errorAt = 2});
  first->Start();
  second->Start();
  EXPECT_EQ(one->Wait(GENEROUS), 0) << Output(*one);
  EXPECT_EQ(two->Wait(GENEROUS), 1) << Output(*two);

  // A set, because which updater finishes first is not fixed.
  std::set<std::string> outcomes;
  for (const json& record : RecordFileLines(RecordPath())) {
    outcomes.insert(record["port"].get<std::string>() + " " + record["outcome"].get<std::string>());
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"1-1 completed", "1-2 console_error"}));
}

TEST_F(CliIdentity, AKilledUpdaterLeavesOnlyWholeLines) {
  const auto file = WriteDataFile("fw.dat", 20);
  // Each is seen gone for a moment before the next appears (as a switch-off is).
  auto consoles = MakeConsole({.appearDelay = milliseconds(250), .consoles = 1000});
  // The simulator has 1000 consoles to offer one after another, so the run is still going when the
  // kill comes.
  auto cli = StartUpdate(file, {"--keep-going", "--record", RecordPath().string()});
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  consoles->Start();
  // Killed while it goes on from console to console, a few lines in (few: a loaded machine under a
  // sanitizer serves a console in seconds).
  EXPECT_TRUE(
      test_support::WaitUntil([&] { return SplitLines(test_support::FileText(RecordPath())).size() >= 2; }));
  // SIGKILL cannot be caught, so no handler gets to finish or tidy the record: what is in the file
  // is what was already written.
  cli->Signal(SIGKILL);
  // The updater must be gone before the record is read, or a line could be added meanwhile. The
  // result tells death by a signal from an ordinary exit code.
  ASSERT_EQ(cli->Wait(GENEROUS), ProcessEnd::KilledBy(SIGKILL));
  const std::vector<json> records = RecordFileLines(RecordPath());
  // At least two, not exactly two: more consoles may be finished between the last look at the file
  // and the kill.
  EXPECT_GE(records.size(), 2U);
  for (const json& record : records) {
    EXPECT_EQ(record["outcome"], "completed");
  }
}

TEST_F(CliIdentity, ARecordThatCannotBeOpenedIsWrongUsageBeforeAnythingIsSent) {
  const auto file = WriteDataFile("fw.dat", 20);
  // The parent folder is missing, so the file cannot be created either. No console is made: the
  // updater has to end without waiting for one.
  auto cli = StartUpdate(file, {"--record", (m_folder / "no-such-folder" / "updates.jsonl").string()});
  EXPECT_EQ(cli->Wait(GENEROUS), 2) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("cannot open the update record"), std::string::npos) << Output(*cli);
}

// Ctrl-C or SIGTERM during a transfer: the record says so before the updater ends, with the reports
// the console got; while only waiting there is no console to record.
struct RecordInterruptCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  int signal;
  // When false, the console is made but never started, and the signal arrives while the updater
  // waits.
  bool duringTransfer;
};

// gtest finds this by argument-dependent lookup and prints the case's name in messages instead of
// its raw bytes.
void PrintTo(const RecordInterruptCase& c, std::ostream* out) {
  *out << c.name;
}

class CliRecordInterrupt : public CliIdentity, public ::testing::WithParamInterface<RecordInterruptCase> {};

TEST_P(CliRecordInterrupt, LeavesTheRecordLineOfTheConsoleCutShort) {
  const auto file = WriteDataFile("fw.dat", 800);
  // Slow answers keep the transfer running while the signal arrives.
  auto console = MakeConsole({.serialNumber = "TSV-3", .port = "1-3", .latency = milliseconds(100)});
  auto cli = StartUpdate(file, {"--record", RecordPath().string()});
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  if (GetParam().duringTransfer) {
    console->Start();
    ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_IN_PROGRESS), GENEROUS)) << Output(*cli);
    // At least one report taken, so that "reports sent so far" means something.
    EXPECT_TRUE(test_support::WaitUntil([&] { return ReceivedPayloads(console->Record()).size() >= 3; }));
  }
  cli->Signal(GetParam().signal);
  // 130 is 128 + 2, the shell's number for SIGINT. SIGTERM gives the same code here, not 143, and
  // the updater exits by itself instead of dying from the signal.
  ASSERT_EQ(cli->Wait(GENEROUS), 130) << Output(*cli);

  const std::vector<json> records = RecordFileLines(RecordPath());
  if (!GetParam().duringTransfer) {
    EXPECT_TRUE(records.empty()) << test_support::FileText(RecordPath());
    return;
  }
  ASSERT_EQ(records.size(), 1U) << Output(*cli);
  const json& record = records[0];
  EXPECT_EQ(record["outcome"], "interrupted");
  EXPECT_EQ(record["port"], "1-3");
  EXPECT_EQ(record["serial"], "TSV-3");
  EXPECT_TRUE(record["reason"].is_string());
  const auto sent = record["reports_sent"].get<std::uint64_t>();
  // The exact count is not known, as reports go on between the last look at the console and the
  // signal. At least one and fewer than all is what must hold for a transfer cut short.
  EXPECT_GE(sent, 1U);
  EXPECT_LT(sent, record["reports_total"].get<std::uint64_t>());
  EXPECT_FALSE(console->Record().transferFinished);
}

// The last argument turns each case's name into the end of the test's name, as in
// Table/CliRecordInterrupt.LeavesTheRecordLineOfTheConsoleCutShort/CtrlCDuringTransfer.
INSTANTIATE_TEST_SUITE_P(Table, CliRecordInterrupt,
                         ::testing::Values(RecordInterruptCase{"CtrlCDuringTransfer", SIGINT, true},
                                           RecordInterruptCase{"SigtermDuringTransfer", SIGTERM, true},
                                           RecordInterruptCase{"CtrlCWhileWaiting", SIGINT, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A FIFO renamed over the data file while the updater waits: nothing reads the path a second time, so
// nothing waits for a writer that never comes. The file is refused at once and the record says so.
TEST_F(CliIdentity, AFifoRenamedOverTheFileIsRefusedAndRecordedWithoutHanging) {
  const auto file = WriteDataFile("fw.dat", 20);
  auto cli = StartUpdate(file, {"--record", RecordPath().string()});
  ASSERT_TRUE(cli->WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) << Output(*cli);
  const auto fifo = m_folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // rename replaces the file in one step, so the path is never missing. Opening a FIFO to read
  // normally blocks until a writer opens it, and here none does, so a second open would show as a
  // Wait that runs out.
  std::filesystem::rename(fifo, file);
  auto console = MakeConsole();
  console->Start();

  ASSERT_EQ(cli->Wait(GENEROUS), 4) << Output(*cli);
  const std::vector<json> records = RecordFileLines(RecordPath());
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0]["outcome"], "file_unreadable");
  // Null rather than 0 or the hash of nothing: no content was taken from the file.
  EXPECT_TRUE(records[0]["file_size"].is_null());
  EXPECT_TRUE(records[0]["file_sha256"].is_null());
}

// A file name that is not UTF-8 (Latin-1, from an old file system): its exact bytes beside it, in the
// record and in the --json check event.
TEST_F(CliIdentity, AFileNameThatIsNotUtf8HasItsExactBytesInTheRecordAndTheEvents) {
  // Each \xE9 ends where it should because 't' and '.' are not hex digits. The byte E9 opens a
  // three-byte UTF-8 sequence, and 't' cannot continue one, so the name is invalid UTF-8.
  const std::string name = "fw-\xE9t\xE9.dat";
  const auto file = WriteDataFile(name, 20);
  auto cli = StartUpdate(file, {"--record", RecordPath().string(), "--json"});
  // With --json the prompt comes as an event object, so the line waited for is the compact dump
  // with "event" before "text".
  ASSERT_TRUE(cli->WaitForLine(json{{"event", "connection"}, {"text", TEXT_SWITCH_ON}}.dump(), GENEROUS))
      << Output(*cli);
  auto console = MakeConsole();
  console->Start();
  ASSERT_EQ(cli->Wait(GENEROUS), 0) << Output(*cli);

  std::string hex;
  for (const char c : file.string()) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // char may be signed, and E9 would then be negative and give a negative index. As unsigned
    // char it is 233: the high half is 14, 'e', the low half 9, '9'. The hex covers the whole
    // path, folder included.
    hex += DIGITS[static_cast<unsigned char>(c) >> 4U];
    hex += DIGITS[static_cast<unsigned char>(c) & 0x0FU];
  }
  const std::vector<json> records = RecordFileLines(RecordPath());
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0]["file_hex"], hex);
  // JSON text must be UTF-8, so the readable name carries a replacement character and the original
  // bytes cannot be got back from it.
  EXPECT_NE(records[0]["file"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD
  // The loop checks only the events it finds; without this flag, output with no check event would
  // pass.
  bool checkSeen = false;
  for (const std::string& line : cli->StdoutLines()) {
    const json event = json::parse(line);
    if (event["event"] == "check") {
      checkSeen = true;
      EXPECT_EQ(event["file_hex"], hex) << line;
    }
  }
  EXPECT_TRUE(checkSeen) << Output(*cli);
}

}  // namespace
}  // namespace tessavo::cli::testing
