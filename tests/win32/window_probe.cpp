// SPDX-License-Identifier: MIT
#include "tests/win32/window_probe.h"

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace tessavo::win32::test {
namespace {

// Every wait here is a poll: the dialog searches repeat EnumWindows inside WaitUntil, which sleeps
// this long between attempts, so a window that appears right after a look is found about 20 ms
// later.
constexpr std::chrono::milliseconds POLL{20};

std::string ClassName(HWND window) {
  char name[256] = {};
  const int length = ::GetClassNameA(window, name, sizeof(name));
  // GetClassNameA returns 0 on failure, which gives an empty name that CheckTopLevel rejects.
  return std::string(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Carries the criteria into the EnumWindows callback and the match back out. With `byOwner` set,
// `caption` and `processId` are ignored.
struct DialogSearch {
  std::string caption;
  DWORD processId = 0;
  HWND owner = nullptr;
  bool byOwner = false;
  HWND found = nullptr;
};

BOOL CALLBACK CheckTopLevel(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<DialogSearch*>(context);
  if (ClassName(window) != "#32770" || !::IsWindowVisible(window)) {
    return TRUE;
  }
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  // The process is compared first, so WM_GETTEXT, which blocks until the window answers, goes only
  // to dialogs of the wanted process.
  const bool matches = search.byOwner ? ::GetWindow(window, GW_OWNER) == search.owner
                                      : processId == search.processId && WindowText(window) == search.caption;
  if (!matches) {
    return TRUE;
  }
  search.found = window;
  // FALSE ends the enumeration, so the first match is kept.
  return FALSE;
}

HWND WaitFor(DialogSearch search, std::chrono::milliseconds timeout) {
  WaitUntil(
      [&search] {
        ::EnumWindows(&CheckTopLevel, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout);
  // Still nullptr after a timeout, so WaitUntil's own result is not needed.
  return search.found;
}

}  // namespace

std::vector<ChildWindow> Children(HWND parent) {
  std::vector<ChildWindow> children;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    ChildWindow info;
    info.window = child;
    info.id = ::GetDlgCtrlID(child);
    info.className = ClassName(child);
    info.text = WindowText(child);
    // The control's own style bit: IsWindowVisible would also be false whenever the parent is
    // hidden.
    info.visible = (::GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0;
    info.enabled = ::IsWindowEnabled(child) != FALSE;
    info.style = ::GetWindowLongA(child, GWL_STYLE);
    children.push_back(std::move(info));
  }
  return children;
}

std::string WindowText(HWND window) {
  const auto length = static_cast<std::size_t>(::SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXT counts the terminating null in its buffer size: a text of 5 characters needs 6
  // bytes.
  std::vector<char> text(length + 1, '\0');
  const auto copied = static_cast<std::size_t>(::SendMessageA(
      window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
  // The text may change between the two messages: a shorter one ends at `copied`, a longer one was
  // cut to the buffer.
  return std::string(text.data(), std::min(copied, length));
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::WaitUntil(done, timeout, POLL);
}

HWND WaitForDialog(const std::string& caption, DWORD processId, std::chrono::milliseconds timeout) {
  DialogSearch search;
  search.caption = caption;
  search.processId = processId;
  return WaitFor(search, timeout);
}

HWND WaitForOwnedDialog(HWND owner, std::chrono::milliseconds timeout) {
  DialogSearch search;
  search.owner = owner;
  search.byOwner = true;
  return WaitFor(search, timeout);
}

// The text is sent, so it is in place before the button press arrives. The press is posted, so the
// caller doesn't wait while the dialog handles it.
void ChooseInFileDialog(HWND fileDialog, const std::string& path) {
  // The file name box of the system's open-file dialog (cmb13), and its "Open" button.
  constexpr int FILE_NAME_BOX = 0x047C;
  ::SendMessageA(::GetDlgItem(fileDialog, FILE_NAME_BOX), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(path.c_str()));
  ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(fileDialog, IDOK)));
}

// "A\r\n\r\nB\r\n" gives "A", "" and "B": blank lines stay, but the final line end adds no empty
// line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

ProgramProcess::ProgramProcess(const std::string& exe, const std::string& arguments)
    : ProgramProcess(exe, arguments, std::string()) {}

ProgramProcess::ProgramProcess(const std::string& exe, const std::string& arguments,
                               const std::string& output) {
  char fullPath[MAX_PATH] = {};
  ::GetFullPathNameA(exe.c_str(), MAX_PATH, fullPath, nullptr);
  std::string commandLine = "\"" + std::string(fullPath) + "\"";
  if (!arguments.empty()) {
    commandLine += " " + arguments;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!output.empty()) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    file = ::CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return;
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = file;
    startup.hStdError = file;
  }
  m_started = ::CreateProcessA(fullPath, commandLine.data(), nullptr, nullptr, file != INVALID_HANDLE_VALUE,
                               0, nullptr, nullptr, &startup, &m_process) != FALSE;
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);  // the program has its own now
  }
}

ProgramProcess::~ProgramProcess() {
  if (!m_started) {
    return;
  }
  // Termination is asynchronous, hence the wait before the handles are closed.
  if (Running()) {
    ::TerminateProcess(m_process.hProcess, 99);
    ::WaitForSingleObject(m_process.hProcess, 10000);
  }
  ::CloseHandle(m_process.hThread);
  ::CloseHandle(m_process.hProcess);
}

bool ProgramProcess::Running() const {
  // A zero timeout only asks for the state, without waiting.
  return m_started && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ProgramProcess::WaitForExit(std::chrono::milliseconds timeout) const {
  if (!m_started ||
      ::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    // Also the answer for a program that never started.
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(m_process.hProcess, &code);
  return code;
}

}  // namespace tessavo::win32::test
