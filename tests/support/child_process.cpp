// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/wait_bound.h"

// Starts a program with its standard streams redirected and follows it from a collector thread
// until it has been reaped. The constructor builds the pipes, spawns the child and hands the read
// ends to Collect, which appends output to m_collected under m_mutex and signals m_changed. The
// waiting methods sleep on that condition, while the getters copy out under the same lock. The end
// is recorded only after the pipes have reached their end and the child is reaped, so a caller
// that sees an end also sees the complete output. Signals take the same lock as the reaping, which
// keeps them from reaching a reused process id.
extern char** environ;

namespace tessavo::test_support {
namespace {

// Close-on-exec, so that the children of runs in parallel never hold each other's pipes open.
void MakePipe(int (&fds)[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  }
}

// Resetting to -1 makes a second call harmless, so the constructor's error path and repeated
// CloseStdin calls need no bookkeeping.
void CloseIfOpen(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Whether `text` holds a whole line (one ended by LF) that `matches`.
bool HasWholeLine(const std::string& text, const ChildProcess::LineMatch& matches) {
  // With "a\nb" only "a" is offered to `matches`; "b" has to wait for its LF.
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (matches(text.substr(start, end - start))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// 1 s and 500000 µs give 1.5.
std::chrono::duration<double> Seconds(const timeval& time) {
  return std::chrono::duration<double>(static_cast<double>(time.tv_sec) +
                                       static_cast<double>(time.tv_usec) / 1e6);
}

// The spawn's file actions and attributes, released however the start ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOptions options)
    : m_group(options.group) {
  int out[2];
  int err[2] = {-1, -1};
  int in[2] = {-1, -1};
  MakePipe(out);
  if (options.stderrTo == StderrTo::Collect) {
    MakePipe(err);
  }
  if (options.stdinFrom == StdinFrom::Pipe) {
    MakePipe(in);
  }

  SpawnSetup setup;
  // The pipe ends are close-on-exec, but dup2 clears that flag on the copy, so the program keeps
  // just its standard descriptors.
  if (in[0] >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, in[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO);
  switch (options.stderrTo) {
    case StderrTo::Collect:
      posix_spawn_file_actions_adddup2(&setup.actions, err[1], STDERR_FILENO);
      break;
    case StderrTo::Nothing:
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      break;
    case StderrTo::File:
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, options.stderrFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case StderrTo::Inherit:
      break;
  }
  // File actions run in the order they were added: a relative stderrFile has been opened by now,
  // so it is resolved against this process's folder, not workingFolder.
  if (!options.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str());
  }
  // A test runner may block signals; the program starts with the ordinary mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (options.group == ProcessGroup::Own) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // 0 makes the child leader of a new group whose id is its own pid, which is why -m_pid
    // addresses the group later.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
  }
  posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  m_started = Clock::now();
  // posix_spawn returns the error number instead of setting errno.
  const int error = posix_spawn(&m_pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  // The child's ends must be closed here: while this process held a write end, Collect would never
  // read an end of file.
  CloseIfOpen(out[1]);
  CloseIfOpen(err[1]);
  CloseIfOpen(in[0]);
  if (error != 0) {
    CloseIfOpen(out[0]);
    CloseIfOpen(err[0]);
    CloseIfOpen(in[1]);
    throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(error));
  }
  // Stays -1 without a stdin pipe, and CloseStdin then does nothing.
  m_stdin = in[1];
  // Started last, because Collect uses m_pid.
  m_collector = std::thread([this, outFd = out[0], errFd = err[0]] { Collect(outFd, errFd); });
}

// Wait with a zero timeout merely asks whether the end is already recorded. The join is required,
// since destroying a joinable std::thread terminates the process; it returns once the pipes have
// closed and the child is reaped.
ChildProcess::~ChildProcess() {
  CloseStdin();
  if (!Wait(std::chrono::milliseconds(0))) {
    SignalUnlessReaped(m_group == ProcessGroup::Own ? -m_pid : m_pid, SIGKILL);  // with what it started
  }
  m_collector.join();
}

// Runs on m_collector and owns both descriptors. It first drains the pipes to their end, then
// reaps the child and publishes its end.
void ChildProcess::Collect(int outFd, int errFd) {
  // poll skips a negative descriptor and leaves its revents 0, so an uncollected or finished
  // stream can stay in the array.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = errFd >= 0 ? 2 : 1;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      continue;
    }
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) {
        continue;
      }
      const ssize_t got = read(fd.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        close(fd.fd);
        fd.fd = -1;
        --open;
        continue;
      }
      // One time serves the whole read: "a\nb\nc" adds two equal entries, and the LF that ends "c"
      // adds its own when it arrives.
      const auto now = Clock::now();
      std::lock_guard lock(m_mutex);
      if (fd.fd == outFd) {
        for (ssize_t i = 0; i < got; ++i) {
          if (buffer[i] == '\n') {
            m_collected.lineTimes.push_back(now);
          }
        }
        m_collected.out.append(buffer, static_cast<std::size_t>(got));
      } else {
        m_collected.err.append(buffer, static_cast<std::size_t>(got));
      }
      m_changed.notify_all();
    }
  }
  // Wait without reaping, then reap under the lock: a signal is never sent to an id given back.
  siginfo_t info{};
  // WNOWAIT leaves the ended child as a zombie, so its id stays reserved. This wait may be long
  // and therefore holds no lock, which lets Signal and the getters go on.
  while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(m_mutex);
  int status = 0;
  rusage usage{};
  // Returns at once, as the child has already ended.
  while (wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  m_collected.endedAt = Clock::now();
  m_collected.usage = {.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                       .peakKilobytes = usage.ru_maxrss};
  m_collected.end = ProcessEnd::FromWaitStatus(status);
  m_changed.notify_all();
}

// Each wake-up scans the whole text again, so a line that came before the call counts too.
// `matches` runs with m_mutex held and must not call a method of this object that locks it.
bool ChildProcess::WaitForWholeLine(std::string Collected::*text, const LineMatch& matches,
                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  bool found = false;
  m_changed.wait_for(lock, timeout, [&] {
    // Looked for before the end is checked, so a line in the last output is still found when the
    // program has ended.
    found = HasWholeLine(m_collected.*text, matches);
    return found || m_collected.end.has_value();
  });
  return found;
}

bool ChildProcess::WaitForLine(const LineMatch& matches, std::chrono::milliseconds timeout) {
  return WaitForWholeLine(&Collected::out, matches, timeout);
}

bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  return WaitForWholeLine(
      &Collected::out, [&line](const std::string& got) { return got == line; }, timeout);
}

bool ChildProcess::WaitForErrorLine(const std::string& line, std::chrono::milliseconds timeout) {
  return WaitForWholeLine(
      &Collected::err, [&line](const std::string& got) { return got == line; }, timeout);
}

std::optional<ProcessEnd> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [this] { return m_collected.end.has_value(); });
  return m_collected.end;
}

void ChildProcess::SignalUnlessReaped(pid_t target, int signal) {
  // Held across both check and kill, so Collect cannot reap in between.
  std::lock_guard lock(m_mutex);
  // Once reaped, the id may already belong to another process; the group lives as long as its
  // leader has not been reaped.
  if (!m_collected.end) {
    kill(target, signal);
  }
}

void ChildProcess::Signal(int signal) {
  SignalUnlessReaped(m_pid, signal);
}

void ChildProcess::SignalGroup(int signal) {
  SignalUnlessReaped(-m_pid, signal);
}

// Both signals go to the program alone, not to its group.
std::optional<ProcessEnd> ChildProcess::Stop(std::chrono::milliseconds grace) {
  Signal(SIGTERM);
  if (const std::optional<ProcessEnd> end = Wait(grace)) {
    return end;
  }
  Signal(SIGKILL);
  return Wait(GENEROUS);
}

void ChildProcess::CloseStdin() {
  CloseIfOpen(m_stdin);
}

std::string ChildProcess::Stdout() const {
  std::lock_guard lock(m_mutex);
  return m_collected.out;
}

std::string ChildProcess::Stderr() const {
  std::lock_guard lock(m_mutex);
  return m_collected.err;
}

std::vector<std::string> ChildProcess::StdoutLines() const {
  // Stdout takes the lock itself and returns a copy; locking here as well would deadlock.
  return SplitLines(Stdout());
}

std::vector<ChildProcess::Clock::time_point> ChildProcess::StdoutLineTimes() const {
  std::lock_guard lock(m_mutex);
  return m_collected.lineTimes;
}

ChildProcess::Clock::time_point ChildProcess::Ended() const {
  std::lock_guard lock(m_mutex);
  return m_collected.endedAt;
}

ChildUsage ChildProcess::Usage() const {
  std::lock_guard lock(m_mutex);
  return m_collected.usage;
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text gives no lines.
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

// The two outputs are copied under separate locks, so while the child runs they may show slightly
// different moments.
std::string Output(const ChildProcess& child) {
  return "stdout:\n" + child.Stdout() + "stderr:\n" + child.Stderr();
}

}  // namespace tessavo::test_support
