// SPDX-License-Identifier: MIT
// The one per-user setting, "Settings" / "Path", where the class library's manner keeps it: below
// HKEY_CURRENT_USER\Software\Marvek\<application name>.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "sim/in_process_backend.h"
#include "tests/win32/updater_dialog_fixture.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/win_app.h"

namespace tessavo::win32::test {
namespace {

// Checks the folder setting's round trip between dialog and registry, and how an application
// object behaves without a company key. The fixture deletes its application key before and after
// each test, so no stored value carries over. Its tests compare the dialog's answer with a direct
// registry read, which shows where the value really lies. The last two tests build their own
// application object and need no dialog.
class FolderSettingTest : public ::testing::Test {
 protected:
  FolderSettingTest() {
    m_app.SetRegistryKey("Marvek");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str());
  }
  ~FolderSettingTest() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str()); }

  std::string ApplicationKey() const { return "Software\\Marvek\\" + m_app.AppName(); }

  // The value as the registry holds it, read past the application object; nothing when absent.
  std::optional<std::string> RawValue() const {
    char value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    const std::string key = ApplicationKey() + "\\Settings";
    // A value of another type, or one too long for the buffer, fails here too and so also reads as
    // nothing.
    if (::RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "Path", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::string(value);
  }

  // Declared before the dialog, so it is constructed first and destroyed last.
  WinApp m_app{TestApplicationName()};
  CUpdaterDlg m_dialog{sim::MakeInProcessBackend({})};
};

TEST_F(FolderSettingTest, DefaultsToTheMarvekFolderAndWritesNothingByReading) {
  EXPECT_EQ(m_dialog.ReadFolderSetting(), "C:\\Marvek\\");
  EXPECT_EQ(RawValue(), std::nullopt);
}

TEST_F(FolderSettingTest, WrittenFolderIsReadBackFromTheApplicationsSettingsKey) {
  m_dialog.WriteFolderSetting("D:\\Updates\\Tessavo\\");
  EXPECT_EQ(RawValue(), "D:\\Updates\\Tessavo\\");
  EXPECT_EQ(m_dialog.ReadFolderSetting(), "D:\\Updates\\Tessavo\\");

  // The second write must replace the stored value, and the default folder is stored like any
  // other.
  m_dialog.WriteFolderSetting("C:\\Marvek\\");
  EXPECT_EQ(RawValue(), "C:\\Marvek\\");
}

TEST(ProfileSettingsTest, TheApplicationIsNamedAfterItsExecutable) {
  const WinApp app;
  EXPECT_EQ(app.AppName(), "tessavo_win32_tests");
  EXPECT_EQ(WinApp::Current(), &app);
}

TEST(ProfileSettingsTest, WithoutACompanyKeyNothingIsStored) {
  // SetRegistryKey is not called here, so the write fails and the read returns its fallback.
  const WinApp app{TestApplicationName()};
  EXPECT_FALSE(app.WriteProfileString("Settings", "Path", "D:\\"));
  EXPECT_EQ(app.GetProfileString("Settings", "Path", "fallback"), "fallback");
}

}  // namespace
}  // namespace tessavo::win32::test
