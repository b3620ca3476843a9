// SPDX-License-Identifier: MIT
#pragma once

// The simulated console on a thread of its own inside this process, reached through a HID backend
// as the one interface "sim:NAME". Only standard C++ threads: it runs wherever the updater runs,
// wine included, for the demo (`--simulate`) and the window's tests.

#include <chrono>
#include <memory>
#include <string>

#include "device/hid_backend.h"
#include "sim/sim_options.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

inline constexpr const char* IN_PROCESS_PATH_PREFIX = "sim:";

class InProcessCore;

// A handle on a running console, for the side that watches it (a test, the demo). The console
// keeps running while this or any backend made from it exists.
class InProcessConsole {
 public:
  explicit InProcessConsole(SimOptions options);  // starts the console's thread
  ~InProcessConsole();
  InProcessConsole(const InProcessConsole&) = delete;
  InProcessConsole& operator=(const InProcessConsole&) = delete;

  // A backend that sees this console; give it to the device layer.
  std::unique_ptr<HidBackend> MakeBackend() const;

  std::string Path() const;  // "sim:NAME"
  bool Present() const;
  // Goes away now as if unplugged (reads return Gone); with consoles left it appears again.
  void Unplug();
  SimRecord Record() const;
  // Waits until console `number` (counted from 1) has appeared; true at once if it came and went.
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const;
  // Waits until the console has gone away for the last time.
  bool WaitUntilDone(std::chrono::milliseconds timeout) const;

 private:
  std::shared_ptr<InProcessCore> m_core;
};

// A backend with a console of its own, for callers that only need the device.
std::unique_ptr<HidBackend> MakeInProcessBackend(SimOptions options);

}  // namespace tessavo::sim
