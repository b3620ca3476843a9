// SPDX-License-Identifier: MIT
#include "cli/console_io.h"

#include <signal.h>
#include <unistd.h>

namespace tessavo::cli {

// Asks isatty about stderr, and ignores SIGPIPE for the whole process, so a write to a closed pipe
// returns EPIPE.
bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void PrepareStandardStreams() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace tessavo::cli
