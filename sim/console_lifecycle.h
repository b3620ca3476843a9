// SPDX-License-Identifier: MIT
#pragma once

// The console's life on a thread of its own, for the transports that wait in poll: stay away for
// the appear delay, appear, serve until the console goes away, and again for the next of its
// consoles. A transport says only how it appears, how it serves one console (moving the reports)
// and how it goes away.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/posix/wake_fd.h"
#include "sim/sim_device.h"
#include "sim/sim_options.h"
#include "sim/simulated_console.h"

namespace tessavo::sim {

class ConsoleLifecycle : public SimDevice {
 public:
  // How one console's serving ended.
  enum class Served : std::uint8_t { GoneAway, Stopped };

  void SetEventLog(SimEventLog log) final;
  void Stop() final;
  void Unplug() final;
  bool Present() const final;
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const final;
  SimRecord Record() const final;
  bool WaitUntilDone(std::chrono::milliseconds timeout) const final;

 protected:
  explicit ConsoleLifecycle(SimOptions options);
  // A transport's destructor calls Stop() first: the thread calls into the transport.
  ~ConsoleLifecycle() override;

  const SimOptions& Options() const { return m_options; }
  // Starts the thread (the transport's Start calls it once its checks passed); throws when the
  // wake-up descriptor cannot be made.
  void StartThread();
  bool Started() const { return m_thread.joinable(); }

  // The transport's part, all called on the device's thread.
  // Before the appear delay of console `number`: false (with the reason told) ends the device.
  virtual bool Prepare(unsigned number) {
    (void)number;
    return true;
  }
  // Makes the console reachable: the line that tells where, or nothing (the reason told) to end.
  virtual std::optional<std::string> Appear(unsigned number) = 0;
  // Serves until the console goes away: on its own, unplugged (TakeUnplug) or stopped.
  virtual Served Serve(SimulatedConsole& console) = 0;
  // Takes the console away from its hosts: the line that says so.
  virtual std::string GoAway() = 0;

  // For the transport's Serve.
  bool StopRequested() const { return m_stopRequested; }
  bool TakeUnplug() { return m_unplugRequested.exchange(false); }
  // Readable when Stop or Unplug wants the thread's attention; DrainWake takes that back.
  int WakePollFd() const { return m_wake->PollFd(); }
  void DrainWake() const { m_wake->Consume(); }
  void Emit(SimEventKind kind, std::string text) const;
  bool Logging() const { return static_cast<bool>(m_log); }
  void UpdateRecord(const std::function<void(SimRecord&)>& change);

 private:
  void Run();
  // Stays away for `delay`; false when stopped meanwhile. An unplug while away changes nothing.
  bool WaitAbsent(std::chrono::milliseconds delay);
  void SetPresent(bool present, bool counted);

  const SimOptions m_options;
  SimEventLog m_log;  // set before Start, then used by the device thread only
  std::thread m_thread;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_unplugRequested{false};
  std::unique_ptr<WakeFd> m_wake;  // interrupts the thread's poll; there while it runs

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;  // present, the consoles served or done changed
  SimRecord m_record;                         // guarded by m_mutex
  bool m_present = false;                     // guarded by m_mutex
  bool m_done = false;                        // guarded by m_mutex
};

}  // namespace tessavo::sim
