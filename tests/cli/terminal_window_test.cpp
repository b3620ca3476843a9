// SPDX-License-Identifier: MIT
#include "cli/terminal_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessavo::cli {
namespace {

class RecordingOutput : public RunOutput {
 public:
  std::vector<std::string> events;

  void ConnectionText(std::string_view text) override { events.push_back("connection " + std::string(text)); }
  void TransferText(std::string_view text) override { events.push_back("transfer " + std::string(text)); }
  void LogPart(std::string_view part) override { events.push_back("log " + std::string(part)); }
  void ConsoleText(std::string_view text) override { events.push_back("console " + std::string(text)); }
  void FileChecked(const std::string& /*path*/, const CheckResult& /*result*/) override {}
  void Progress(const TransferProgress& /*progress*/) override {}
  void ConsoleDone(const ConsoleSummary& /*summary*/) override {}
  void UpdateNeededAgain(const RecordedLine& /*last*/) override {}
  void TextsDropped(std::uint64_t /*count*/) override {}
  void Diagnostic(std::string_view /*line*/) override {}
  void Problem(std::string_view /*message*/) override {}
  void WaitTimedOut(std::chrono::milliseconds /*waited*/, unsigned /*consolesDone*/) override {}
  void Interrupted(bool /*transferCutShort*/, const TransferProgress& /*progress*/) override {}
  void Finished(ExitCode /*code*/) override {}
};

class TerminalWindowTest : public testing::Test {
 protected:
  EventLoop loop;
  RecordingOutput output;
  TerminalWindow window{loop, output, "/data/fw.dat"};
  DialogTexts texts;

  void Show() { window.ShowTexts(texts); }
};

TEST_F(TerminalWindowTest, EachChangedTextIsReportedOnceAndTheLogByItsNewPart) {
  texts.connectionText = "Marvek Tessavo connected";
  Show();
  Show();
  texts.transferLog = "Marvek TESSAVO A4\r\n";
  Show();
  texts.transferText = "Transfer in Progress...";
  texts.transferLog += "Flash erased";
  Show();
  texts.transferLog += "REPEAT\r\n";
  Show();
  EXPECT_EQ(output.events, (std::vector<std::string>{
                               "connection Marvek Tessavo connected", "log Marvek TESSAVO A4\r\n",
                               "transfer Transfer in Progress...", "log Flash erased", "log REPEAT\r\n"}));
}

TEST_F(TerminalWindowTest, ALogReplacedByOtherTextIsReportedWhole) {
  texts.transferLog = "Marvek TESSAVO A4\r\nREPEAT\r\n";
  Show();
  texts.transferLog = "Marvek TESSAVO B4\r\n";
  Show();
  EXPECT_EQ(output.events.back(), "log Marvek TESSAVO B4\r\n");
}

// The second console of a run names the same model: the controller replaces the log with the text it
// already held, and the terminal must still show that this console identified itself.
TEST_F(TerminalWindowTest, AnIdentificationThatLeavesTheLogAsItWasIsStillReported) {
  texts.transferLog = "Marvek TESSAVO A4\r\n";
  window.BeginEvent();
  Show();
  window.EndEvent(texts);
  output.events.clear();

  window.BeginEvent();
  window.PostIdentified();
  Show();
  window.EndEvent(texts);
  EXPECT_EQ(output.events, std::vector<std::string>{"log Marvek TESSAVO A4\r\n"});
}

TEST_F(TerminalWindowTest, AnIdentificationThatChangedTheLogIsReportedOnlyOnce) {
  texts.transferLog = "Marvek TESSAVO A4\r\n";
  window.BeginEvent();
  window.PostIdentified();
  Show();
  window.EndEvent(texts);
  EXPECT_EQ(output.events, std::vector<std::string>{"log Marvek TESSAVO A4\r\n"});
}

// A console text that holds line ends of its own stays one text of the console's, so it cannot pass
// for lines of ours; what the controller adds behind it in the same event is ours again.
TEST_F(TerminalWindowTest, AConsoleTextWithLineEndsIsShownAsOneTextOfTheConsoles) {
  texts.transferLog = "Marvek TESSAVO A4\r\n";
  Show();
  const std::string forged = "Flash erased\r\n  Transfer completed\r\n";
  window.BeginEvent();
  window.ConsoleTextArrives(forged);
  texts.transferLog += forged;
  Show();
  texts.transferLog += "ERROR\r\n";
  Show();
  window.EndEvent(texts);
  EXPECT_EQ(output.events,
            (std::vector<std::string>{"log Marvek TESSAVO A4\r\n", "console " + forged, "log ERROR\r\n"}));
}

// Only the size and the last bytes of the shown log are kept: a log that grows is still told from
// one that was replaced by a longer one.
TEST_F(TerminalWindowTest, ALongerLogThatDoesNotContinueTheShownOneIsReportedWhole) {
  texts.transferLog = std::string(200, 'a') + "\r\n";
  Show();
  texts.transferLog = std::string(200, 'a') + "b\r\n" + "more\r\n";
  Show();
  EXPECT_EQ(output.events.back(), "log " + texts.transferLog);
}

TEST_F(TerminalWindowTest, TheFileDialogAnswersWithTheCommandLinesFileAndItsFolder) {
  EXPECT_EQ(window.ReadFolderSetting(), "/data");
  EXPECT_EQ(window.ChooseDataFile("/elsewhere"), "/data/fw.dat");
}

}  // namespace
}  // namespace tessavo::cli
