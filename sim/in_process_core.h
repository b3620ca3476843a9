// SPDX-License-Identifier: MIT
#pragma once

// Inside the in-process backend: the console's thread and the handles' report queues. The backend
// adapter turns its failures into the system's wording; the console itself is SimulatedConsole.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "device/hid_backend.h"
#include "device/thread_annotations.h"
#include "sim/in_process_backend.h"
#include "sim/sim_options.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

enum class CoreFailure : std::uint8_t { None, NotFound, BadHandle, Gone, BadLength };

class InProcessCore {
 public:
  explicit InProcessCore(SimOptions options);  // starts the console's thread
  ~InProcessCore();                            // stops and joins it
  InProcessCore(const InProcessCore&) = delete;
  InProcessCore& operator=(const InProcessCore&) = delete;

  const SimOptions& Options() const { return m_options; }
  std::string Path() const { return IN_PROCESS_PATH_PREFIX + m_options.name; }
  bool Present() const;
  // A host looked for the console: the first switching-on is counted from the first look, so a
  // front end that starts slowly still finds the console off and can ask for it to be switched on.
  void NoteSearch();

  CoreFailure Open(const std::string& path, HidHandle& handle);
  // Whether the handle still reaches the console that was present when it was opened.
  CoreFailure Check(HidHandle handle) const;
  CoreFailure Write(HidHandle handle, std::span<const std::uint8_t> report);
  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received, CoreFailure& failure);
  void Cancel(HidHandle handle);
  CoreFailure Close(HidHandle handle);

  void Unplug();
  SimRecord Record() const;
  bool WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const;
  bool WaitUntilDone(std::chrono::milliseconds timeout) const;

 private:
  struct Handle {
    unsigned console = 0;  // the appearance it was opened on
    std::deque<std::vector<std::uint8_t>> reports;
    bool cancelled = false;
  };
  // What hosts did, for the console's thread to take in order.
  struct Opened {
    HidHandle handle;
  };
  struct Written {
    std::vector<std::uint8_t> report;
  };
  struct Closed {};
  using HostEvent = std::variant<Opened, Written, Closed>;

  void Run() TESSAVO_EXCLUDES(m_mutex);
  // Serves one appearance; returns with the lock held, once the console goes away.
  void Serve(MutexLock& lock) TESSAVO_REQUIRES(m_mutex);
  void SendBacklog(std::deque<std::vector<std::uint8_t>>& backlog) TESSAVO_REQUIRES(m_mutex);
  // Some handle of the present console has room for a report, or none is open.
  bool CanSend() const TESSAVO_REQUIRES(m_mutex);
  void Deliver(const std::vector<std::uint8_t>& report, Handle& handle) TESSAVO_REQUIRES(m_mutex);
  bool Reaches(const Handle& handle) const TESSAVO_REQUIRES(m_mutex);

  const SimOptions m_options;

  mutable Mutex m_mutex;
  std::condition_variable m_consoleWake;       // host events, unplug and stop, for the console thread
  mutable std::condition_variable m_hostWake;  // reports, cancels, comings and goings, for hosts
  std::deque<HostEvent> m_events TESSAVO_GUARDED_BY(m_mutex);
  std::map<HidHandle, Handle> m_handles TESSAVO_GUARDED_BY(m_mutex);
  HidHandle m_nextHandle TESSAVO_GUARDED_BY(m_mutex) = 1;
  SimRecord m_record TESSAVO_GUARDED_BY(m_mutex);
  bool m_present TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_searched TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_done TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_unplugRequested TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_stopRequested TESSAVO_GUARDED_BY(m_mutex) = false;

  std::thread m_thread;  // started once everything above is in place
};

}  // namespace tessavo::sim
