// SPDX-License-Identifier: MIT
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tessavo::cli::testing {

// Starts a program as a child process and collects what it prints, so that tests can wait for a
// line or for the end. The constructor forks and starts a collector thread, which reads both pipes
// until they end, then reaps the child and publishes the exit code. Text, exit code and end time
// are shared under one mutex, and each change wakes the waiting methods. The exit code is set
// after the last output was stored, so once Wait returns a code the text is complete. Splitting
// into lines also keeps a last line without its LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

CliProcess::CliProcess(std::vector<std::string> arguments, const std::string& workingFolder) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  m_started = Clock::now();
  m_pid = fork();
  if (m_pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (m_pid == 0) {
    // The child: only async-signal-safe calls until exec.
    setpgid(0, 0);
    if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) {
      _exit(127);
    }
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    // A test runner may block signals; the child must start with the ordinary mask.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // NOLINT(concurrency-mt-unsafe): the child has one thread
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Also here, so that the group exists before anyone may signal it.
  setpgid(m_pid, m_pid);
  close(out[1]);
  close(err[1]);
  m_collector = std::thread([this, outFd = out[0], errFd = err[0]] { Collect(outFd, errFd); });
}

CliProcess::~CliProcess() {
  if (!Wait(std::chrono::milliseconds(0))) {
    kill(-m_pid, SIGKILL);  // with whatever it started
  }
  m_collector.join();
}

void CliProcess::Collect(int outFd, int errFd) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      continue;
    }
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) {
        continue;
      }
      const ssize_t got = read(fd.fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fd.fd);
        // poll skips negative descriptors, so a pipe that has ended no longer wakes the loop.
        fd.fd = -1;
        --open;
        continue;
      }
      std::lock_guard lock(m_mutex);
      (fd.fd == outFd ? m_stdout : m_stderr).append(buffer, static_cast<std::size_t>(got));
      m_changed.notify_all();
    }
  }
  // Wait without reaping, then reap under the lock: Signal never kills an id that was given back.
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
  std::lock_guard lock(m_mutex);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_ended = Clock::now();
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  m_changed.notify_all();
}

namespace {

// Only lines that have their LF: a line still being written is not there yet.
bool HasCompleteLine(const std::string& text, const std::string& line) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (text.compare(start, end - start, line) == 0 && end - start == line.size()) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

bool CliProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  bool found = false;
  // The end of the child ends the wait too, as no further line can come; the text is looked at
  // first, so a line printed just before the exit still counts.
  m_changed.wait_for(lock, timeout, [&] {
    found = HasCompleteLine(m_stdout, line);
    return found || m_exitCode.has_value();
  });
  return found;
}

bool CliProcess::WaitForErrorLine(const std::string& line, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  bool found = false;
  m_changed.wait_for(lock, timeout, [&] {
    found = HasCompleteLine(m_stderr, line);
    return found || m_exitCode.has_value();
  });
  return found;
}

std::optional<int> CliProcess::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [&] { return m_exitCode.has_value(); });
  return m_exitCode;
}

void CliProcess::Signal(int signal) {
  std::lock_guard lock(m_mutex);
  // Once reaped, the id may already belong to another process.
  if (!m_exitCode) {
    kill(m_pid, signal);
  }
}

void CliProcess::SignalGroup(int signal) {
  std::lock_guard lock(m_mutex);
  // The group lives as long as its leader has not been reaped.
  if (!m_exitCode) {
    kill(-m_pid, signal);
  }
}

std::string CliProcess::Stdout() const {
  std::lock_guard lock(m_mutex);
  return m_stdout;
}

std::string CliProcess::Stderr() const {
  std::lock_guard lock(m_mutex);
  return m_stderr;
}

std::vector<std::string> CliProcess::StdoutLines() const {
  return SplitLines(Stdout());
}

CliProcess::Clock::time_point CliProcess::Ended() const {
  std::lock_guard lock(m_mutex);
  return m_ended;
}

}  // namespace tessavo::cli::testing
