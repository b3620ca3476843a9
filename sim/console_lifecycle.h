// SPDX-License-Identifier: MIT
#pragma once

// The console's life on a thread of its own, for every transport: stay away for the appear delay,
// appear, serve until the console goes away, and again for the next of its consoles. A transport
// says only how it appears, how it serves one console (moving the reports), how it goes away and
// how its own wait is interrupted. Standard C++ threads only: it runs wherever the updater runs.
//
// Lock order: a transport's own lock, then this lifecycle's (a transport may note a report in the
// record while it holds its own); never the other way round. The lifecycle calls no transport hook
// while it holds its lock, which the hooks' TESSAVO_EXCLUDES lets the compiler check.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "os/thread_annotations.h"
#include "sim/sim_device.h"
#include "sim/sim_options.h"
#include "sim/simulated_console.h"

namespace tessavo::sim {

class ConsoleLifecycle : public SimDevice {
 public:
  // How one console's serving ended.
  enum class Served : std::uint8_t { GoneAway, Stopped };

  void SetEventLog(SimEventLog log) final;
  void Stop() final TESSAVO_EXCLUDES(m_mutex);
  // Only a present console is unplugged: asked while it is away, nothing happens.
  void Unplug() final TESSAVO_EXCLUDES(m_mutex);
  bool Present() const final TESSAVO_EXCLUDES(m_mutex);
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const final
      TESSAVO_EXCLUDES(m_mutex);
  SimRecord Record() const final TESSAVO_EXCLUDES(m_mutex);
  bool WaitUntilDone(std::chrono::milliseconds timeout) const final TESSAVO_EXCLUDES(m_mutex);

 protected:
  explicit ConsoleLifecycle(SimOptions options);
  // A transport's destructor calls Stop() first: the thread calls into the transport.
  ~ConsoleLifecycle() override;

  const SimOptions& Options() const { return m_options; }
  // Starts the thread (the transport's Start calls it once its checks passed).
  void StartThread();
  bool Started() const { return m_thread.joinable(); }

  // The transport's part. All but Interrupt are called on the device's thread.
  // Before the appear delay of console `number`: false (with the reason told) ends the device.
  virtual bool Prepare(unsigned number) TESSAVO_EXCLUDES(m_mutex) {
    (void)number;
    return true;
  }
  // Makes the console reachable: the line that tells where, or nothing (the reason told) to end.
  virtual std::optional<std::string> Appear(unsigned number) TESSAVO_EXCLUDES(m_mutex) = 0;
  // Serves until the console goes away: on its own, unplugged (TakeUnplug) or stopped.
  virtual Served Serve(SimulatedConsole& console) TESSAVO_EXCLUDES(m_mutex) = 0;
  // Takes the console away from its hosts: the line that says so.
  virtual std::string GoAway() TESSAVO_EXCLUDES(m_mutex) = 0;
  // Called on the thread that asked for Stop or Unplug, once StopRequested or UnplugRequested says
  // so: ends the transport's own wait in Prepare or Serve at once, and returns without waiting.
  virtual void Interrupt() TESSAVO_EXCLUDES(m_mutex) = 0;

  // For the transport's Prepare and Serve, from any lock.
  bool StopRequested() const { return m_stopRequested; }
  bool UnplugRequested() const { return m_unplugRequested; }
  bool TakeUnplug() { return m_unplugRequested.exchange(false); }
  void Emit(SimEventKind kind, std::string text) const;
  bool Logging() const { return static_cast<bool>(m_log); }
  // `change` touches the record only.
  void UpdateRecord(const std::function<void(SimRecord&)>& change) TESSAVO_EXCLUDES(m_mutex);

 private:
  void Run() TESSAVO_EXCLUDES(m_mutex);
  // Stays away for `delay`; false when stopped meanwhile.
  bool WaitAbsent(std::chrono::milliseconds delay) TESSAVO_EXCLUDES(m_mutex);
  void SetPresent(bool present, bool counted) TESSAVO_EXCLUDES(m_mutex);

  const SimOptions m_options;
  SimEventLog m_log;  // set before Start, then used by the device thread only
  std::thread m_thread;
  // Set under m_mutex (so that the waits below cannot miss them), read from any lock.
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_unplugRequested{false};  // only while present

  mutable Mutex m_mutex;
  std::condition_variable m_stopWake;         // Stop, for the thread while the console is away
  mutable std::condition_variable m_changed;  // present, the consoles served or done changed
  SimRecord m_record TESSAVO_GUARDED_BY(m_mutex);
  bool m_present TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_done TESSAVO_GUARDED_BY(m_mutex) = false;
};

}  // namespace tessavo::sim
