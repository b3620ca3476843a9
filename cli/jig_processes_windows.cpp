// SPDX-License-Identifier: MIT
// The jig's processes on Windows: started with CreateProcessW, their stdout read through anonymous
// pipes. Such pipes cannot be waited on, so the jig looks at each pipe in turn, waiting in between
// (for a process's end or the wake-up) no longer than a short period.

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/jig_processes.h"
#include "cli/windows_command_line.h"
#include "os/win32/system_error_text.h"
#include "os/win32/wide_text.h"

namespace tessavo::cli {
namespace {

// How long a Wait waits before it looks at the pipes again: what a progress line may lag.
constexpr DWORD LOOK_PERIOD_MS = 50;
// A process whose output has ended is about to exit; its exit code is waited for this long.
constexpr DWORD EXIT_BOUND_MS = 5000;
// The exit code of a process that did not end after the interrupt and was ended here: that of an
// interrupted updater.
constexpr UINT KILLED_EXIT_CODE = static_cast<UINT>(ExitCode::Interrupted);

// A handle the child inherits, for the time of one CreateProcessW.
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

void CloseIfOpen(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
}

class WindowsProcesses final : public JigProcesses {
 public:
  WindowsProcesses() : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~WindowsProcesses() override {
    for (const Process& process : m_processes) {
      CloseHandle(process.output);
      CloseHandle(process.process);
    }
    CloseIfOpen(m_wake);
  }
  WindowsProcesses(const WindowsProcesses&) = delete;
  WindowsProcesses& operator=(const WindowsProcesses&) = delete;

  std::optional<unsigned> Start(const std::string& program, const std::vector<std::string>& arguments,
                                std::string& error) override {
    // The pipe's ends are not inheritable; only the child's end is made so, by a copy that exists
    // for this one CreateProcessW (the jig starts its processes on one thread), so that no other
    // child holds it open and the pipe ends when this child does.
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
      error = SystemErrorText(GetLastError());
      return std::nullopt;
    }
    const HANDLE childOutput = Inheritable(writeEnd);
    CloseHandle(writeEnd);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The child reads nothing: its input is the null device, not the technician's keyboard.
    const HANDLE childInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          OPEN_EXISTING, 0, nullptr);
    const HANDLE childErrors = Inheritable(GetStdHandle(STD_ERROR_HANDLE));

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childErrors;
    std::wstring line = WideFromUtf8(WindowsCommandLine(program, arguments));
    PROCESS_INFORMATION started{};
    // The child shares this console, so that a Ctrl-C there reaches every console's updater. The
    // system finds the program from the line's first word as it finds a typed command (".exe" added,
    // this program's folder first), so a bare argv[0] serves as well as the full path.
    const BOOL ok = childOutput != nullptr && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                                             nullptr, nullptr, &startup, &started);
    const DWORD startError = GetLastError();
    CloseIfOpen(childOutput);
    CloseIfOpen(childInput);
    CloseIfOpen(childErrors);
    if (!ok) {
      CloseHandle(readEnd);
      error = SystemErrorText(startError);
      return std::nullopt;
    }
    CloseHandle(started.hThread);
    m_processes.push_back({++m_lastId, started.hProcess, readEnd});
    return m_lastId;
  }

  std::vector<JigProcessEvent> Wait(std::chrono::milliseconds timeout) override {
    std::vector<JigProcessEvent> events = Look();
    if (!events.empty()) {
      return events;
    }
    std::vector<HANDLE> handles = {m_wake};
    for (const Process& process : m_processes) {
      if (handles.size() == MAXIMUM_WAIT_OBJECTS) {
        break;  // the others are looked at after the period
      }
      handles.push_back(process.process);
    }
    const auto period = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, LOOK_PERIOD_MS));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, period);
    return Look();
  }

  void Wake() override { SetEvent(m_wake); }

  // The processes share this console: the Ctrl-C (or the closing of the window) that interrupted
  // the jig reached each of them too, and each ends its transfer as a single updater does.
  void AskToEnd() override {}

  void Kill() override {
    for (const Process& process : m_processes) {
      TerminateProcess(process.process, KILLED_EXIT_CODE);
    }
  }

 private:
  struct Process {
    unsigned id = 0;
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // the read end of its stdout
  };

  // What every pipe holds now, and the processes whose output has ended.
  std::vector<JigProcessEvent> Look() {
    std::vector<JigProcessEvent> events;
    for (std::size_t index = m_processes.size(); index-- > 0;) {
      Process& process = m_processes[index];
      std::string output;
      bool ended = false;
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(process.output, nullptr, 0, nullptr, &available, nullptr)) {
          ended = true;  // the child and every copy of its end are gone
          break;
        }
        if (available == 0) {
          break;
        }
        std::array<char, 4096> buffer{};
        DWORD count = 0;
        if (!ReadFile(process.output, buffer.data(), std::min<DWORD>(available, buffer.size()), &count,
                      nullptr)) {
          ended = true;
          break;
        }
        output.append(buffer.data(), count);
      }
      if (!output.empty() || ended) {
        events.push_back({process.id, std::move(output), false, 0});
      }
      if (ended) {
        events.back().ended = true;
        events.back().exitCode = ExitCodeOf(process.process);
        CloseHandle(process.output);
        CloseHandle(process.process);
        m_processes.erase(m_processes.begin() + static_cast<std::ptrdiff_t>(index));
      }
    }
    // In the order the processes were started, as the POSIX poll gives them.
    std::reverse(events.begin(), events.end());
    return events;
  }

  static int ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    if (WaitForSingleObject(process, EXIT_BOUND_MS) != WAIT_OBJECT_0) {
      TerminateProcess(process, KILLED_EXIT_CODE);
      WaitForSingleObject(process, EXIT_BOUND_MS);
    }
    if (!GetExitCodeProcess(process, &code) || code == STILL_ACTIVE) {
      return static_cast<int>(KILLED_EXIT_CODE);
    }
    return static_cast<int>(code);
  }

  HANDLE m_wake;
  std::vector<Process> m_processes;
  unsigned m_lastId = 0;
};

}  // namespace

std::unique_ptr<JigProcesses> MakeJigProcesses() {
  return std::make_unique<WindowsProcesses>();
}

}  // namespace tessavo::cli
