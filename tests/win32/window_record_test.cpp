// SPDX-License-Identifier: MIT
// The window's record of each console's update: the same line as the terminal's --record, in the
// user's local application data folder unless the setting "Settings" / "UpdateRecord" is false.

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_text.h"
#include "tests/support/srecord_generator.h"
#include "tests/win32/updater_dialog_fixture.h"
#include "tests/win32/window_probe.h"
#include "transfer/sha256.h"
#include "ui/win32/resource.h"
#include "ui/win32/window_record_file.h"

namespace tessavo::win32::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string Sha256Hex(const std::string& text) {
  Sha256 hash;
  hash.Add({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return Sha256::Hex(hash.Finish());
}

// A record file in a folder that is not there yet: the window makes it.
class WindowRecordTest : public UpdaterDialogTest {
 protected:
  WindowRecordTest() {
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    ::GetTempPathA(sizeof(folder), folder);
    ::GetTempFileNameA(folder, "tsr", 0, path);
    ::DeleteFileA(path);
    m_folder = path;
    m_recordFile = m_folder + "\\Tessavo\\updates.jsonl";
  }
  ~WindowRecordTest() override {
    CloseDialog();
    ::DeleteFileA(m_recordFile->c_str());
    ::DeleteFileA(DataFilePath().c_str());
    ::RemoveDirectoryA((m_folder + "\\Tessavo").c_str());
    ::RemoveDirectoryA(m_folder.c_str());
  }

  // A data file in the test's own folder, so that a file dialog opened there lists it alone.
  std::string DataFilePath() const { return m_folder + "\\fw.dat"; }

  std::string m_folder;
};

TEST_F(WindowRecordTest, EachUpdateLeavesOneLineNamingTheConsoleAndTheFile) {
  const std::string fileText = test_support::SRecordFileText({.dataRecords = 100});
  const TemporaryDataFile file(fileText);
  ASSERT_NO_FATAL_FAILURE(StartDialog(
      {.serialNumber = "TSV-9", .port = "3-1.2", .modelText = "Marvek TESSAVO C4", .appearDelay = 300ms}));
  ASSERT_NO_FATAL_FAILURE(ChooseDataFile(file.Path()));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer completed"; }))
      << ItemText(IDC_TRANSFER_LOG);
  ASSERT_TRUE(WaitUntil([&] { return !test_support::FileText(*m_recordFile).empty(); }));

  const std::string record = test_support::FileText(*m_recordFile);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  EXPECT_THAT(record, HasSubstr(R"({"time":")"));
  EXPECT_THAT(record, HasSubstr(R"("model":"Marvek TESSAVO C4","port":"3-1.2","serial":"TSV-9",)"
                                R"("node":"sim:console",)"));
  // The computer's name, as the system gives it to every program.
  wchar_t machine[256] = {};
  DWORD machineLength = 256;
  ASSERT_TRUE(::GetComputerNameExW(ComputerNameDnsHostname, machine, &machineLength));
  std::string machineText;
  for (DWORD index = 0; index < machineLength; ++index) {
    machineText += static_cast<char>(machine[index]);  // host names are ASCII
  }
  EXPECT_THAT(record, HasSubstr(R"(","machine":")" + machineText + R"(","model")"));
  std::string escapedPath;
  for (const char c : file.Path()) {
    escapedPath += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  EXPECT_THAT(record,
              HasSubstr(R"("file":")" + escapedPath + R"(","file_size":)" + std::to_string(fileText.size()) +
                        R"(,"file_sha256":")" + Sha256Hex(fileText) + R"(")"));
  EXPECT_THAT(record, HasSubstr(R"("outcome":"completed","reason":null)"));
  EXPECT_THAT(record, HasSubstr(R"("program":"tessavo-updater","updater_version":"1.1.0")"));
}

// A console whose last line in the record did not complete: the log says so before the file dialog
// opens, and the dialog opens on that file while it still holds what the record names; Open alone
// then sends it.
TEST_F(WindowRecordTest, AConsoleThatNeedsTheUpdateAgainIsToldAndOfferedItsFile) {
  const std::string fileText = test_support::SRecordFileText({.dataRecords = 100});
  ::CreateDirectoryA(m_folder.c_str(), nullptr);
  ::CreateDirectoryA((m_folder + "\\Tessavo").c_str(), nullptr);
  const std::string path = DataFilePath();
  std::ofstream(path, std::ios::binary) << fileText;
  std::string escapedPath;
  for (const char c : path) {
    escapedPath += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  std::ofstream(*m_recordFile, std::ios::binary)
      << R"({"time":"2026-12-18T20:01:00.000Z","serial":"TSV-9","file":")" << escapedPath
      << R"(","file_sha256":")" << Sha256Hex(fileText)
      << R"(","outcome":"console_gone","reports_sent":4,"reports_total":9})"
      << "\n";

  ASSERT_NO_FATAL_FAILURE(StartDialog({.serialNumber = "TSV-9", .appearDelay = 300ms}));
  const HWND fileDialog = WaitForOwnedDialog(m_window);
  ASSERT_NE(fileDialog, nullptr) << "no file dialog after the identification";
  const std::vector<std::string> log = LinesOf(ItemText(IDC_TRANSFER_LOG));
  ASSERT_GE(log.size(), 2U) << ItemText(IDC_TRANSFER_LOG);
  EXPECT_EQ(log[1], "Console TSV-9 needs the update again: its last update, with " + path +
                        ", at 2026-12-18T20:01:00.000Z did not complete (console_gone, 4 of 9 reports sent)");
  constexpr int FILE_NAME_BOX = 0x047C;
  const std::string name = "fw.dat";
  EXPECT_TRUE(WaitUntil([&] { return WindowText(::GetDlgItem(fileDialog, FILE_NAME_BOX)) == name; }))
      << WindowText(::GetDlgItem(fileDialog, FILE_NAME_BOX));
  ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(fileDialog, IDOK)));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(IDC_TRANSFER_TEXT) == "Transfer completed"; }))
      << ItemText(IDC_TRANSFER_LOG);
  ASSERT_TRUE(WaitUntil([&] { return LinesOf(test_support::FileText(*m_recordFile)).size() == 2; }));
  EXPECT_THAT(LinesOf(test_support::FileText(*m_recordFile))[1],
              HasSubstr(R"("file":")" + escapedPath + R"(","file_size":)" + std::to_string(fileText.size())));
}

class WindowRecordFileTest : public ::testing::Test {
 protected:
  WindowRecordFileTest() {
    m_app.SetRegistryKey("Marvek");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str());
  }
  ~WindowRecordFileTest() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str()); }
  std::string ApplicationKey() const { return "Software\\Marvek\\" + m_app.AppName(); }

  WinApp m_app{TestApplicationName()};
};

TEST_F(WindowRecordFileTest, IsInTheLocalApplicationDataFolderUnlessTheSettingIsFalse) {
  wchar_t local[MAX_PATH] = {};
  ASSERT_TRUE(
      SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local)));
  const std::optional<std::string> file = WindowRecordFile();
  ASSERT_TRUE(file);
  EXPECT_THAT(*file, ::testing::EndsWith("\\Tessavo\\updates.jsonl"));
  EXPECT_EQ(file->size(), std::wcslen(local) + std::string("\\Tessavo\\updates.jsonl").size()) << *file;

  for (const char* off : {"false", "0", "False"}) {
    ASSERT_TRUE(m_app.WriteProfileString("Settings", "UpdateRecord", off));
    EXPECT_EQ(WindowRecordFile(), std::nullopt) << off;
  }
  ASSERT_TRUE(m_app.WriteProfileString("Settings", "UpdateRecord", "true"));
  EXPECT_EQ(WindowRecordFile(), file);
}

}  // namespace
}  // namespace tessavo::win32::test
