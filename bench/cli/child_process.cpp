// SPDX-License-Identifier: MIT
#include "bench/cli/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tessavo::bench {

// Runs a program, hands its standard output to the callback line by line as it arrives, and
// returns its times, exit code and peak memory. The output is read to its end before the child is
// waited for, so a full pipe cannot block the child for good. The first argument must be the
// program's path, as execv does not search PATH.
ChildFigures RunChild(std::vector<std::string> arguments,
                      const std::function<void(const std::string&)>& onLine) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // The duplicate does not inherit O_CLOEXEC, so standard output survives execv while both
    // original pipe ends close.
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this end open, read() would never see the end of the output.
  close(out[1]);
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t lineStart = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', lineStart)) {
      if (onLine) {
        onLine(pending.substr(lineStart, end - lineStart));
      }
      lineStart = end + 1;
    }
    pending.erase(0, lineStart);
  }
  close(out[0]);

  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildFigures figures;
  figures.wall = std::chrono::steady_clock::now() - start;
  // A child killed by signal 9 is reported as 137.
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  figures.cpu = std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  figures.peakKilobytes = usage.ru_maxrss;
  return figures;
}

}  // namespace tessavo::bench
