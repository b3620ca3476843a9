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
  void FileChecked(const std::string& /*path*/, const CheckResult& /*result*/) override {}
  void Progress(const TransferProgress& /*progress*/) override {}
  void ConsoleDone(const ConsoleSummary& /*summary*/) override {}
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

TEST_F(TerminalWindowTest, TheFileDialogAnswersWithTheCommandLinesFileAndItsFolder) {
  EXPECT_EQ(window.ReadFolderSetting(), "/data");
  EXPECT_EQ(window.ChooseDataFile("/elsewhere"), "/data/fw.dat");
}

}  // namespace
}  // namespace tessavo::cli
