// SPDX-License-Identifier: MIT
// The jig's processes on POSIX: started with posix_spawn, their stdout read through pipes, all of
// them and the wake-up watched with one poll.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/jig_processes.h"
#include "os/posix/wake_fd.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace tessavo::cli {
namespace {

class PosixProcesses final : public JigProcesses {
 public:
  ~PosixProcesses() override {
    for (const Process& process : m_processes) {
      ::close(process.fd);
    }
  }

  std::optional<unsigned> Start(const std::string& program, const std::vector<std::string>& arguments,
                                std::string& error) override {
    std::vector<std::string> all = arguments;
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : all) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::array<int, 2> pipeFds{-1, -1};
    if (::pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
      error = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): the jig's one thread
      return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The interrupt signals are blocked in this process (the watcher takes them); the child starts
    // with them as the system has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &interrupts);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (failed != 0) {
      ::close(pipeFds[0]);
      error = std::strerror(failed);  // NOLINT(concurrency-mt-unsafe): the jig's one thread
      return std::nullopt;
    }
    m_processes.push_back({++m_lastId, pid, pipeFds[0]});
    return m_lastId;
  }

  std::vector<JigProcessEvent> Wait(std::chrono::milliseconds timeout) override {
    std::vector<JigProcessEvent> events;
    std::vector<pollfd> fds;
    fds.push_back({.fd = m_wake.PollFd(), .events = POLLIN, .revents = 0});
    for (const Process& process : m_processes) {
      fds.push_back({.fd = process.fd, .events = POLLIN, .revents = 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    if (ready <= 0) {
      return events;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      m_wake.Consume();
    }
    // Backwards, so that erasing an ended process leaves the indices of the others as they were.
    for (std::size_t index = m_processes.size(); index-- > 0;) {
      if ((fds[index + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      Process& process = m_processes[index];
      std::array<char, 4096> buffer{};
      const ssize_t count = ::read(process.fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count > 0) {
        events.push_back({process.id, std::string(buffer.data(), static_cast<std::size_t>(count)), false, 0});
        continue;
      }
      // Its output has ended: collect its exit status.
      ::close(process.fd);
      int status = 0;
      while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
      }
      const int code =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      events.push_back({process.id, {}, true, code});
      m_processes.erase(m_processes.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return events;
  }

  void Wake() override { m_wake.Signal(); }

  void AskToEnd() override { SignalAll(SIGTERM); }

  void Kill() override { SignalAll(SIGKILL); }

 private:
  struct Process {
    unsigned id = 0;
    pid_t pid = -1;
    int fd = -1;  // its stdout
  };

  void SignalAll(int signal) {
    for (const Process& process : m_processes) {
      ::kill(process.pid, signal);
    }
  }

  WakeFd m_wake;
  std::vector<Process> m_processes;
  unsigned m_lastId = 0;
};

}  // namespace

std::unique_ptr<JigProcesses> MakeJigProcesses() {
  return std::make_unique<PosixProcesses>();
}

}  // namespace tessavo::cli
