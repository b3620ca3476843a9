// SPDX-License-Identifier: MIT
#include "transfer/update_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>

#include "os/file/open_data_file.h"
#include "tests/doubles/fake_ports.h"
#include "transfer/shared_flags.h"

namespace tessavo {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeWindow;

std::string Hex(std::uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// A well-formed S-record of the given type with a 2-, 3- or 4-byte address.
std::string Record(char type, int addressBytes, std::uint32_t address, const std::string& data) {
  const auto count = static_cast<std::uint32_t>(addressBytes + data.size() + 1);
  std::uint32_t sum = count;
  for (int i = 0; i < addressBytes; ++i) {
    sum += (address >> (8 * i)) & 0xFFU;
  }
  std::string line = std::string("S") + type + Hex(count, 2) + Hex(address, addressBytes * 2);
  for (const char c : data) {
    sum += static_cast<std::uint8_t>(c);
    line += Hex(static_cast<std::uint8_t>(c), 2);
  }
  return line + Hex(~sum & 0xFFU, 2);
}

std::vector<std::string> TypicalLines(int s3Count) {
  std::vector<std::string> lines = {"ZTESSAVO-FW 4.2.1 A4", Record('0', 2, 0, "HDR")};
  for (int i = 0; i < s3Count; ++i) {
    lines.push_back(Record('3', 4, 0x08000000U + 16U * static_cast<std::uint32_t>(i), "0123456789ABCDEF"));
  }
  lines.push_back(Record('7', 4, 0x08000000U, ""));
  return lines;
}

std::string Join(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  return std::accumulate(lines.begin() + static_cast<std::ptrdiff_t>(from),
                         lines.begin() + static_cast<std::ptrdiff_t>(to), std::string());
}

std::uint16_t PayloadLength(const Bytes& report) {
  return LoadU16Le(&report[LENGTH_OFFSET]);
}
std::string Payload(const Bytes& report) {
  return {report.begin() + PAYLOAD_OFFSET, report.begin() + PAYLOAD_OFFSET + PayloadLength(report)};
}

// A console that answers every report the controller writes: its model text to the first wake-up,
// ACK to the second, and ACK to every data report unless the script says otherwise.
struct ScriptedConsole {
  std::string model = "Marvek TESSAVO A4";
  int wakeUps = 0;
  int dataWrites = 0;  // every data report written, resends included
  // Answer to data write N (1-based); nothing means silence.
  std::map<int, std::optional<DeviceReport>> answers;
  // A second answer to data write N, after the first.
  std::map<int, DeviceReport> lateAnswers;
  // An ACK right on connection, before the first wake-up is answered.
  bool answerEarly = false;
  std::vector<Bytes> dataReports;

  void Answer(const Bytes& report, std::deque<DeviceReport>& queue) {
    if (wakeUps < 2 && PayloadLength(report) == WAKE_LENGTH) {
      if (wakeUps == 0 && answerEarly) {
        queue.push_back({.status = STATUS_ACK});
      }
      ++wakeUps;
      queue.push_back(wakeUps == 1 ? DeviceReport{.status = STATUS_TEXT_ONLY, .text = model}
                                   : DeviceReport{.status = STATUS_ACK});
      return;
    }
    dataReports.push_back(report);
    const auto scripted = answers.find(++dataWrites);
    if (scripted == answers.end()) {
      queue.push_back({.status = STATUS_ACK});
    } else if (scripted->second) {
      queue.push_back(*scripted->second);
    }
    if (const auto late = lateAnswers.find(dataWrites); late != lateAnswers.end()) {
      queue.push_back(late->second);
    }
  }
};

class UpdateControllerTest : public ::testing::Test {
 public:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("tessavo-controller-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    Restart();
  }

  // A fresh process: new flags, ports, console and controller (for tables of whole runs).
  void Restart() {
    ResetSharedFlags();
    window = FakeWindow{};
    device = FakeDevice{};
    console = ScriptedConsole{};
    m_reader.Reset();
    device.onWrite = [this](const Bytes& report) { console.Answer(report, m_reader.answers); };
    controller = std::make_unique<UpdateController>(device, window);
    controller->SetDataFileOpener(OpenDataFileSource);
    controller->Start();
  }
  void TearDown() override {
    // The controller may still hold the data file open, and Windows removes no open file.
    controller.reset();
    std::filesystem::remove_all(m_folder);
  }

  std::string WriteDataFile(const std::vector<std::string>& lines, std::string_view ending = "\r\n") {
    const auto path = m_folder / "update.dat";
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) {
      out << line << ending;
    }
    return path.string();
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      controller->OnTimer();
    }
  }

  void Pump() { m_reader.Run(*controller, window); }

  // Console switched on after start-up: the first ticks find nothing, then the console.
  void ConnectAndRun() {
    Tick(2);
    device.present = true;
    Tick();
    Pump();
  }

  std::size_t AnswersLeft() const { return m_reader.answers.size(); }

  FakeDevice device;
  FakeWindow window;
  ScriptedConsole console;
  std::unique_ptr<UpdateController> controller;

 private:
  testing::ReaderPump m_reader;
  std::filesystem::path m_folder;
};

TEST_F(UpdateControllerTest, TypicalRunSendsHeaderAloneThenGroupsOf32AndCompletes) {
  const std::vector<std::string> lines = TypicalLines(70);
  window.fileToChoose = WriteDataFile(lines);

  Tick();
  EXPECT_EQ(g_connState, ConnState::Searching);
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
  device.present = true;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_CONNECTED);
  EXPECT_EQ(g_connState, ConnState::Connected);
  EXPECT_EQ(device.readersStarted, 1);
  ASSERT_EQ(device.writes.size(), 1U);
  // The first wake-up of the process: 00 03 00 and zeros.
  EXPECT_EQ(device.writes[0][0], 0);
  EXPECT_EQ(PayloadLength(device.writes[0]), WAKE_LENGTH);
  EXPECT_TRUE(std::all_of(device.writes[0].begin() + 3, device.writes[0].end(),
                          [](std::uint8_t b) { return b == 0; }));

  Pump();

  EXPECT_EQ(window.foldersOffered, std::vector<std::string>{"/data/Marvek/"});
  EXPECT_EQ(window.foldersWritten, std::vector<std::string>{"/data/Marvek/"});
  // Completion runs a new cycle, which clears the transfer text for a moment before "completed".
  EXPECT_EQ(window.transferHistory,
            (std::vector<std::string>{std::string(TEXT_IN_PROGRESS), "", std::string(TEXT_COMPLETED)}));
  EXPECT_EQ(console.wakeUps, 2);
  const std::vector<std::string> expected = {
      Join(lines, 0, 1), Join(lines, 1, 2), Join(lines, 2, 34), Join(lines, 34, 66), Join(lines, 66, 73),
  };
  ASSERT_EQ(console.dataReports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Payload(console.dataReports[i]), expected[i]) << "report " << i;
    EXPECT_EQ(console.dataReports[i].size(), OUTPUT_REPORT_RESERVED);
  }
  // The bar is emptied at the identification, runs over the reports the check counted, one step per
  // report, and ends full.
  EXPECT_EQ(window.checkedReports, expected.size());
  EXPECT_EQ(window.progressMax, expected.size());
  EXPECT_EQ(window.progressPositions, (std::vector<std::uint32_t>{0, 0, 1, 2, 3, 4, 5, 5}));

  // Completed: the log holds the model, the device is closed, and the user is asked to switch off.
  EXPECT_EQ(window.shown.transferLog, "Marvek TESSAVO A4\r\n");
  EXPECT_EQ(device.closes, 1);
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(g_transferActive);
  EXPECT_EQ(g_connState, ConnState::AwaitRemoval);
  ASSERT_EQ(window.outcomes.size(), 1U);
  EXPECT_EQ(window.outcomes[0].first, TransferOutcome::Completed);
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_OFF);
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
}

// One report buffer for the whole process: behind its payload (or its length, for a wake-up), each
// report carries what the reports before it left there, with the zero a write leaves right behind
// its payload, as the console may see those bytes. Long and short reports take turns here.
TEST_F(UpdateControllerTest, BehindItsPayloadEachReportCarriesWhatTheReportsBeforeItLeft) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  ConnectAndRun();
  ASSERT_EQ(window.shown.transferText, TEXT_COMPLETED);
  ASSERT_EQ(device.writes.size(), 7U);  // two wake-ups and five data reports
  Bytes buffer(OUTPUT_REPORT_RESERVED, 0);
  for (std::size_t i = 0; i < device.writes.size(); ++i) {
    const Bytes& write = device.writes[i];
    ASSERT_EQ(write.size(), buffer.size());
    const std::size_t length = PayloadLength(write);
    const bool wakeUp = length == WAKE_LENGTH && i < 2;
    if (!wakeUp) {
      std::copy_n(write.begin() + PAYLOAD_OFFSET, length, buffer.begin() + PAYLOAD_OFFSET);
    }
    EXPECT_TRUE(std::equal(write.begin() + PAYLOAD_OFFSET, write.end(), buffer.begin() + PAYLOAD_OFFSET))
        << "write " << i;
    if (!wakeUp) {
      buffer[PAYLOAD_OFFSET + length] = 0;
    }
  }
}

TEST_F(UpdateControllerTest, ExitIsDisabledWhileTheTransferRuns) {
  window.fileToChoose = WriteDataFile(TypicalLines(40));
  console.answers[3] = std::nullopt;  // the console goes quiet after the third data report
  ConnectAndRun();
  EXPECT_TRUE(g_transferActive);
  EXPECT_FALSE(window.exitEnabled);
  EXPECT_FALSE(window.transferButtonEnabled);
  EXPECT_EQ(window.shown.transferText, TEXT_IN_PROGRESS);
}

TEST_F(UpdateControllerTest, ConsolePresentAtStartMustBeSwitchedOffFirst) {
  device.present = true;
  Tick(3);
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_OFF);
  EXPECT_TRUE(device.writes.empty());
  EXPECT_FALSE(device.open);  // the presence test leaves nothing open
  device.present = false;
  Tick(2);
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
}

TEST_F(UpdateControllerTest, RepeatAfterTheHeaderReportSendsTheNextOne) {
  const std::vector<std::string> lines = TypicalLines(3);
  window.fileToChoose = WriteDataFile(lines);
  console.answers[1] = DeviceReport{.status = STATUS_REPEAT};  // answers the header report
  ConnectAndRun();
  ASSERT_GE(console.dataReports.size(), 2U);
  EXPECT_EQ(Payload(console.dataReports[0]), lines[0]);
  EXPECT_EQ(Payload(console.dataReports[1]), lines[1]);
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
  EXPECT_NE(window.shown.transferLog.find("REPEAT\r\n"), std::string::npos);
}

TEST_F(UpdateControllerTest, RepeatAfterADataReportResendsItWithAZeroBehindThePayload) {
  const std::vector<std::string> lines = TypicalLines(40);
  window.fileToChoose = WriteDataFile(lines);
  console.answers[3] = DeviceReport{.status = STATUS_REPEAT};  // answers the first group of 32
  ConnectAndRun();
  ASSERT_EQ(console.dataReports.size(), 5U);
  const Bytes& first = console.dataReports[2];
  const Bytes& again = console.dataReports[3];
  EXPECT_EQ(Payload(again), Payload(first));
  EXPECT_TRUE(
      std::equal(first.begin(), first.begin() + PAYLOAD_OFFSET + PayloadLength(first), again.begin()));
  EXPECT_EQ(again[PAYLOAD_OFFSET + PayloadLength(again)], 0);
  // The resend does not move the bar: five reports sent, four counted, and four is full.
  EXPECT_EQ(window.progressMax, 4U);
  EXPECT_EQ(window.progressPositions, (std::vector<std::uint32_t>{0, 0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
}

TEST_F(UpdateControllerTest, RepeatInAnswerToTheFirstWakeUpResendsIt) {
  device.onWrite = nullptr;
  ConnectAndRun();
  controller->OnDeviceReport({.status = STATUS_REPEAT});
  ASSERT_EQ(device.writes.size(), 2U);
  EXPECT_EQ(device.writes[1], device.writes[0]);
  EXPECT_TRUE(g_readerArmed);
}

TEST_F(UpdateControllerTest, IdentificationTimesOutOnTheSeventhTick) {
  console.model = "Marvek TESSAVO Z9";  // not one of the three
  ConnectAndRun();
  EXPECT_EQ(window.identifiedPosted, 0);
  EXPECT_EQ(window.shown.transferLog, "");
  Tick(6);
  EXPECT_EQ(g_connState, ConnState::Connected);
  Tick();
  EXPECT_EQ(g_connState, ConnState::AwaitRemoval);
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_OFF);
}

// The model text comes after the console was given up: as a report (the tick came first), or as the
// posted identification (the tick came between the text and the message). Neither starts a
// transfer, both are logged, and nothing but the first wake-up was written.
struct LateIdentificationCase {
  const char* name;
  bool textBeforeTheTimeOut;
};

class LateIdentification : public UpdateControllerTest,
                           public ::testing::WithParamInterface<LateIdentificationCase> {};

TEST_P(LateIdentification, StartsNoTransferAndIsLogged) {
  console.model = "unknown";  // no answer the controller takes while connected
  ConnectAndRun();
  if (GetParam().textBeforeTheTimeOut) {
    controller->OnDeviceReport({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
  }
  Tick(7);
  ASSERT_EQ(g_connState, ConnState::AwaitRemoval);
  if (GetParam().textBeforeTheTimeOut) {
    controller->OnDeviceIdentified();
  } else {
    controller->OnDeviceReport({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
    EXPECT_EQ(window.identifiedPosted, 0);
  }
  EXPECT_FALSE(g_transferActive);
  EXPECT_FALSE(g_transferRequested);
  EXPECT_EQ(device.writes.size(), 1U);
  EXPECT_EQ(std::count_if(device.log.begin(), device.log.end(),
                          [](const std::string& line) { return line.starts_with("Identification after"); }),
            1);
  // The window says why it only asks for the console to be switched off, once however often the
  // console names itself.
  controller->OnDeviceReport({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
  const std::string told = std::string(HINT_NAMED_TOO_LATE) + "\r\n";
  EXPECT_TRUE(window.shown.transferLog.ends_with(told)) << window.shown.transferLog;
  EXPECT_EQ(window.shown.transferLog.find(told), window.shown.transferLog.rfind(told));
  EXPECT_EQ(window.notices, std::vector<std::string>{std::string(HINT_NAMED_TOO_LATE)});
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_OFF);
}

INSTANTIATE_TEST_SUITE_P(Order, LateIdentification,
                         ::testing::Values(LateIdentificationCase{"TextAfterTheTimeOut", false},
                                           LateIdentificationCase{"MessageAfterTheTimeOut", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(UpdateControllerTest, AnAcceptedIdentificationStopsTheCountUntilTheNextCycle) {
  window.fileToChoose = std::nullopt;  // the user cancels the file dialog
  ConnectAndRun();
  EXPECT_EQ(window.shown.transferLog, "Marvek TESSAVO A4\r\n" + std::string(HINT_NO_FILE_CHOSEN) + "\r\n");
  EXPECT_EQ(g_connState, ConnState::AwaitRemoval);
  EXPECT_EQ(console.wakeUps, 1);

  // The console goes and comes back without identifying itself: it stays connected.
  device.present = false;
  Tick(2);
  console.model = "unknown";
  console.wakeUps = 0;
  device.present = true;
  Tick();
  Pump();
  Tick(20);
  EXPECT_EQ(g_connState, ConnState::Connected);
}

TEST_F(UpdateControllerTest, ASecondConsoleUpdatesWithoutARestart) {
  const std::vector<std::string> lines = TypicalLines(5);
  window.fileToChoose = WriteDataFile(lines);
  ConnectAndRun();
  ASSERT_EQ(window.shown.transferText, TEXT_COMPLETED);
  const Bytes lastReport = console.dataReports.back();

  device.present = false;
  Tick(2);
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
  const std::size_t writesBefore = device.writes.size();
  console = ScriptedConsole{};
  device.present = true;
  Tick();
  // The next wake-up carries the stale bytes of the last data report behind its length field.
  const Bytes& wakeUp = device.writes[writesBefore];
  EXPECT_EQ(PayloadLength(wakeUp), WAKE_LENGTH);
  EXPECT_TRUE(std::equal(wakeUp.begin() + PAYLOAD_OFFSET, wakeUp.end(), lastReport.begin() + PAYLOAD_OFFSET));

  Pump();
  EXPECT_EQ(console.dataReports.size(), 3U);  // header, S0, five S3 with S7
  EXPECT_EQ(window.outcomes.size(), 2U);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::Completed);
}

TEST_F(UpdateControllerTest, AnAnswerAfterCompletionInTheSameConnectionIsSwallowed) {
  window.fileToChoose = WriteDataFile(TypicalLines(2));
  ConnectAndRun();
  ASSERT_EQ(window.shown.transferText, TEXT_COMPLETED);
  const std::size_t writes = device.writes.size();
  g_readerArmed = false;
  controller->OnDeviceReport({.status = STATUS_REPEAT});
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_FALSE(g_readerArmed);
  EXPECT_TRUE(window.shown.transferLog.ends_with("REPEAT\r\n"));
  // Only the first one: the next answer is handled (there is no file, so it is only logged).
  controller->OnDeviceReport({.status = STATUS_ACK});
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_EQ(device.log.size(), 1U);
}

TEST_F(UpdateControllerTest, ErrorAbortsTheTransferAndLeavesTheConsoleOpen) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[3] = DeviceReport{.status = STATUS_ERROR};
  ConnectAndRun();
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
  EXPECT_TRUE(window.shown.transferLog.ends_with("ERROR\r\n" + std::string(HINT_AFTER_ABORT) + "\r\n"));
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(g_transferActive);
  EXPECT_EQ(g_connState, ConnState::Connected);
  EXPECT_EQ(device.closes, 0);
  EXPECT_EQ(console.dataReports.size(), 3U);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::ConsoleError);

  // A late ACK reads and sends nothing: there is no open file.
  g_readerArmed = true;
  controller->OnDeviceReport({.status = STATUS_ACK});
  EXPECT_EQ(console.dataReports.size(), 3U);
  EXPECT_EQ(device.log.size(), 1U);
}

TEST_F(UpdateControllerTest, ErrorWithNoTransferActiveStillShowsTheAbort) {
  device.onWrite = nullptr;
  ConnectAndRun();
  controller->OnDeviceReport({.status = STATUS_ERROR});
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
  EXPECT_EQ(window.shown.transferLog, "ERROR\r\n" + std::string(HINT_AFTER_ABORT) + "\r\n");
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(window.transferButtonEnabled);
}

TEST_F(UpdateControllerTest, TextDuringTheTransferGoesToTheLogAndDoesNotRestartIt) {
  window.fileToChoose = WriteDataFile(TypicalLines(40));
  console.answers[2] = DeviceReport{.status = STATUS_TEXT_ONLY, .text = "Marvek TESSAVO B4"};
  ConnectAndRun();
  // The text leaves the reader armed; the console's ACK then follows.
  controller->OnDeviceReport({.status = STATUS_ACK});
  Pump();
  EXPECT_EQ(window.identifiedPosted, 1);
  EXPECT_EQ(window.shown.transferLog, "Marvek TESSAVO A4\r\nMarvek TESSAVO B4");
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
}

// In German the window reads our texts translated and the console's exactly as it sent them, even
// one that has our English words; the record and the outcome keep the English reason.
TEST_F(UpdateControllerTest, InGermanOurTextsAreTranslatedAndTheConsolesAreNot) {
  controller->SetLanguage(Language::German);
  std::vector<std::string> lines = TypicalLines(40);
  window.fileToChoose = WriteDataFile(lines);
  console.answers[2] = DeviceReport{.status = STATUS_TEXT_ONLY, .text = "Transfer completed"};
  console.answers[3] = DeviceReport{.status = STATUS_ERROR};
  Tick(2);
  EXPECT_EQ(window.shown.connectionText,
            "Bitte Fixture-Selection-Taste 8 gedrückt halten und Marvek Tessavo einschalten");
  device.present = true;
  Tick();
  Pump();
  controller->OnDeviceReport({.status = STATUS_ACK});
  Pump();
  EXPECT_EQ(window.shown.transferText, "Übertragung abgebrochen");
  EXPECT_EQ(
      window.shown.transferLog,
      "Marvek TESSAVO A4\r\nTransfer completed\r\nERROR\r\n"
      "Schalten Sie das Pult aus. Für einen neuen Versuch beenden Sie den Updater und starten ihn neu.\r\n");
  EXPECT_EQ(controller->Texts().transferText, TEXT_ABORTED);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::ConsoleError);

  Restart();
  controller->SetLanguage(Language::German);
  lines[4].back() = lines[4].back() == '0' ? '1' : '0';  // spoil a checksum on line 5
  window.fileToChoose = WriteDataFile(lines);
  ConnectAndRun();
  EXPECT_NE(window.shown.transferLog.find("\r\nEs wurde nichts gesendet: " + *window.fileToChoose +
                                          ": Zeile 5: Prüfsumme stimmt nicht (erwartet "),
            std::string::npos)
      << window.shown.transferLog;
  EXPECT_EQ(window.outcomes.back().second.rfind("line 5: checksum mismatch (expected ", 0), 0U)
      << window.outcomes.back().second;
}

// Failures the console cannot report itself end an active transfer instead of leaving it hanging.
TEST_F(UpdateControllerTest, SilentFailuresDuringATransferAbortIt) {
  struct Case {
    const char* name;
    std::function<void(UpdateControllerTest&)> fault;
    TransferOutcome outcome;
    std::string_view logLine;
  };
  const Case cases[] = {
      {"a write that fails",
       [](UpdateControllerTest& t) {
         t.device.failWrites = true;
         t.controller->OnDeviceReport({.status = STATUS_ACK});
       },
       TransferOutcome::WriteFailed, REASON_WRITE_FAILED},
      {"no answer in time",
       [](UpdateControllerTest& t) { t.controller->OnDeviceReport({.origin = ReportOrigin::TimedOut}); },
       TransferOutcome::NoAnswer, REASON_NO_ANSWER},
      {"the console gone",
       [](UpdateControllerTest& t) { t.controller->OnDeviceReport({.origin = ReportOrigin::DeviceGone}); },
       TransferOutcome::ConsoleGone, REASON_CONSOLE_GONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    window.fileToChoose = WriteDataFile(TypicalLines(70));
    console.answers[2] = std::nullopt;
    ConnectAndRun();
    ASSERT_TRUE(g_transferActive);
    c.fault(*this);
    EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
    EXPECT_TRUE(window.shown.transferLog.ends_with(std::string(c.logLine) + "\r\n" +
                                                   std::string(HINT_AFTER_ABORT) + "\r\n"));
    EXPECT_TRUE(window.exitEnabled);
    EXPECT_FALSE(g_transferActive);
    ASSERT_FALSE(window.outcomes.empty());
    EXPECT_EQ(window.outcomes.back().first, c.outcome);
  }
}

// However the transfer was aborted, while the window waits for "EXIT" the connection line follows the
// console as it goes and comes back, and nothing is searched, written or started meanwhile.
struct WatchAfterAbortCase {
  const char* name;
  std::function<void(UpdateControllerTest&)> abort;
};

class ConnectionLineAfterAbort : public UpdateControllerTest,
                                 public ::testing::WithParamInterface<WatchAfterAbortCase> {};

TEST_P(ConnectionLineAfterAbort, SaysWhetherTheConsoleIsThere) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[2] = std::nullopt;
  GetParam().abort(*this);
  ASSERT_EQ(window.shown.transferText, TEXT_ABORTED);
  const std::size_t writes = device.writes.size();
  Tick(10);
  EXPECT_EQ(window.shown.connectionText, TEXT_CONNECTED);
  device.present = false;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_DISCONNECTED);
  Tick(10);  // long past the identification time-out: still no new cycle
  EXPECT_EQ(window.shown.connectionText, TEXT_DISCONNECTED);
  device.present = true;
  Tick(3);
  EXPECT_EQ(window.shown.connectionText, TEXT_CONNECTED);
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_EQ(device.readersStarted, 1);
  EXPECT_EQ(g_connState, ConnState::Connected);
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
  EXPECT_TRUE(window.exitEnabled);
}

const WatchAfterAbortCase WATCH_AFTER_ABORT_CASES[] = {
    {"ErrorDuringTheTransfer",
     [](UpdateControllerTest& test) {
       test.ConnectAndRun();
       test.controller->OnDeviceReport({.status = STATUS_ERROR});
     }},
    {"ErrorBeforeIdentification",
     [](UpdateControllerTest& test) {
       test.device.onWrite = nullptr;
       test.ConnectAndRun();
       test.controller->OnDeviceReport({.status = STATUS_ERROR});
     }},
    {"Unplugged",
     [](UpdateControllerTest& test) {
       test.ConnectAndRun();
       test.controller->OnDeviceReport({.origin = ReportOrigin::DeviceGone});
     }},
};

INSTANTIATE_TEST_SUITE_P(Aborts, ConnectionLineAfterAbort, ::testing::ValuesIn(WATCH_AFTER_ABORT_CASES),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The console identified itself, the file passed its check, and the wake-up that starts the transfer
// cannot be written: nothing of the file goes out, and the user is told.
TEST_F(UpdateControllerTest, ASecondWakeUpThatCannotBeWrittenAbortsTheTransfer) {
  window.fileToChoose = WriteDataFile(TypicalLines(5));
  device.failWritesFrom = 2;
  ConnectAndRun();
  EXPECT_EQ(console.wakeUps, 1);
  EXPECT_EQ(device.writes.size(), 1U);
  EXPECT_TRUE(console.dataReports.empty());
  ASSERT_EQ(window.outcomes.size(), 1U);
  EXPECT_EQ(window.outcomes[0].first, TransferOutcome::WriteFailed);
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
  EXPECT_TRUE(window.shown.transferLog.ends_with(std::string(REASON_WRITE_FAILED) + "\r\n" +
                                                 std::string(HINT_AFTER_ABORT) + "\r\n"))
      << window.shown.transferLog;
  EXPECT_TRUE(window.exitEnabled);
  EXPECT_FALSE(g_transferActive);
}

TEST_F(UpdateControllerTest, NoAnswerOutsideATransferChangesNothing) {
  device.onWrite = nullptr;
  ConnectAndRun();
  const DialogTexts before = window.shown;
  controller->OnDeviceReport({.origin = ReportOrigin::TimedOut});
  controller->OnDeviceReport({.status = 0x42});
  EXPECT_EQ(window.shown.transferText, before.transferText);
  EXPECT_EQ(window.shown.transferLog, before.transferLog);
  EXPECT_TRUE(window.outcomes.empty());
}

TEST_F(UpdateControllerTest, ARefusedFileSendsNothingAndNamesTheLine) {
  std::vector<std::string> lines = TypicalLines(5);
  lines[4].back() = lines[4].back() == '0' ? '1' : '0';  // spoil a checksum on line 5
  window.fileToChoose = WriteDataFile(lines);
  ConnectAndRun();
  EXPECT_EQ(console.wakeUps, 1);  // not even the second wake-up
  EXPECT_TRUE(console.dataReports.empty());
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
  // The log says that nothing went out, and which file and line it was.
  EXPECT_NE(window.shown.transferLog.find("\r\nNothing was sent: " + *window.fileToChoose +
                                          ": line 5: checksum mismatch"),
            std::string::npos)
      << window.shown.transferLog;
  EXPECT_EQ(g_connState, ConnState::AwaitRemoval);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::FileRefused);
  EXPECT_TRUE(window.foldersWritten.empty());
}

TEST_F(UpdateControllerTest, AFileThatCannotBeOpenedIsRefusedToo) {
  window.fileToChoose = "/nonexistent/update.dat";
  ConnectAndRun();
  EXPECT_EQ(console.wakeUps, 1);
  EXPECT_EQ(g_connState, ConnState::AwaitRemoval);
  EXPECT_NE(window.shown.transferLog.find("\r\nNothing was sent: /nonexistent/update.dat: "),
            std::string::npos);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::FileUnreadable);
}

TEST_F(UpdateControllerTest, WarningsGoToTheLogBeforeTheTransfer) {
  std::vector<std::string> lines = TypicalLines(3);
  lines.pop_back();  // no termination record: the last group is sent all the same
  window.fileToChoose = WriteDataFile(lines);
  ConnectAndRun();
  EXPECT_NE(window.shown.transferLog.find("Warning: "), std::string::npos) << window.shown.transferLog;
  ASSERT_EQ(console.dataReports.size(), 3U);
  EXPECT_EQ(Payload(console.dataReports[2]), Join(lines, 2, 5));
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
}

// Answers that answer nothing leave the reader waiting for the real one, so the transfer goes on.
TEST_F(UpdateControllerTest, StatusesThatAnswerNothingKeepTheReaderWaiting) {
  struct Case {
    const char* name;
    std::function<void(UpdateControllerTest&)> arrange;
  };
  const Case cases[] = {
      {"an unnamed status during the transfer",
       [](UpdateControllerTest& t) {
         t.console.answers[3] = DeviceReport{.status = 0x42};
         t.console.lateAnswers[3] = DeviceReport{.status = STATUS_ACK};
       }},
      {"the reader's own status 0 from the console itself",
       [](UpdateControllerTest& t) {
         t.console.answers[2] = DeviceReport{.status = STATUS_NONE};
         t.console.lateAnswers[2] = DeviceReport{.status = STATUS_ACK};
       }},
      {"an ACK before the console was asked", [](UpdateControllerTest& t) { t.console.answerEarly = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const std::vector<std::string> lines = TypicalLines(70);
    window.fileToChoose = WriteDataFile(lines);
    c.arrange(*this);
    ConnectAndRun();
    EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
    EXPECT_EQ(console.dataReports.size(), 5U);
  }
}

TEST_F(UpdateControllerTest, CloseClosesTheDeviceAndEndsTheReader) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  controller->OnClose();
  EXPECT_EQ(device.closes, 1);
  EXPECT_EQ(g_connState, ConnState::Searching);
}

// Our own lines after a console text that did not end its line start a line of their own; a text
// that ended its line gets no empty line after it.
TEST_F(UpdateControllerTest, OurLinesAfterAConsoleTextStartALineOfTheirOwn) {
  struct Case {
    const char* name;
    std::string consoleText;
    DeviceReport fault;
    std::string_view reason;
  };
  const Case cases[] = {
      {"an open text, then ERROR", "Flash erased", {.status = STATUS_ERROR}, LOG_ERROR},
      {"an open text, then no answer", "Flash erased", {.origin = ReportOrigin::TimedOut}, REASON_NO_ANSWER},
      {"an open text, then the console gone",
       "Flash erased",
       {.origin = ReportOrigin::DeviceGone},
       REASON_CONSOLE_GONE},
      {"an ended text, then the console gone",
       "Flash erased\r\n",
       {.origin = ReportOrigin::DeviceGone},
       REASON_CONSOLE_GONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    window.fileToChoose = WriteDataFile(TypicalLines(70));
    console.answers[2] = DeviceReport{.status = STATUS_TEXT_ONLY, .text = c.consoleText};
    ConnectAndRun();
    ASSERT_TRUE(g_transferActive);
    controller->OnDeviceReport(c.fault);
    const std::string firstLine = c.consoleText.ends_with("\r\n") ? c.consoleText : c.consoleText + "\r\n";
    EXPECT_EQ(window.shown.transferLog, "Marvek TESSAVO A4\r\n" + firstLine + std::string(c.reason) + "\r\n" +
                                            std::string(HINT_AFTER_ABORT) + "\r\n");
  }
}

// The user stops a transfer (the window's "Stop"): it ends cancelled with the reports sent so far,
// and whatever the console says next, nothing more is written and "Transfer completed" never shows,
// also when the answer that would have completed it was waiting for the user's answer.
TEST_F(UpdateControllerTest, AStoppedTransferEndsCancelledAndNothingIsWrittenAfterIt) {
  struct Case {
    std::string name;
    int silentAt;       // the data report whose answer has not come when the user is asked
    bool answerWaited;  // that answer came while the question was open
    DeviceReport next;  // what the console sends after the stop
  };
  // Forty records: four reports, the fourth ends the update.
  const Case cases[] = {
      {"ack after the stop", 2, false, {.status = STATUS_ACK}},
      {"repeat after the stop", 2, false, {.status = STATUS_REPEAT}},
      {"its model text again", 2, false, {.status = STATUS_TEXT_ONLY, .text = "Marvek TESSAVO A4"}},
      {"answer held, then an ack", 2, true, {.status = STATUS_ACK}},
      {"the last report's answer held", 4, true, {.status = STATUS_REPEAT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    window.fileToChoose = WriteDataFile(TypicalLines(40));
    console.answers[c.silentAt] = std::nullopt;
    ConnectAndRun();
    ASSERT_TRUE(g_transferActive);
    ASSERT_EQ(console.dataReports.size(), static_cast<std::size_t>(c.silentAt));
    const std::size_t writes = device.writes.size();
    if (c.answerWaited) {
      controller->HoldTransfer();
      controller->OnDeviceReport({.status = STATUS_ACK});
      EXPECT_EQ(device.writes.size(), writes);
    }
    controller->StopTransfer();
    EXPECT_FALSE(g_transferActive);
    ASSERT_EQ(window.outcomes.size(), 1U);
    EXPECT_EQ(window.outcomes.back(), std::pair(TransferOutcome::Cancelled, std::string(REASON_STOPPED)));
    EXPECT_EQ(window.reportsSent, static_cast<std::uint32_t>(c.silentAt));
    EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
    EXPECT_NE(
        window.shown.transferLog.find(std::string(REASON_STOPPED) + "\r\n" + std::string(HINT_AFTER_ABORT)),
        std::string::npos);
    EXPECT_TRUE(window.exitEnabled);

    g_readerArmed = true;
    controller->OnDeviceReport(c.next);
    controller->ContinueTransfer();  // a late "Continue" changes nothing either
    Pump();
    Tick(10);
    EXPECT_EQ(device.writes.size(), writes);
    EXPECT_EQ(window.identifiedPosted, 1);
    EXPECT_EQ(window.outcomes.size(), 1U);
    EXPECT_EQ(std::count(window.transferHistory.begin(), window.transferHistory.end(), TEXT_COMPLETED), 0);
  }
}

// While the user is asked, the console's request waits: nothing is written until "Continue", which
// answers it, and the transfer then runs to its end.
TEST_F(UpdateControllerTest, ARequestThatComesWhileTheUserIsAskedIsAnsweredOnContinue) {
  window.fileToChoose = WriteDataFile(TypicalLines(40));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  const std::size_t writes = device.writes.size();
  controller->HoldTransfer();
  controller->OnDeviceReport({.status = STATUS_ACK});
  Pump();
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_TRUE(g_transferActive);
  controller->ContinueTransfer();
  EXPECT_EQ(device.writes.size(), writes + 1);
  Pump();
  EXPECT_EQ(window.shown.transferText, TEXT_COMPLETED);
  EXPECT_EQ(console.dataReports.size(), 4U);
  EXPECT_EQ(window.outcomes.back().first, TransferOutcome::Completed);
}

// A window that closes in the middle of a transfer closes the console and goes no further: no tick
// searches again (which would wake the console in the middle of its transfer and, on its answer, go
// on over the new connection to "Transfer completed"), and a late answer writes nothing.
TEST_F(UpdateControllerTest, AfterCloseNothingIsSearchedWrittenOrCompleted) {
  window.fileToChoose = WriteDataFile(TypicalLines(40));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  const std::size_t writes = device.writes.size();
  controller->OnClose();
  EXPECT_FALSE(window.timerRunning);
  Tick(10);
  g_readerArmed = true;
  controller->OnDeviceReport({.status = STATUS_ACK});
  Pump();
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_EQ(device.readersStarted, 1);
  EXPECT_EQ(std::count(window.transferHistory.begin(), window.transferHistory.end(), TEXT_COMPLETED), 0);
}

// The outcome line and the bar belong to the console they were shown for: once the next console has
// identified itself, neither says anything of the last one, also when its file dialog is cancelled.
TEST_F(UpdateControllerTest, TheNextConsoleStartsWithoutTheLastOnesOutcomeAndBar) {
  struct Case {
    std::string name;
    bool spoilTheFile;
    std::string_view firstOutcome;
  };
  const Case cases[] = {
      {"after a completed transfer", false, TEXT_COMPLETED},
      {"after a refused file", true, TEXT_ABORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::vector<std::string> lines = TypicalLines(5);
    if (c.spoilTheFile) {
      lines[4].back() = lines[4].back() == '0' ? '1' : '0';
    }
    window.fileToChoose = WriteDataFile(lines);
    ConnectAndRun();
    ASSERT_EQ(window.shown.transferText, c.firstOutcome);

    device.present = false;
    Tick(2);
    console = ScriptedConsole{};
    window.fileToChoose = std::nullopt;
    device.present = true;
    Tick();
    Pump();
    ASSERT_EQ(window.transferTextAtChoice.size(), 2U);
    EXPECT_EQ(window.transferTextAtChoice.back(), "");
    EXPECT_EQ(window.progressAtChoice.back(), 0U);
    EXPECT_EQ(window.shown.transferText, "");
    EXPECT_EQ(window.progressPos, 0U);
  }
}

constexpr std::string_view NOTICE_TEXT = "Marvek Tessavo is in use by another updater";

// What keeps a present console from being taken is told in the log, as the search found it; a
// front end with a better place for it keeps it out of the log.
TEST_F(UpdateControllerTest, NoticesOfTheSearchGoToTheLogUnlessTheWindowShowsThem) {
  for (const NoticeShown answer : {NoticeShown::Leave, NoticeShown::ByWindow}) {
    SCOPED_TRACE(answer == NoticeShown::Leave ? "the window leaves the notice to the log"
                                              : "the window shows the notice itself");
    Restart();
    window.noticeAnswer = answer;
    Tick(2);
    device.notices = {std::string(NOTICE_TEXT)};
    Tick();
    Tick();
    EXPECT_EQ(window.notices, std::vector<std::string>{std::string(NOTICE_TEXT)});
    EXPECT_EQ(window.shown.transferLog,
              answer == NoticeShown::Leave ? std::string(NOTICE_TEXT) + "\r\n" : std::string());
    EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
    EXPECT_TRUE(device.writes.empty());
  }
}

// A lit console another updater holds cannot be switched on: the line says what to do instead, and
// goes back to "switch on" once it has gone, or to "connected" once it is free and taken.
TEST_F(UpdateControllerTest, AConsoleInUseElsewhereIsNamedOnTheConnectionLine) {
  device.present = true;
  device.inUseElsewhere = true;
  Tick(3);
  EXPECT_EQ(window.shown.connectionText, TEXT_IN_USE_ELSEWHERE);
  device.present = false;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
  device.present = true;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_IN_USE_ELSEWHERE);
  EXPECT_TRUE(device.writes.empty());
  device.inUseElsewhere = false;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_CONNECTED);
  EXPECT_EQ(device.writes.size(), 1U);
}

// While a console may not be opened the connection line gives the fix, on every search, instead of
// asking to switch on; once the way is free it asks again, and a console found is connected.
TEST_F(UpdateControllerTest, TheConnectionLineGivesTheFixWhileTheSearchIsBlocked) {
  const std::string fix =
      "No permission to open the console: install the udev rule, then switch it off and on";
  Tick(2);
  device.blocked = fix;
  for (int tick = 0; tick < 3; ++tick) {
    Tick();
    EXPECT_EQ(window.shown.connectionText, fix) << tick;
  }
  device.blocked.clear();
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_SWITCH_ON);
  device.present = true;
  Tick();
  EXPECT_EQ(window.shown.connectionText, TEXT_CONNECTED);
  EXPECT_EQ(device.writes.size(), 1U);
}

// What the console sends while the transfer line counts its silence: whether the wait ends there.
struct SilenceBreak {
  std::string name;
  DeviceReport report;
  bool endsTheWait;
};

void PrintTo(const SilenceBreak& silenceBreak, std::ostream* out) {
  *out << silenceBreak.name;
}

class SilenceCue : public UpdateControllerTest, public ::testing::WithParamInterface<SilenceBreak> {};

TEST_P(SilenceCue, AppearsAfterFiveSecondsCountsAndGoesWithTheAnswer) {
  controller->SetAnswerTimeout(std::chrono::seconds(60));
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  ASSERT_TRUE(g_transferActive);
  Tick(49);
  EXPECT_EQ(window.shown.transferText, TEXT_IN_PROGRESS);
  Tick();
  EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 5 s of 60 s");
  Tick(70);
  EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 12 s of 60 s");

  controller->OnDeviceReport(GetParam().report);
  if (!GetParam().endsTheWait) {
    EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 12 s of 60 s");
    Tick(10);
    EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 13 s of 60 s");
    return;
  }
  EXPECT_EQ(window.shown.transferText, TEXT_IN_PROGRESS);
  // The count starts again from the answer.
  Tick(49);
  EXPECT_EQ(window.shown.transferText, TEXT_IN_PROGRESS);
  EXPECT_TRUE(g_transferActive);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SilenceCue,
    ::testing::Values(SilenceBreak{"Ack", {.status = STATUS_ACK}, true},
                      SilenceBreak{"Repeat", {.status = STATUS_REPEAT}, true},
                      SilenceBreak{"Text", {.status = STATUS_TEXT_ONLY, .text = "writing flash"}, true},
                      SilenceBreak{"UnnamedStatus", {.status = 0x77}, false}),
    [](const ::testing::TestParamInfo<SilenceBreak>& param) { return param.param.name; });

TEST_F(UpdateControllerTest, TheSilenceCueNeverPassesTheTimeOutAndNamesNoneWhenItIsUnknown) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  Tick(80);
  EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 8 s");
  controller->SetAnswerTimeout(std::chrono::milliseconds(7500));
  Tick(20);
  EXPECT_EQ(window.shown.transferText, "Transfer in Progress... Waiting for the console: 8 s of 8 s");
  controller->OnDeviceReport({.origin = ReportOrigin::TimedOut});
  EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
}

// An answer that waits for the user's word on stopping is one the console gave: no cue counts it.
TEST_F(UpdateControllerTest, ARequestHeldWhileTheUserIsAskedShowsNoSilence) {
  window.fileToChoose = WriteDataFile(TypicalLines(70));
  console.answers[2] = std::nullopt;
  ConnectAndRun();
  controller->HoldTransfer();
  controller->OnDeviceReport({.status = STATUS_ACK});
  Tick(100);
  EXPECT_EQ(window.shown.transferText, TEXT_IN_PROGRESS);
}

}  // namespace
}  // namespace tessavo
