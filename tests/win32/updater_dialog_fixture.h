// SPDX-License-Identifier: MIT
#pragma once

// The main dialog running on a UI thread of its own in the test process, over the simulated console
// in the same process, with the updater's own resources and its settings under the test program's
// name in the registry. The test thread looks at and drives the window from the outside.

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sim/in_process_backend.h"
#include "sim/sim_options.h"
#include "transfer/language.h"
#include "transfer/window_port.h"
#include "ui/win32/win_app.h"

namespace tessavo::win32::test {

inline constexpr const char* MAIN_CAPTION = "Marvek TESSAVO Updater 1.1";

// An application name of this test process's own: tests run in parallel and share one registry.
std::string TestApplicationName();

class UpdaterDialogTest : public ::testing::Test {
 protected:
  UpdaterDialogTest();
  ~UpdaterDialogTest() override;

  // Starts the dialog over a console that behaves as told; the window is m_window.
  void StartDialog(sim::SimOptions options = {});
  // Closes the window as the close box does; the dialog's result.
  INT_PTR CloseDialog();
  // Picks `path` in the file dialog that the identification opens.
  void ChooseDataFile(const std::string& path);
  // The control that has the keyboard focus in the dialog's thread (nothing when none has it, or when
  // the dialog is not the active window; then it is brought to the front for the next look).
  HWND FocusedControl() const;
  // A key as the user types it: down, its character, up, to the control with the focus.
  void PressKey(WPARAM key) const;
  // Waits for the dialog to end by itself; its result, or nothing when it did not end.
  std::optional<INT_PTR> WaitForEnd();
  // The controller's texts as the dialog ended (what it showed last); nothing before it ended.
  const std::optional<DialogTexts>& TextsAtEnd() const { return m_textsAtEnd; }

  HWND Item(int id) const { return ::GetDlgItem(m_window, id); }
  std::string ItemText(int id) const;
  // The registry key the dialog's settings live under, relative to HKEY_CURRENT_USER.
  std::string SettingsKey() const { return m_app.SectionKey("Settings"); }
  std::string ApplicationKey() const;

  WinApp m_app{TestApplicationName()};
  // Where the dialog StartDialog starts records each console's update (nothing: it keeps no record).
  std::optional<std::string> m_recordFile;
  // The language StartDialog starts the dialog in.
  Language m_language = Language::English;
  std::unique_ptr<sim::InProcessConsole> m_console;
  HWND m_window = nullptr;

 private:
  std::thread m_ui;
  std::atomic<bool> m_ended{false};
  INT_PTR m_result = 0;
  std::optional<DialogTexts> m_textsAtEnd;  // written by the dialog's thread before m_ended
};

// A data file in the temporary folder, removed again by the destructor.
class TemporaryDataFile {
 public:
  explicit TemporaryDataFile(const std::string& text);
  ~TemporaryDataFile();
  TemporaryDataFile(const TemporaryDataFile&) = delete;
  TemporaryDataFile& operator=(const TemporaryDataFile&) = delete;

  const std::string& Path() const { return m_path; }
  std::string Folder() const { return m_path.substr(0, m_path.find_last_of('\\') + 1); }

 private:
  std::string m_reserved;  // the unique name the system gave, held while the file is there
  std::string m_path;
};

}  // namespace tessavo::win32::test
