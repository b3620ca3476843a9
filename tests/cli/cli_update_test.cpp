// SPDX-License-Identifier: MIT
// tessavo-cli update, end to end: the real program against the simulated console on a virtual bus.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "os/file/open_data_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/time_bounds.h"
#include "transfer/data_file_check.h"
#include "transfer/update_controller.h"

namespace tessavo::cli::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Runs the program as a child process against a simulated console and checks both sides: the
// program's lines and exit code, and the reports the console recorded. The usual course is to
// write a data file, start the program, wait until it asks for the console to be switched on,
// start the console and wait for the exit. That order matters, because a console present from the
// beginning is not taken until it has gone and come back. Expected reports come from the batcher
// for the same file, not from fixed bytes. These constants hold log lines as strings, to be
// compared whole.
const std::string SWITCH_ON(TEXT_SWITCH_ON);
const std::string SWITCH_OFF(TEXT_SWITCH_OFF);
const std::string CONNECTED(TEXT_CONNECTED);
const std::string IN_PROGRESS(TEXT_IN_PROGRESS);
const std::string COMPLETED(TEXT_COMPLETED);
const std::string ABORTED(TEXT_ABORTED);

class CliUpdate : public CliFixture {
 protected:
  // The program waits for the console first, as a technician switches it on after starting it.
  std::unique_ptr<CliProcess> StartWaiting(const std::filesystem::path& file,
                                           std::vector<std::string> extra = {}) {
    std::unique_ptr<CliProcess> cli = StartUpdate(file, std::move(extra));
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
    // one; after a failure here the caller goes on with the child as it is.
    EXPECT_TRUE(cli->WaitForLine(SWITCH_ON, LONG_WAIT)) << cli->Stdout() << cli->Stderr();
    return cli;
  }
};

// Streamed behind the checks, so it is put together when one fails and shows the output up to that
// moment.
std::string Output(const CliProcess& cli) {
  return "stdout:\n" + cli.Stdout() + "stderr:\n" + cli.Stderr();
}

TEST_F(CliUpdate, TypicalRunSendsEveryLineInOrderInTheReportsTheBatcherMakes) {
  // The count of 100 records has to match the one given to SRecordFileText below, from which the
  // accepted lines are worked out.
  const auto file = WriteDataFile("fw.dat", 100);
  auto cli = StartWaiting(file);
  auto console = MakeConsole();
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  ASSERT_TRUE(console->WaitUntilDone(LONG_WAIT));
  const sim::SimRecord record = console->Record();
  EXPECT_EQ(record.acceptedLines, RecordLines(test_support::SRecordFileText({.dataRecords = 100})));
  EXPECT_TRUE(record.transferFinished);

  // Two wake-ups, then exactly the batcher's reports, as many as the check counted ahead.
  const std::vector<std::string> expected = BatcherPayloads(file);
  const std::vector<std::string> received = ReceivedPayloads(record);
  // ASSERT, as the lines below index the first two reports and step over them.
  ASSERT_EQ(received.size(), expected.size() + 2);
  EXPECT_TRUE(IsWakeUp(record.outputReports[0]));
  EXPECT_TRUE(IsWakeUp(record.outputReports[1]));
  EXPECT_EQ(std::vector<std::string>(received.begin() + 2, received.end()), expected);
  const CheckResult check = CheckDataFile(file.string(), 2244);
  // CheckDataFile counts the reports without a console; for a report length of 2244 its count must
  // be what the run really sent, wake-ups left out.
  EXPECT_EQ(check.reports, expected.size());

  const std::vector<std::string> lines = cli->StdoutLines();
  EXPECT_TRUE(InOrder(lines, {SWITCH_ON, CONNECTED, "  Marvek TESSAVO A4", IN_PROGRESS, COMPLETED}));
  const std::string reports = std::to_string(expected.size());
  EXPECT_NE(LineStartingWith(lines, "console 1 (Marvek TESSAVO A4): completed, " + reports + " of " +
                                        reports + " reports"),
            "")
      << Output(*cli);
  // Lines only: no progress bar when stderr is not a terminal.
  EXPECT_EQ(cli->Stderr().find('\r'), std::string::npos);
}

TEST_F(CliUpdate, AConsoleAlreadyPresentAtStartIsTakenOnlyAfterItHasGoneAndComeBack) {
  const auto file = WriteDataFile("fw.dat", 40);
  // Two consoles: the first is there before the program starts, and the second stands for the same
  // one being switched on again.
  auto console = MakeConsole({.appearDelay = milliseconds(300), .consoles = 2});
  console->Start();
  // Without this wait the program could start first and would meet an ordinary switch-on.
  ASSERT_TRUE(console->WaitForConsole(1, LONG_WAIT));

  auto cli = StartUpdate(file);
  ASSERT_TRUE(cli->WaitForLine(SWITCH_OFF, LONG_WAIT)) << Output(*cli);
  // Several ticks' worth of looking: none of them may connect to the console that was there first.
  std::this_thread::sleep_for(milliseconds(500));
  // Not even a wake-up may have been sent to it.
  EXPECT_TRUE(console->Record().outputReports.empty());
  console->Unplug();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {SWITCH_OFF, SWITCH_ON, CONNECTED, IN_PROGRESS, COMPLETED}));
  const sim::SimRecord record = console->Record();
  EXPECT_EQ(record.consolesServed, 2U);
  EXPECT_EQ(record.acceptedLines, RecordLines(test_support::SRecordFileText({.dataRecords = 40})));
}

struct UnknownModelCase {
  const char* name;
  std::string model;
};

class CliUnknownModel : public CliUpdate, public ::testing::WithParamInterface<UnknownModelCase> {};

// A model text that is not one of the three is never taken: no transfer, no log line, and with
// --wait-timeout the run gives up with exit 3. Whatever the text holds never reaches the terminal.
TEST_P(CliUnknownModel, StartsNoTransferAndGivesUpAfterTheWaitTimeout) {
  const auto file = WriteDataFile("fw.dat", 40);
  auto console = MakeConsole({.modelText = GetParam().model});
  auto cli = StartWaiting(file, {"--wait-timeout", "2"});
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 3) << Output(*cli);
  // The wait runs from the program's start.
  EXPECT_TRUE(test_support::EndedAsAsked(cli->Ended() - cli->Started(), cli->Ended() - cli->Started(),
                                         milliseconds(2000)));
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {SWITCH_ON, CONNECTED, SWITCH_OFF}));
  for (const auto& report : console->Record().outputReports) {
    EXPECT_TRUE(IsWakeUp(report));
  }
  EXPECT_NE(cli->Stderr().find("No console connected and identified itself within 2.0 s"), std::string::npos);
  const std::string all = cli->Stdout() + cli->Stderr();
  EXPECT_EQ(all.find('\x1b'), std::string::npos);
  EXPECT_EQ(all.find("Z9"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, CliUnknownModel,
                         ::testing::Values(UnknownModelCase{"OtherModel", "Marvek TESSAVO Z9"},
                                           UnknownModelCase{"HostileModel", "\x1b[2J\x1b]0;Z9\x07\r\n"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A console that names itself after the identification time-out (0.7 s) starts nothing; the user
// hears why without --verbose, and what to do. Its text comes late enough that even ticks slowed down
// by a loaded machine gave it up first, and well before the run gives up.
TEST_F(CliUpdate, AConsoleThatNamesItselfTooLateIsToldToBeSwitchedOffAndOn) {
  const auto file = WriteDataFile("fw.dat", 40);
  auto console = MakeConsole({.identifyDelay = milliseconds(2000)});
  auto cli = StartWaiting(file, {"--wait-timeout", "5"});
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 3) << Output(*cli);
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {SWITCH_ON, CONNECTED, SWITCH_OFF})) << Output(*cli);
  const std::string told(HINT_NAMED_TOO_LATE);
  EXPECT_NE(cli->Stderr().find(told + "\n"), std::string::npos) << Output(*cli);
  EXPECT_EQ(cli->Stderr().find(told), cli->Stderr().rfind(told)) << Output(*cli);
  for (const auto& report : console->Record().outputReports) {
    EXPECT_TRUE(IsWakeUp(report));
  }
}

struct ConsoleAnswerCase {
  const char* name;
  sim::SimOptions console;
  int exitCode;
  std::vector<std::string> linesInOrder;
  std::size_t reportsAccepted;         // of the batcher's reports; SIZE_MAX: all of them
  std::vector<std::size_t> sentTwice;  // data reports (from 1) that went out twice in a row
};

class CliConsoleAnswers : public CliUpdate, public ::testing::WithParamInterface<ConsoleAnswerCase> {};

TEST_P(CliConsoleAnswers, EndAsTheConsoleSaysWithItsWordsInTheLog) {
  const ConsoleAnswerCase& c = GetParam();
  const auto file = WriteDataFile("fw.dat", 200);
  auto console = MakeConsole(c.console);
  auto cli = StartWaiting(file);
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), c.exitCode) << Output(*cli);
  EXPECT_TRUE(InOrder(cli->StdoutLines(), c.linesInOrder));

  const std::vector<std::string> expected = BatcherPayloads(file);
  // The whole course with repeated reports doubled; report counts from 0 here, while sentTwice
  // counts from 1.
  std::vector<std::string> sent;
  for (std::size_t report = 0; report < expected.size(); ++report) {
    sent.push_back(expected[report]);
    if (std::find(c.sentTwice.begin(), c.sentTwice.end(), report + 1) != c.sentTwice.end()) {
      sent.push_back(expected[report]);
    }
  }
  // SIZE_MAX, meaning all, comes down to the real number of reports.
  const std::size_t accepted = std::min(c.reportsAccepted, expected.size());
  std::vector<std::string> received = ReceivedPayloads(console->Record());
  received.erase(received.begin(), received.begin() + 2);  // the wake-ups
  // The last term is the report that was sent but not accepted. With an error at report 3, two are
  // accepted and none is repeated, so 2 + 0 + 1 = 3 went out; with a repeat of report 3 all N are
  // accepted, and N + 1 + 0 went out.
  const std::size_t sentReports = accepted + c.sentTwice.size() + (accepted < expected.size() ? 1 : 0);
  EXPECT_EQ(received,
            std::vector<std::string>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(sentReports)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliConsoleAnswers,
    ::testing::Values(ConsoleAnswerCase{"RepeatResendsTheSameReport",
                                        {.repeatAt = 3},
                                        0,
                                        {IN_PROGRESS, "  REPEAT", COMPLETED},
                                        SIZE_MAX,
                                        {3}},
                      ConsoleAnswerCase{
                          "ErrorAborts", {.errorAt = 3}, 1, {IN_PROGRESS, ABORTED, "  ERROR"}, 2, {}},
                      ConsoleAnswerCase{"TextDuringTheTransferGoesToTheLog",
                                        {.textAt = 2, .text = "Flash erased"},
                                        0,
                                        {IN_PROGRESS, "  Flash erased", COMPLETED},
                                        SIZE_MAX,
                                        {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CliUpdate, SilenceEndsTheTransferAfterTheAnswerTimeout) {
  const milliseconds answerTimeout{500};
  const auto file = WriteDataFile("fw.dat", 200);
  auto console = MakeConsole({.silentAt = 3});
  // The console's last answer goes out before the updater writes the report it gets none for, so
  // the time-out starts after it; the report's arrival is about when it starts.
  std::mutex mutex;
  Clock::time_point lastAnswer;
  std::optional<Clock::time_point> unanswered;
  console->SetEventLog([&](const sim::SimEvent& event) {
    std::lock_guard lock(mutex);
    if (event.kind == sim::SimEventKind::Sent) {
      lastAnswer = Clock::now();
      unanswered.reset();
    } else if (event.kind == sim::SimEventKind::Received && !unanswered) {
      unanswered = Clock::now();
    }
  });
  auto cli = StartWaiting(file, {"--answer-timeout", std::to_string(answerTimeout.count())});
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 1) << Output(*cli);
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {IN_PROGRESS, ABORTED, "  " + std::string(REASON_NO_ANSWER)}));
  std::lock_guard lock(mutex);
  ASSERT_TRUE(unanswered);
  EXPECT_TRUE(
      test_support::EndedAsAsked(cli->Ended() - lastAnswer, cli->Ended() - *unanswered, answerTimeout));
}

TEST_F(CliUpdate, UnplugDuringTheTransferEndsItAtOnce) {
  const auto file = WriteDataFile("fw.dat", 200);
  auto console = MakeConsole({.unplugAt = 3});
  std::mutex mutex;
  std::optional<Clock::time_point> goneAt;
  // The mutex guards goneAt between this callback and the test. The first GoneAway is kept, since
  // a later one would make the measured delay too short.
  console->SetEventLog([&](const sim::SimEvent& event) {
    std::lock_guard lock(mutex);
    if (event.kind == sim::SimEventKind::GoneAway && !goneAt) {
      goneAt = Clock::now();
    }
  });
  auto cli = StartWaiting(file);
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 1) << Output(*cli);
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {IN_PROGRESS, ABORTED, "  " + std::string(REASON_CONSOLE_GONE)}));
  std::lock_guard lock(mutex);
  ASSERT_TRUE(goneAt);
  // Well below the one-minute answer time-out that a missed unplug would end in.
  EXPECT_LT(cli->Ended() - *goneAt, milliseconds(5000));
}

// The program connects and learns the model before the file is refused, so the log shows the
// console and then the abort, while nothing but wake-ups may reach the console. A file that cannot
// be opened is different: it ends the run before any console is waited for.
TEST_F(CliUpdate, ARefusedFileSendsNoDataReportAndExitsWith4) {
  std::string text = test_support::SRecordFileText({.dataRecords = 40});
  // Line 10 (an S3 record) gets a wrong checksum.
  std::size_t at = 0;
  for (int line = 0; line < 10; ++line) {
    at = text.find("\r\n", at) + 2;
  }
  text[at - 3] = text[at - 3] == '0' ? '1' : '0';
  const auto file = WriteDataFile("broken.dat", text);
  auto console = MakeConsole();
  auto cli = StartWaiting(file);
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  for (const auto& report : console->Record().outputReports) {
    EXPECT_TRUE(IsWakeUp(report));
  }
  EXPECT_TRUE(InOrder(cli->StdoutLines(), {CONNECTED, "  Marvek TESSAVO A4", ABORTED}));
  EXPECT_NE(LineStartingWith(cli->StdoutLines(), "  Nothing was sent: " + file.string() + ": line 10: "), "")
      << Output(*cli);
}

TEST_F(CliUpdate, AFileThatCannotBeOpenedIsRefusedBeforeWaitingForAConsole) {
  auto cli = StartUpdate(m_folder / "missing.dat");
  ASSERT_EQ(cli->Wait(LONG_WAIT), 4) << Output(*cli);
  EXPECT_NE(cli->Stderr().find("missing.dat: cannot open: "), std::string::npos) << Output(*cli);
  // Empty output shows that the program did not ask for the console to be switched on.
  EXPECT_EQ(cli->Stdout(), "");
}

TEST_F(CliUpdate, KeepGoingUpdatesThreeConsolesInARowWithASummaryEach) {
  const auto file = WriteDataFile("fw.dat", 60);
  // Long enough away between consoles for the updater to see each one go.
  auto console = MakeConsole({.appearDelay = milliseconds(800), .consoles = 3});
  // 4 s is longer than the 0.8 s between consoles, so the next one is in time, and short enough to
  // end the test soon after the third.
  auto cli = StartWaiting(file, {"--keep-going", "--wait-timeout", "4"});
  console->Start();

  // After the third, the wait for a fourth times out: the exit code is the last console's.
  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  for (const char* number : {"1", "2", "3"}) {
    EXPECT_NE(LineStartingWith(lines, std::string("console ") + number + " (Marvek TESSAVO A4): completed, "),
              "")
        << Output(*cli);
  }
  EXPECT_EQ(LineStartingWith(lines, "console 4"), "");
  EXPECT_TRUE(InOrder(lines, {CONNECTED, "  Marvek TESSAVO A4", COMPLETED, CONNECTED, "  Marvek TESSAVO A4",
                              COMPLETED, CONNECTED, "  Marvek TESSAVO A4", COMPLETED}));
  const sim::SimRecord record = console->Record();
  EXPECT_EQ(record.consolesFinished, 3U);
  std::vector<std::string> threeTimes;
  for (int i = 0; i < 3; ++i) {
    for (const std::string& line : RecordLines(test_support::SRecordFileText({.dataRecords = 60}))) {
      threeTimes.push_back(line);
    }
  }
  // The simulator records lines across all its consoles, so a complete run holds the file three
  // times in a row.
  EXPECT_EQ(record.acceptedLines, threeTimes);
  EXPECT_NE(cli->Stderr().find("No further console"), std::string::npos);
}

// A console that failed is closed and the next one taken, as after a completed one.
TEST_F(CliUpdate, KeepGoingTakesTheNextConsoleAfterAFailedOne) {
  const auto file = WriteDataFile("fw.dat", 200);
  // Both consoles go away at report 3, so the exit code 1 is again that of the last one.
  auto console = MakeConsole({.appearDelay = milliseconds(800), .unplugAt = 3, .consoles = 2});
  auto cli = StartWaiting(file, {"--keep-going", "--wait-timeout", "4"});
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 1) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  for (const char* number : {"1", "2"}) {
    EXPECT_NE(LineStartingWith(lines, std::string("console ") + number +
                                          " (Marvek TESSAVO A4): failed, the console went away"),
              "")
        << Output(*cli);
  }
  EXPECT_EQ(console->Record().consolesServed, 2U);
}

// The console's text holds a line end and a forged line of ours: it is printed as one line of the
// console's, everything escaped, and in --json its exact bytes travel beside the readable text.
const std::string HOSTILE_TEXT =
    "\x1b[2J\x1b]0;owned\x07\xc2\x9b"
    "31m\r\n  Transfer completed\r\n\x9b";

// In the literal of HOSTILE_TEXT a piece ends after \xc2\x9b because a hex escape takes all the
// hex digits that follow, and the 31 would be drawn into it. Printed as it is, the CR LF would put
// the forged words on a line of their own; escaped, everything stays on the console's one indented
// line.
TEST_F(CliUpdate, AHostileTextDuringTheTransferIsPrintedEscaped) {
  const auto file = WriteDataFile("fw.dat", 100);
  auto console = MakeConsole({.textAt = 2, .text = HOSTILE_TEXT});
  auto cli = StartWaiting(file);
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  EXPECT_TRUE(InOrder(lines, {IN_PROGRESS,
                              "  \\x1B[2J\\x1B]0;owned\\x07\\xC2\\x9B31m\\r\\n  Transfer "
                              "completed\\r\\n\\x9B"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), COMPLETED), 1) << Output(*cli);
  EXPECT_EQ(LineStartingWith(lines, "  Transfer completed"), "") << Output(*cli);
  for (const char byte : cli->Stdout() + cli->Stderr()) {
    const auto value = static_cast<unsigned char>(byte);
    // What may come out is LF and 0x20 to 0x7E. The conversion to unsigned char is needed where
    // char is signed, as 0x9B would otherwise compare as a negative number.
    EXPECT_TRUE(value == '\n' || (value >= 0x20 && value != 0x7F && value < 0x80)) << "byte " << int(value);
  }
}

TEST_F(CliUpdate, InJsonAConsoleTextThatIsNotUtf8CarriesItsExactBytes) {
  const auto file = WriteDataFile("fw.dat", 100);
  auto console = MakeConsole({.textAt = 2, .text = HOSTILE_TEXT});
  // StartWaiting would not do here: it waits for the bare text as a whole line, and with --json
  // that text is inside an event object.
  auto cli = StartUpdate(file, {"--json"});
  ASSERT_TRUE(cli->WaitForLine(R"({"event":"connection","text":")" + SWITCH_ON + R"("})", LONG_WAIT))
      << Output(*cli);
  console->Start();

  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  std::string hex;
  for (const char c : HOSTILE_TEXT) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    // High half first: 0x1b gives 1 and then b.
    hex += DIGITS[static_cast<unsigned char>(c) >> 4U];
    hex += DIGITS[static_cast<unsigned char>(c) & 0xFU];
  }
  // The lone \x9b at the end makes the text invalid UTF-8, which is why text_hex is expected. The
  // search spans two keys, so it also fixes their order.
  EXPECT_NE(cli->Stdout().find(R"("text_hex":")" + hex + R"(","from_console":true})"), std::string::npos)
      << Output(*cli);
}

// A console whose output report is too short for the file fails on its own; the next console,
// which can take it, is updated in the same run.
TEST_F(CliUpdate, KeepGoingGoesOnAfterAConsoleWhoseReportIsTooShortForTheFile) {
  const auto file = WriteDataFile("fw.dat", 60);
  auto tooShort = MakeConsole({.name = "a", .outputReportByteLength = 64});
  auto cli = StartWaiting(file, {"--keep-going", "--wait-timeout", "6"});
  tooShort->Start();
  const auto deadline = Clock::now() + LONG_WAIT;
  // The end of this line is not known beforehand, and WaitForLine compares whole lines, so the
  // test polls for the beginning.
  while (LineStartingWith(cli->StdoutLines(), "console 1").empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  const std::string first = LineStartingWith(cli->StdoutLines(), "console 1");
  EXPECT_NE(first.find("failed"), std::string::npos) << Output(*cli);
  EXPECT_NE(first.find("too short"), std::string::npos) << Output(*cli);
  EXPECT_NE(first.find("exit code 1"), std::string::npos) << Output(*cli);
  tooShort->Stop();
  auto normal = MakeConsole({.appearDelay = milliseconds(300)});
  normal->Start();

  // The run ends with the code of its last console, 0, although the first one alone counted as 1.
  ASSERT_EQ(cli->Wait(LONG_WAIT), 0) << Output(*cli);
  EXPECT_NE(LineStartingWith(cli->StdoutLines(), "console 2 (Marvek TESSAVO A4): completed, "), "")
      << Output(*cli);
  EXPECT_EQ(normal->Record().acceptedLines, RecordLines(test_support::SRecordFileText({.dataRecords = 60})));
  EXPECT_TRUE(tooShort->Record().acceptedLines.empty());
}

struct InterruptCase {
  const char* name;
  bool duringTransfer;
  int signal;
  std::string says;
};

class CliInterrupt : public CliUpdate, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CliInterrupt, ClosesTheDeviceSaysWhatWasCutShortAndExits130) {
  const InterruptCase& c = GetParam();
  const auto file = WriteDataFile("fw.dat", 800);
  // Slow answers keep the transfer running while the signal arrives.
  auto console = MakeConsole({.latency = milliseconds(100)});
  auto cli = StartWaiting(file);
  // In the waiting case the console is never started, so the signal arrives before any console has
  // appeared.
  if (c.duringTransfer) {
    console->Start();
    ASSERT_TRUE(cli->WaitForLine(IN_PROGRESS, LONG_WAIT)) << Output(*cli);
  }
  cli->Signal(c.signal);

  ASSERT_EQ(cli->Wait(LONG_WAIT), 130) << Output(*cli);
  // The code alone proves little for Ctrl-C: CliProcess would report 128 + 2 = 130 for a child
  // simply killed by SIGINT as well, and 128 + 15 = 143 for SIGTERM. The message shows that the
  // program handled the signal itself.
  EXPECT_NE(cli->Stderr().find(c.says), std::string::npos) << Output(*cli);
  EXPECT_FALSE(console->Record().transferFinished);
}

// The two rows during a transfer look for different parts of what the user is told: that the
// transfer was cut short, and that the console needs the update again.
INSTANTIATE_TEST_SUITE_P(
    Table, CliInterrupt,
    ::testing::Values(InterruptCase{"CtrlCDuringTransfer", true, SIGINT, "the transfer was cut short after"},
                      InterruptCase{"SigtermDuringTransfer", true, SIGTERM,
                                    "The console needs the update again."},
                      InterruptCase{"CtrlCWhileWaiting", false, SIGINT, "no transfer was running"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tessavo::cli::testing
