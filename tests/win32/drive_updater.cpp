// SPDX-License-Identifier: MIT
// drive_updater.exe: does a whole update with tessavo-updater.exe as a user would, from outside its
// window. It starts the updater, tells what the window says as it changes (one line each, for a
// script that switches the console on once the window asks for it), chooses the data file in the
// file dialog that the console's identification opens, waits for the transfer to end, prints the
// transfer log, and closes the window.
//
//   drive_updater [--stop-halfway] UPDATER_EXE DATA_FILE [UPDATER ARGUMENTS...]
//
// Lines on standard output: "connection: TEXT", "transfer: TEXT", "file dialog: ...", "log: LINE",
// "window ended: CODE", and last "outcome: completed|aborted|no transfer". Exit
// code 0 only when the transfer completed and the window ended with 0 when closed.
//
// With --stop-halfway the window is closed in the middle of the transfer, as a user who changes
// their mind does: the question it asks is answered "Continue" (with Escape) and the transfer must
// go on; closed again, the question is answered "Stop" and the window must show "Transfer aborted";
// closed once more it asks nothing and must end with 0, "Transfer completed" never shown
// ("question: ..." lines, and last "outcome: stopped"). Exit code 0 only then.
//
// Every wait is bounded, and generous: under emulation (a guest without hardware acceleration) wine
// takes tens of seconds to start a program and seconds to open a dialog.

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/win32/window_probe.h"
#include "transfer/update_controller.h"
#include "ui/win32/resource.h"

namespace tessavo::win32::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* MAIN_CAPTION = "Marvek TESSAVO Updater 1.1";
// The file name box of the system's open-file dialog (cmb13).
constexpr int FILE_NAME_BOX = 0x047C;

constexpr std::chrono::milliseconds WINDOW_APPEARS{180s};
// From the window's request to switch the console on to the file dialog: the script starts the
// console, the kernel and wine's HID bus announce it (seconds), the console identifies itself.
constexpr std::chrono::milliseconds FILE_DIALOG_APPEARS{180s};
constexpr std::chrono::milliseconds DIALOG_ANSWERS{60s};
constexpr std::chrono::milliseconds FILE_TAKEN{30s};
constexpr int OPEN_ATTEMPTS = 3;
constexpr std::chrono::milliseconds TRANSFER_ENDS{600s};
constexpr std::chrono::milliseconds WINDOW_ENDS{60s};

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Whether `window`'s thread takes messages: a dialog still setting itself up answers only once it
// waits in its loop.
bool Answers(HWND window, std::chrono::milliseconds timeout) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                               &result) != 0;
}

// The window's program; one still running when the driver ends is ended by force, and says so.
class Updater : public ProgramProcess {
 public:
  using ProgramProcess::ProgramProcess;
  ~Updater() {
    if (Running()) {
      Say("window ended: still running, ended by force");
    }
  }
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
};

// The window's two status texts, told each time they change.
class Watch {
 public:
  explicit Watch(HWND window) : m_window(window) {}

  void Look() {
    Tell("connection", IDC_CONNECTION_TEXT, m_connection);
    Tell("transfer", IDC_TRANSFER_TEXT, m_transfer);
    m_completedSeen = m_completedSeen || m_transfer == TEXT_COMPLETED;
  }
  bool CompletedSeen() const { return m_completedSeen; }
  int Progress() const {
    return static_cast<int>(::SendMessageA(::GetDlgItem(m_window, IDC_PROGRESS), PBM_GETPOS, 0, 0));
  }
  const std::string& Connection() const { return m_connection; }
  const std::string& Transfer() const { return m_transfer; }
  std::string Log() const { return WindowText(::GetDlgItem(m_window, IDC_TRANSFER_LOG)); }

 private:
  void Tell(const char* what, int id, std::string& shown) {
    if (!::IsWindow(m_window)) {
      return;
    }
    const std::string now = WindowText(::GetDlgItem(m_window, id));
    if (now != shown) {
      shown = now;
      Say(std::string(what) + ": " + now);
    }
  }

  HWND m_window;
  std::string m_connection;
  std::string m_transfer;
  bool m_completedSeen = false;
};

// Waits for `done`, telling the window's changes meanwhile; false also once the updater has ended.
bool WaitWatching(Watch& watch, const Updater& updater, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout) {
  return WaitUntil(
             [&] {
               watch.Look();
               return done() || !updater.Running();
             },
             timeout) &&
         updater.Running();
}

// A message box that the file dialog put up (a path it did not accept): its text, and it is
// dismissed.
std::optional<std::string> DismissMessageBox(HWND fileDialog) {
  const HWND box = WaitForOwnedDialog(fileDialog, 0ms);
  if (box == nullptr) {
    return std::nullopt;
  }
  std::string text;
  for (const ChildWindow& child : Children(box)) {
    if (child.className == "Static" && !child.text.empty()) {
      text += (text.empty() ? "" : " ") + child.text;
    }
  }
  ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return text;
}

// Chooses `path` in the file dialog: once the dialog answers and its file name box holds the path,
// "Open" is pressed; a dialog still open after that (the press came while it was busy, or it did not
// accept the path) is told and tried again, a few times.
bool ChooseFile(Watch& watch, const Updater& updater, HWND fileDialog, const std::string& path) {
  const HWND nameBox = ::GetDlgItem(fileDialog, FILE_NAME_BOX);
  if (nameBox == nullptr) {
    Say("file dialog: it has no file name box");
    return false;
  }
  for (int attempt = 1; attempt <= OPEN_ATTEMPTS; ++attempt) {
    const bool ready = WaitWatching(
        watch, updater,
        [&] {
          if (!::IsWindow(fileDialog)) {
            return true;
          }
          if (!Answers(fileDialog, 1s) || !::IsWindowVisible(nameBox) || !::IsWindowEnabled(nameBox)) {
            return false;
          }
          DWORD_PTR result = 0;
          ::SendMessageTimeoutA(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL,
                                1000, &result);
          return WindowText(nameBox) == path;
        },
        DIALOG_ANSWERS);
    if (!::IsWindow(fileDialog)) {
      Say("file dialog: closed");
      return true;
    }
    if (!ready) {
      Say("file dialog: no file name box that holds the path (it holds \"" + WindowText(nameBox) + "\")");
      return false;
    }
    Say("file dialog: open " + path);
    ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(fileDialog, IDOK)));
    if (WaitWatching(
            watch, updater, [&] { return !::IsWindow(fileDialog); }, FILE_TAKEN)) {
      Say("file dialog: closed");
      return true;
    }
    if (!updater.Running()) {
      return false;
    }
    const std::optional<std::string> refusal = DismissMessageBox(fileDialog);
    Say("file dialog: still open after \"Open\"" + (refusal ? ", it says: " + *refusal : std::string()) +
        "; the file name box holds \"" + WindowText(nameBox) + "\"");
  }
  return false;
}

// Closes the window as its close box does; whether it ended with 0.
bool CloseWindow(HWND window, const Updater& updater) {
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> code = updater.WaitForExit(WINDOW_ENDS);
  if (!code) {
    return false;
  }
  Say("window ended: " + std::to_string(*code));
  return *code == 0;
}

// The transfer log only. The error list is left alone: asked for its lines from this process, the
// window's process crashed under wine (its list box lacks LBS_HASSTRINGS, which is presumably what
// decides whether the text is carried across processes).
void TellLog(const Watch& watch) {
  for (const std::string& line : LinesOf(watch.Log())) {
    Say("log: " + line);
  }
}

// Closes the window and answers the question that it asks, with Escape ("Continue") or "Stop".
bool CloseAndAnswer(Watch& watch, const Updater& updater, HWND window, bool stop) {
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  HWND question = nullptr;
  if (!WaitWatching(
          watch, updater,
          [&] {
            question = WaitForOwnedDialog(window, 0ms);
            return question != nullptr;
          },
          DIALOG_ANSWERS)) {
    Say("question: none asked");
    return false;
  }
  Say("question: " + WindowText(::GetDlgItem(question, IDC_QUESTION_TEXT)) + " [" +
      WindowText(::GetDlgItem(question, IDC_STOP)) + "] [" + WindowText(::GetDlgItem(question, IDCANCEL)) +
      "]");
  if (stop) {
    Say("question: answered Stop");
    ::PostMessageA(question, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(question, IDC_STOP)));
    return true;
  }
  Say("question: answered Continue (Escape)");
  ::PostMessageA(question, WM_KEYDOWN, VK_ESCAPE, 1);
  return WaitWatching(
      watch, updater, [&] { return !::IsWindow(question); }, DIALOG_ANSWERS);
}

// The transfer under way is left half-way: "Continue" first, then "Stop".
int StopHalfway(Watch& watch, const Updater& updater, HWND window) {
  if (!WaitWatching(
          watch, updater, [&] { return watch.Transfer() == TEXT_IN_PROGRESS && watch.Progress() >= 1; },
          TRANSFER_ENDS)) {
    Say("outcome: no transfer (it did not get under way)");
    return 1;
  }
  if (!CloseAndAnswer(watch, updater, window, false)) {
    Say("outcome: no stop (the question did not go)");
    return 1;
  }
  const int atContinue = watch.Progress();
  if (!WaitWatching(
          watch, updater, [&] { return watch.Progress() > atContinue; }, TRANSFER_ENDS) ||
      watch.Transfer() != TEXT_IN_PROGRESS) {
    Say("outcome: no stop (the transfer did not go on after Continue: " + watch.Transfer() + ")");
    return 1;
  }
  if (!CloseAndAnswer(watch, updater, window, true)) {
    Say("outcome: no stop");
    return 1;
  }
  // The window stays with the outcome; closed again, it asks nothing and goes.
  if (!WaitWatching(
          watch, updater, [&] { return watch.Transfer() == TEXT_ABORTED; }, DIALOG_ANSWERS)) {
    Say("outcome: no stop (the window did not show the abort: " + watch.Transfer() + ")");
    return 1;
  }
  Say("transfer: " + watch.Transfer());
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  const std::optional<DWORD> code = updater.WaitForExit(WINDOW_ENDS);
  watch.Look();
  if (!code) {
    Say("outcome: no stop (the window did not end)");
    return 1;
  }
  Say("window ended: " + std::to_string(*code));
  if (watch.CompletedSeen()) {
    Say("outcome: completed (after Stop)");
    return 1;
  }
  Say("outcome: stopped");
  return *code == 0 ? 0 : 1;
}

int Drive(const std::string& exe, const std::string& path, const std::string& arguments, bool stopHalfway) {
  const Updater updater(exe, arguments);
  if (!updater.Started()) {
    Say("outcome: no transfer (cannot start " + exe + ")");
    return 1;
  }
  const HWND window = WaitForDialog(MAIN_CAPTION, updater.Id(), WINDOW_APPEARS);
  if (window == nullptr) {
    Say("outcome: no transfer (no window appeared)");
    return 1;
  }
  Watch watch(window);
  // The window asks for the console ("connection: Please Hold Down ..."), the console identifies
  // itself, and the file dialog opens over the window.
  HWND fileDialog = nullptr;
  if (!WaitWatching(
          watch, updater,
          [&] {
            fileDialog = WaitForOwnedDialog(window, 0ms);
            return fileDialog != nullptr;
          },
          WINDOW_APPEARS + FILE_DIALOG_APPEARS)) {
    TellLog(watch);
    Say("outcome: no transfer (no file dialog appeared)");
    return 1;
  }
  Say("file dialog: appeared");
  if (!ChooseFile(watch, updater, fileDialog, path)) {
    TellLog(watch);
    // Given up as a user would: the dialog cancelled, then the window closed.
    DismissMessageBox(fileDialog);
    ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    WaitUntil([&] { return !::IsWindow(fileDialog) || !updater.Running(); }, DIALOG_ANSWERS);
    if (updater.Running()) {
      CloseWindow(window, updater);
    }
    Say("outcome: no transfer (the file dialog did not take the file)");
    return 1;
  }
  if (stopHalfway) {
    return StopHalfway(watch, updater, window);
  }
  // The transfer ends completed or aborted; a file refused before anything went out ends aborted too.
  const bool ended = WaitWatching(
      watch, updater, [&] { return watch.Transfer() == TEXT_COMPLETED || watch.Transfer() == TEXT_ABORTED; },
      TRANSFER_ENDS);
  const bool completed = ended && watch.Transfer() == TEXT_COMPLETED;
  TellLog(watch);
  const bool closed = updater.Running() && CloseWindow(window, updater);
  Say(std::string("outcome: ") + (completed ? "completed" : ended ? "aborted" : "no transfer"));
  return completed && closed ? 0 : 1;
}

}  // namespace
}  // namespace tessavo::win32::test

int main(int argc, char** argv) {
  const bool stopHalfway = argc > 1 && std::string_view(argv[1]) == "--stop-halfway";
  const int first = stopHalfway ? 2 : 1;
  if (argc < first + 2) {
    std::fputs("usage: drive_updater [--stop-halfway] UPDATER_EXE DATA_FILE [UPDATER ARGUMENTS...]\n",
               stderr);
    return 2;
  }
  std::string arguments;
  for (int i = first + 2; i < argc; ++i) {
    arguments += (arguments.empty() ? "" : " ") + std::string(argv[i]);
  }
  // The file as the dialog shows paths: a full one, with its drive.
  char path[MAX_PATH * 4] = {};
  if (::GetFullPathNameA(argv[first + 1], sizeof(path), path, nullptr) == 0) {
    std::fprintf(stderr, "drive_updater: no full path for %s\n", argv[first + 1]);
    return 2;
  }
  return tessavo::win32::test::Drive(argv[first], path, arguments, stopHalfway);
}
