// SPDX-License-Identifier: MIT
// tessavo-updater.exe itself, started as a user starts it: it searches, meets the simulated console,
// opens the file dialog, and ends when its window is closed.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/win32/window_probe.h"
#include "ui/win32/resource.h"

namespace tessavo::win32::test {
namespace {

constexpr const char* SETTINGS_KEY = "Software\\Marvek\\tessavo-updater\\Settings";

// tessavo-updater.exe as a user starts it.
class UpdaterProcess : public ProgramProcess {
 public:
  explicit UpdaterProcess(const std::string& arguments) : ProgramProcess(TESSAVO_UPDATER_EXE, arguments) {}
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

}  // namespace
}  // namespace tessavo::win32::test
