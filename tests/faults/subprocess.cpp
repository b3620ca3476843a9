// SPDX-License-Identifier: MIT
#include "tests/faults/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Runs a child program with two threads beside it: one drains the pipe on its standard output into
// timestamped lines, the other blocks in waitpid and stores the exit code. Both publish under
// m_mutex and notify m_changed, on which WaitForLine and WaitForExit sleep. A program counts as
// ended only when both the exit code and the end of the output have arrived.
extern char** environ;

namespace tessavo::test_faults {

Subprocess::Subprocess(const std::vector<std::string>& argv, const std::filesystem::path& stderrFile) {
  // Close-on-exec, so that the children of runs in parallel never hold each other's pipes open.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate does not inherit close-on-exec, so the child keeps its standard output while
  // both original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const int error = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the write end still open here, read would never see end of file and m_outputEnded would
  // stay false.
  close(pipeFds[1]);
  if (error != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  m_outputReader = std::thread([this, fd = pipeFds[0]] { ReadOutput(fd); });
  m_exitWaiter = std::thread([this] { AwaitExit(); });
}

Subprocess::~Subprocess() {
  // Must come before the joins, which would otherwise block for as long as the program runs.
  Stop(std::chrono::seconds(5));
  m_exitWaiter.join();
  m_outputReader.join();
}

void Subprocess::ReadOutput(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(count));
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // One read may hold several lines or part of one: "ab\ncd" stores "ab" and keeps "cd" for the
    // next read. Lines completed by the same read share one time.
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      m_lines.push_back(pending.substr(0, end));
      m_lineTimes.push_back(now);
      pending.erase(0, end + 1);
    }
    m_changed.notify_all();
  }
  close(fd);
  std::lock_guard lock(m_mutex);
  // A last line without a newline still counts.
  if (!pending.empty()) {
    m_lines.push_back(pending);
    m_lineTimes.push_back(std::chrono::steady_clock::now());
  }
  m_outputEnded = true;
  m_changed.notify_all();
}

void Subprocess::AwaitExit() {
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 stays 3; death by SIGKILL (9) gives 137.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::lock_guard lock(m_mutex);
  m_endedAt = std::chrono::steady_clock::now();
  m_exitCode = code;
  m_changed.notify_all();
}

bool Subprocess::WaitForLine(const std::function<bool(const std::string&)>& matches,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  std::size_t seen = 0;
  bool found = false;
  // Lines that arrived before the call are checked too, and `seen` survives wake-ups, so no line
  // is tested twice. `matches` runs with m_mutex held and must not call back into this object.
  m_changed.wait_for(lock, timeout, [&] {
    for (; seen < m_lines.size() && !found; ++seen) {
      found = matches(m_lines[seen]);
    }
    return found || m_outputEnded;
  });
  return found;
}

std::vector<std::string> Subprocess::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

std::vector<std::chrono::steady_clock::time_point> Subprocess::LineTimes() const {
  std::lock_guard lock(m_mutex);
  return m_lineTimes;
}

std::chrono::steady_clock::time_point Subprocess::EndedAt() const {
  std::lock_guard lock(m_mutex);
  return m_endedAt;
}

std::optional<int> Subprocess::WaitForExit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The output is complete once the program has ended and its pipe is drained.
  m_changed.wait_for(lock, timeout, [this] { return m_exitCode.has_value() && m_outputEnded; });
  // An exited program whose pipe is still held open, say by a child of its own, yields nothing
  // here.
  return m_exitCode.has_value() && m_outputEnded ? m_exitCode : std::nullopt;
}

void Subprocess::Signal(int signal) {
  std::lock_guard lock(m_mutex);
  // Once reaped, the id may belong to someone else.
  if (!m_exitCode) {
    kill(m_pid, signal);
  }
}

int Subprocess::Stop(std::chrono::milliseconds grace) {
  Signal(SIGTERM);
  if (const std::optional<int> code = WaitForExit(grace)) {
    return *code;
  }
  Signal(SIGKILL);
  // -1 means that even after SIGKILL the exit or the end of the output did not arrive within the
  // hour.
  return WaitForExit(std::chrono::hours(1)).value_or(-1);
}

}  // namespace tessavo::test_faults
