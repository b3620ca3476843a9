// SPDX-License-Identifier: MIT
#pragma once

// Inside the in-process backend: the console's life (the lifecycle's thread) and the handles'
// report queues. The backend adapter turns its failures into the system's wording; the console
// itself is SimulatedConsole.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "device/hid_backend.h"
#include "os/thread_annotations.h"
#include "sim/console_lifecycle.h"
#include "sim/in_process_backend.h"
#include "sim/sim_options.h"

namespace tessavo::sim {

enum class CoreFailure : std::uint8_t { None, NotFound, BadHandle, Gone, BadLength };

// Its lock comes before the lifecycle's: a written report goes into the record under it, so that a
// host reads the answer only once the record holds what it answers.
class InProcessCore final : public ConsoleLifecycle {
 public:
  explicit InProcessCore(SimOptions options);  // starts the console's thread
  ~InProcessCore() override;                   // stops and joins it
  InProcessCore(const InProcessCore&) = delete;
  InProcessCore& operator=(const InProcessCore&) = delete;

  // Throws for options the console cannot serve by; the constructor calls it.
  void Start() override;

  using ConsoleLifecycle::Options;
  std::string Path() const { return IN_PROCESS_PATH_PREFIX + Options().name; }
  // Whether a host finds the console now: what a search lists and Open reaches.
  bool Reachable() const TESSAVO_EXCLUDES(m_mutex);
  // A host looked for the console: the first switching-on is counted from the first look, so a
  // front end that starts slowly still finds the console off and can ask for it to be switched on.
  void NoteSearch() TESSAVO_EXCLUDES(m_mutex);

  CoreFailure Open(const std::string& path, HidHandle& handle) TESSAVO_EXCLUDES(m_mutex);
  // Whether the handle still reaches the console that was present when it was opened.
  CoreFailure Check(HidHandle handle) const TESSAVO_EXCLUDES(m_mutex);
  CoreFailure Write(HidHandle handle, std::span<const std::uint8_t> report) TESSAVO_EXCLUDES(m_mutex);
  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received, CoreFailure& failure) TESSAVO_EXCLUDES(m_mutex);
  void Cancel(HidHandle handle) TESSAVO_EXCLUDES(m_mutex);
  CoreFailure Close(HidHandle handle) TESSAVO_EXCLUDES(m_mutex);
  // The console for the holder of `handle` alone until it closes it, as a console is claimed from
  // another process: every backend made of this core counts as an updater of its own.
  ClaimOutcome Claim(HidHandle handle, CoreFailure& failure) TESSAVO_EXCLUDES(m_mutex);
  // Whether a handle holds the claim on the console present now.
  bool Claimed() const TESSAVO_EXCLUDES(m_mutex);

 private:
  struct Handle {
    unsigned console = 0;  // the appearance it was opened on
    std::deque<std::vector<std::uint8_t>> reports;
    bool cancelled = false;
    bool claimed = false;  // until the handle is closed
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

  bool Prepare(unsigned number) override TESSAVO_EXCLUDES(m_mutex);
  std::optional<std::string> Appear(unsigned number) override TESSAVO_EXCLUDES(m_mutex);
  Served Serve(SimulatedConsole& console) override TESSAVO_EXCLUDES(m_mutex);
  std::string GoAway() override TESSAVO_EXCLUDES(m_mutex);
  void Interrupt() override TESSAVO_EXCLUDES(m_mutex);

  void SendBacklog(std::deque<std::vector<std::uint8_t>>& backlog) TESSAVO_REQUIRES(m_mutex);
  // Some handle of the present console has room for a report, or none is open.
  bool CanSend() const TESSAVO_REQUIRES(m_mutex);
  void Deliver(const std::vector<std::uint8_t>& report, Handle& handle) TESSAVO_REQUIRES(m_mutex);
  bool Reaches(const Handle& handle) const TESSAVO_REQUIRES(m_mutex);
  // A handle of the console present now other than `except` holds the claim.
  bool ClaimedByAnother(HidHandle except) const TESSAVO_REQUIRES(m_mutex);

  mutable Mutex m_mutex;
  // Host events, the first search, unplug and stop, for the console's thread.
  std::condition_variable m_consoleWake;
  mutable std::condition_variable m_hostWake;  // reports, cancels and the console going, for hosts
  std::deque<HostEvent> m_events TESSAVO_GUARDED_BY(m_mutex);
  std::map<HidHandle, Handle> m_handles TESSAVO_GUARDED_BY(m_mutex);
  HidHandle m_nextHandle TESSAVO_GUARDED_BY(m_mutex) = 1;
  unsigned m_appearance TESSAVO_GUARDED_BY(m_mutex) = 0;  // the console that appeared last
  bool m_reachable TESSAVO_GUARDED_BY(m_mutex) = false;
  bool m_searched TESSAVO_GUARDED_BY(m_mutex) = false;
};

}  // namespace tessavo::sim
