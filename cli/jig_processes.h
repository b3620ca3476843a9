// SPDX-License-Identifier: MIT
#pragma once

// The jig's child processes, the one part of the jig that differs between systems: starting a
// process with its stdout on a pipe, waiting for what the processes write or for their end, and
// ending them after an interrupt.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::cli {

struct JigProcessEvent {
  unsigned id = 0;
  std::string output;  // what the process wrote to its stdout since the last event
  bool ended = false;  // it ended, after all its output was given
  int exitCode = 0;    // when ended
};

class JigProcesses {
 public:
  virtual ~JigProcesses() = default;
  // Starts `program` with `arguments` (the program's own name not among them), its stdout on a pipe,
  // its stderr this process's. The process's id, or nothing with `error` saying why.
  virtual std::optional<unsigned> Start(const std::string& program, const std::vector<std::string>& arguments,
                                        std::string& error) = 0;
  // Waits up to `timeout` for output or the end of a process, or for Wake.
  virtual std::vector<JigProcessEvent> Wait(std::chrono::milliseconds timeout) = 0;
  // Ends a Wait at once; from any thread.
  virtual void Wake() = 0;
  // Asks every running process to end after an interrupt, as the system asks a program.
  virtual void AskToEnd() = 0;
  // Ends every running process forcibly.
  virtual void Kill() = 0;
};

std::unique_ptr<JigProcesses> MakeJigProcesses();

}  // namespace tessavo::cli
