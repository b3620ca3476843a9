// SPDX-License-Identifier: MIT
#include "tests/win32/updater_dialog_fixture.h"

#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/win32/window_probe.h"
#include "transfer/shared_flags.h"
#include "ui/win32/resource.h"
#include "ui/win32/updater_dlg.h"

namespace tessavo::win32::test {

std::string TestApplicationName() {
  return "tessavo_win32_tests-" + std::to_string(::GetCurrentProcessId());
}

UpdaterDialogTest::UpdaterDialogTest() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  ::InitCommonControlsEx(&controls);
  m_app.SetRegistryKey("Marvek");
  ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str());
  ResetSharedFlags();
}

UpdaterDialogTest::~UpdaterDialogTest() {
  CloseDialog();
  ::RegDeleteTreeA(HKEY_CURRENT_USER, ApplicationKey().c_str());
}

std::string UpdaterDialogTest::ApplicationKey() const {
  return "Software\\Marvek\\" + m_app.AppName();
}

void UpdaterDialogTest::StartDialog(sim::SimOptions options) {
  m_console = std::make_unique<sim::InProcessConsole>(std::move(options));
  m_ended = false;
  m_ui = std::thread([this, backend = m_console->MakeBackend()]() mutable {
    CUpdaterDlg dialog(std::move(backend), nullptr, m_recordFile, m_language);
    m_result = dialog.DoModal();
    m_textsAtEnd = dialog.Controller().Texts();
    m_ended = true;
  });
  m_window = WaitForDialog(MAIN_CAPTION, ::GetCurrentProcessId());
  ASSERT_NE(m_window, nullptr) << "the main dialog did not appear";
}

INT_PTR UpdaterDialogTest::CloseDialog() {
  if (!m_ui.joinable()) {
    return m_result;
  }
  // A file dialog or the about box still open (a test that failed half-way) runs a loop of its own, in
  // which the main window's end waits: it is cancelled too, so a failed test fails instead of hanging.
  // The question that closing asks during a transfer is answered "Stop"; the window then stays with
  // the outcome, and is closed once more.
  const HWND window = m_window;
  const bool ended = WaitUntil([this, window, closed = false]() mutable {
    if (m_ended) {
      return true;
    }
    if (const HWND owned = WaitForOwnedDialog(window, std::chrono::milliseconds(0)); owned != nullptr) {
      const HWND stop = ::GetDlgItem(owned, IDC_STOP);
      const int answer = stop != nullptr ? IDC_STOP : IDCANCEL;
      ::PostMessageA(owned, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(stop));
      closed = false;
    } else if (!closed && window != nullptr) {
      closed = ::PostMessageA(window, WM_CLOSE, 0, 0) != FALSE;
    }
    return false;
  });
  if (!ended) {
    ADD_FAILURE() << "the dialog did not end when closed";
    std::abort();  // its thread still uses this fixture: nothing sound is left to do
  }
  m_ui.join();
  m_window = nullptr;
  return m_result;
}

void UpdaterDialogTest::ChooseDataFile(const std::string& path) {
  const HWND fileDialog = WaitForOwnedDialog(m_window);
  ASSERT_NE(fileDialog, nullptr) << "no file dialog after the identification";
  ChooseInFileDialog(fileDialog, path);
}

HWND UpdaterDialogTest::FocusedControl() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(m_window, nullptr), &info)) {
    return nullptr;
  }
  // Tests run side by side on one display: each new window of another test takes the foreground, and
  // the window that loses it loses its focus too. The user would click it; the test brings it back to
  // the front (unless a file dialog or the about box of its own is in front of it) and looks again.
  if (info.hwndActive != m_window) {
    if (::IsWindowEnabled(m_window)) {
      ::SetForegroundWindow(m_window);
    }
    return nullptr;
  }
  return info.hwndFocus;
}

void UpdaterDialogTest::PressKey(WPARAM key) const {
  const HWND target = FocusedControl() != nullptr ? FocusedControl() : m_window;
  ::PostMessageA(target, WM_KEYDOWN, key, 1);
  ::PostMessageA(target, WM_CHAR, key, 1);
  ::PostMessageA(target, WM_KEYUP, key, 1 | (1U << 30) | (1U << 31));
}

std::optional<INT_PTR> UpdaterDialogTest::WaitForEnd() {
  const HWND window = m_window;
  if (!WaitUntil([window] { return !::IsWindow(window); })) {
    return std::nullopt;
  }
  m_ui.join();
  m_window = nullptr;
  return m_result;
}

std::string UpdaterDialogTest::ItemText(int id) const {
  return WindowText(Item(id));
}

TemporaryDataFile::TemporaryDataFile(const std::string& text) {
  char folder[MAX_PATH] = {};
  char path[MAX_PATH] = {};
  ::GetTempPathA(sizeof(folder), folder);
  // The name the system made unique stays taken until the data file goes: tests in other processes
  // that start in the same tick would otherwise be given the same name, and write the same file.
  ::GetTempFileNameA(folder, "tsv", 0, path);
  m_reserved = path;
  m_path = m_reserved + ".dat";
  std::ofstream(m_path, std::ios::binary) << text;
}

TemporaryDataFile::~TemporaryDataFile() {
  ::DeleteFileA(m_path.c_str());
  ::DeleteFileA(m_reserved.c_str());
}

}  // namespace tessavo::win32::test
