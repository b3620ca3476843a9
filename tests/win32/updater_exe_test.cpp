// SPDX-License-Identifier: MIT
// tessavo-updater.exe itself, started as a user starts it: it searches, meets the simulated console,
// opens the file dialog, and ends when its window is closed.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/file_text.h"
#include "tests/win32/window_probe.h"
#include "ui/win32/resource.h"

namespace tessavo::win32::test {
namespace {

constexpr const char* SETTINGS_KEY = "Software\\Marvek\\tessavo-updater\\Settings";

// tessavo-updater.exe as a user starts it.
class UpdaterProcess : public ProgramProcess {
 public:
  explicit UpdaterProcess(const std::string& arguments) : ProgramProcess(TESSAVO_UPDATER_EXE, arguments) {}
  UpdaterProcess(const std::string& arguments, const std::string& output)
      : ProgramProcess(TESSAVO_UPDATER_EXE, arguments, output) {}
};

TEST(UpdaterExeTest, SearchesMeetsTheConsoleAndEndsWhenClosed) {
  ::RegDeleteKeyA(HKEY_CURRENT_USER, SETTINGS_KEY);
  UpdaterProcess updater("--simulate");
  ASSERT_TRUE(updater.Started()) << "cannot start " << TESSAVO_UPDATER_EXE;

  const HWND window = WaitForDialog("Marvek TESSAVO Updater 1.1", updater.Id());
  ASSERT_NE(window, nullptr);
  const HWND connection = ::GetDlgItem(window, IDC_CONNECTION_TEXT);
  EXPECT_TRUE(WaitUntil([&] {
    return WindowText(connection) == "Please Hold Down Fixture Selection Key 8 and switch on Marvek Tessavo";
  }));

  // The simulated console is switched on; it identifies itself and the file dialog opens.
  const HWND fileDialog = WaitForOwnedDialog(window);
  ASSERT_NE(fileDialog, nullptr) << "connection line: " << WindowText(connection);
  EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_TRANSFER_LOG)), "Marvek TESSAVO A4\r\n");
  ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

  // Cancelled: the console is to be switched off, and no folder was remembered.
  EXPECT_TRUE(WaitUntil([&] { return WindowText(connection) == "Please Switch Off Tessavo"; }));
  HKEY settings = nullptr;
  EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &settings), ERROR_SUCCESS);

  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(updater.WaitForExit(GENEROUS), std::optional<DWORD>(0));
}

// Words that end the program before any window: it prints its answer where it was told to and ends
// on its own, which a window or a message box waiting for a click would not.
struct EndCase {
  const char* name;
  const char* arguments;
  DWORD exitCode;
  const char* printed;
};

class UpdaterExeEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(UpdaterExeEndTest, PrintsAndEndsWithoutAWindow) {
  const EndCase& c = GetParam();
  const std::string output = ::testing::TempDir() + "updater-" + c.name + ".txt";
  std::optional<DWORD> exitCode;
  {
    UpdaterProcess updater(c.arguments, output);
    ASSERT_TRUE(updater.Started()) << "cannot start " << TESSAVO_UPDATER_EXE;
    exitCode = updater.WaitForExit(GENEROUS);
  }
  EXPECT_EQ(exitCode, std::optional<DWORD>(c.exitCode));
  const std::string printed = test_support::FileText(output);
  EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  std::remove(output.c_str());
}

const EndCase END_CASES[] = {
    {"Version", "--version", 0, "tessavo-updater "},
    {"Help", "--help", 0, "--sim-repeat-at N"},
    {"HelpInGerman", "--help --language de", 0, "Aufruf: tessavo-updater [Optionen]"},
    // A typo in --simulate must not end up talking to the real consoles.
    {"MisspeltSimulate", "--simulte", 2, "unknown option '--simulte'"},
    {"ConsoleOptionRefused", "--simulate --sim-repeat-at x", 2, "--sim-repeat-at: expected a whole number"},
    {"SimulateAndBus", "--simulate --bus C:\\bus", 2, "exclude each other"},
    {"NoBusOnWindows", "--bus C:\\bus", 2, "--simulate"},
};

INSTANTIATE_TEST_SUITE_P(Words, UpdaterExeEndTest, ::testing::ValuesIn(END_CASES),
                         [](const ::testing::TestParamInfo<EndCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

}  // namespace
}  // namespace tessavo::win32::test
