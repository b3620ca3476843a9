// SPDX-License-Identifier: MIT
#pragma once

// Looking at windows from the outside, as a user (or a screen reader) would: the dialogs on the
// screen, their controls in tab order, and their texts. Works on windows of another thread or
// another process.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/wait_bound.h"

namespace tessavo::win32::test {

using test_support::GENEROUS;

struct ChildWindow {
  HWND window = nullptr;
  int id = 0;
  std::string className;
  std::string text;
  bool visible = false;
  bool enabled = false;
  LONG style = 0;
};

// The direct children of `parent`, first to last: a dialog's controls in tab order.
std::vector<ChildWindow> Children(HWND parent);
// The text of any window, also of another process's edit control (WM_GETTEXT, not the cached caption).
std::string WindowText(HWND window);

// Polls `done` until it holds or `timeout` passes; its last result.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = GENEROUS);

// A visible dialog window (class #32770) of process `processId` with this caption; nullptr when none
// appears in time. Other tests may show the same dialog at the same time, in processes of their own.
HWND WaitForDialog(const std::string& caption, DWORD processId, std::chrono::milliseconds timeout = GENEROUS);
// A visible dialog owned by `owner` (a file dialog or the about box, whatever the system's language
// calls it).
HWND WaitForOwnedDialog(HWND owner, std::chrono::milliseconds timeout = GENEROUS);

// Types `path` into an open-file dialog and presses its "Open" button.
void ChooseInFileDialog(HWND fileDialog, const std::string& path);

// The lines of a control's text, without their CR.
std::vector<std::string> LinesOf(const std::string& text);

// A program started as a user starts it (by its full path, with `arguments`); ended by force if it
// still runs when this goes.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& exe, const std::string& arguments);
  // The same with its stdout and stderr going to the file `output` (which it creates), as when a
  // user redirects them at a command prompt.
  ProgramProcess(const std::string& exe, const std::string& arguments, const std::string& output);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool Started() const { return m_started; }
  DWORD Id() const { return m_process.dwProcessId; }
  bool Running() const;
  // The exit code, or nothing if it is still running after `timeout`.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout) const;

 private:
  PROCESS_INFORMATION m_process{};
  bool m_started = false;
};

}  // namespace tessavo::win32::test
