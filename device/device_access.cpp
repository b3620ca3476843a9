// SPDX-License-Identifier: MIT
#include "device/device_access.h"

#include <algorithm>
#include <condition_variable>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "device/interface_list.h"
#include "os/thread_annotations.h"
#include "transfer/input_dispatch.h"
#include "transfer/shared_flags.h"

namespace tessavo {
namespace {

constexpr std::string_view LINE_CANT_WRITE = "Can't write to device";
constexpr std::string_view LABEL_CLAIM_FAILED = "Claim: ";
constexpr std::string_view LINE_CLAIM_UNSUPPORTED = "Claim: this backend cannot claim a console";

// A disarmed reader is woken by FlagsChanged() the moment it is armed or the state changes; this is
// only the bound on that wait, never how the reader learns of work.
constexpr std::chrono::seconds IDLE_RECHECK{5};

bool Matches(const HidAttributes& attributes, std::uint16_t vendorId, std::uint16_t productId) {
  return attributes.vendorId == vendorId && attributes.productId == productId;
}

// The backend names its steps; a step it does not have (an empty label) logs nothing.
// Whether the user chose a console at another path than `path`. Windows spells the same device path
// in either case (the system lists "\\?\hid#vid_4242&pid_c003#…", a user may type it in capitals).
bool IsOtherThanChosen(const DeviceOptions& options, const std::string& path) {
  if (!options.devicePath) {
    return false;
  }
#ifdef _WIN32
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return !std::ranges::equal(path, *options.devicePath, {}, lower, lower);
#else
  return path != *options.devicePath;
#endif
}

void LogLine(DiagnosticLog& log, std::string_view prefix, const HidError& error) {
  if (prefix.empty()) {
    return;
  }
  std::string line(prefix);
  line += error.message;
  // System texts end in a line break on some systems; the log keeps one line per call.
  const auto end = line.find_last_not_of(" \t\r\n");
  line.erase(end == std::string::npos ? 0 : end + 1);
  log.Append(line);
}

struct ClosedHandles {
  std::optional<HidError> device;  // the outcome of closing each handle that was open
  std::optional<HidError> read;
};

}  // namespace

namespace device_detail {

struct AccessState {
  AccessState(HidBackend& hidBackend, ReportSink& reportSink, DeviceOptions deviceOptions)
      : backend(hidBackend), sink(reportSink), options(std::move(deviceOptions)) {}

  HidBackend& backend;
  ReportSink& sink;
  const DeviceOptions options;

  // The handle rule: all of them under one lock.
  // - Both handles, the capabilities and the reader's claim on the read handle are guarded by
  //   `mutex`; every open, close and replacement happens with it held, on either thread.
  // - The reader does not hold the mutex while it waits in Read: it claims the read handle
  //   (`readInProgress`) under the mutex before the call and gives it back after.
  // - Whoever closes while the read handle is claimed cancels the read and waits on `handlesChanged`
  //   until it is given back, so no handle is ever closed under a pending read. While a close waits
  //   (`closeWaiting`) the reader claims nothing again; it could otherwise take the mutex first and
  //   read on with the cancel already used up.
  // - The reader closes both handles itself, after its read returned, when the console timed out or
  //   went away, and only then reports it. The UI thread closes them in CloseDevice, on a failed
  //   write, before a new search and at shutdown. Whoever comes second finds INVALID_HID_HANDLE and
  //   closes nothing.
  // - A write claims the device handle (`writeInProgress`) under the mutex and writes without it, so
  //   that a slow write (bounded by the backend) never holds up the reader. Only the UI thread
  //   writes; a close on the reader thread waits on `handlesChanged` until the write gave it back.
  Mutex mutex;
  std::condition_variable handlesChanged;  // a read returned, or a waiting close is done
  HidHandle deviceHandle TESSAVO_GUARDED_BY(mutex) = INVALID_HID_HANDLE;
  HidHandle readHandle TESSAVO_GUARDED_BY(mutex) = INVALID_HID_HANDLE;
  std::string openPath;                    // UI thread only: the interface this process claimed
  HidCaps caps TESSAVO_GUARDED_BY(mutex);  // written on the UI thread only
  bool readInProgress TESSAVO_GUARDED_BY(mutex) = false;
  bool writeInProgress TESSAVO_GUARDED_BY(mutex) = false;
  bool closeWaiting TESSAVO_GUARDED_BY(mutex) = false;
  bool readerStopping TESSAVO_GUARDED_BY(mutex) = false;  // the reader saw Searching and ends
  // Reports written and connections made so far; each starts a new wait.
  std::uint64_t writes TESSAVO_GUARDED_BY(mutex) = 0;

  // UI thread only.
  std::thread reader;
  bool readEventCreated = false;
  std::set<std::string> permissionAdvised;  // each locked interface is explained once, not every tick
  bool takePresentConsole = options.takePresentConsole;  // until the first console is found
  std::string connectedPath;                             // of the console last found
  std::optional<HidIdentity> identity;                   // of that console, once asked for
  std::set<std::string> inUseTold;   // consoles another updater holds, told once while it does
  bool inUseSeen = false;            // the last search passed over a console another updater has
  std::vector<std::string> notices;  // for the user, until the controller takes them
  std::string placeAdvised;          // the unreadable place last told of, told again only if it changes
  std::string blockedText;           // what kept the last search from a console

  // Reader thread only. They outlive one reader thread: a text cut short by a time-out is continued
  // by the next connection's fragments, as the console's text is one for the whole process.
  InputDispatcher dispatcher;
  std::vector<std::uint8_t> inputReport = std::vector<std::uint8_t>(INPUT_REPORT_RESERVED, 0);
  // The wait for the answer to the last report written: both deadlines start at the write the
  // reader first sees; a complete text moves the silence one on, nothing moves the other.
  std::uint64_t writesSeen = 0;
  std::chrono::steady_clock::time_point silenceEnds;
  std::chrono::steady_clock::time_point answerEnds;
};

}  // namespace device_detail

struct DeviceAccess::State : device_detail::AccessState {
  using AccessState::AccessState;
};

namespace {

using State = device_detail::AccessState;

// Whether the interface at `path` is the one asked for by serial number or port; `identity` is what
// the backend told of it (only asked for when a serial number or port was chosen).
bool IsChosen(State& state, const std::string& path, HidIdentity& identity) {
  if (!state.options.serialNumber && !state.options.port) {
    return true;
  }
  identity = state.backend.Identify(path);
  return (!state.options.serialNumber || identity.serialNumber == *state.options.serialNumber) &&
         (!state.options.port || identity.port == *state.options.port);
}

// `lock` holds state.mutex. A read in progress is cancelled and waited for before anything closes.
ClosedHandles CloseHandles(State& state, MutexLock& lock) TESSAVO_REQUIRES(state.mutex) {
  lock.Wait(state.handlesChanged,
            [&state]() TESSAVO_REQUIRES(state.mutex) { return !state.writeInProgress; });
  const bool waited = state.readInProgress;
  if (waited) {
    state.closeWaiting = true;
    state.backend.Cancel(state.readHandle);
    lock.Wait(state.handlesChanged,
              [&state]() TESSAVO_REQUIRES(state.mutex) { return !state.readInProgress; });
  }
  ClosedHandles closed;
  if (state.deviceHandle != INVALID_HID_HANDLE) {
    state.backend.Close(state.deviceHandle);
    closed.device = state.backend.LastError();
    state.deviceHandle = INVALID_HID_HANDLE;
  }
  if (state.readHandle != INVALID_HID_HANDLE) {
    state.backend.Close(state.readHandle);
    closed.read = state.backend.LastError();
    state.readHandle = INVALID_HID_HANDLE;
  }
  if (waited) {
    state.closeWaiting = false;
    state.handlesChanged.notify_all();
  }
  return closed;
}

// Called with no lock of the device layer held: a front end may handle the report inside the post
// (the terminal does), and its handler writes the next report, which takes state.mutex.
void Deliver(State& state, DispatchResult result) {
  // Cleared before the post: the controller arms the reader again once it has written its answer,
  // and a clear that came after the post could undo that.
  if (result.disarm) {
    g_readerArmed = false;
  }
  if (result.post) {
    // A report the front end could not queue is dropped here (a window never makes the reader wait
    // for it; the terminal may handle it inside the post).
    const bool console = result.post->origin == ReportOrigin::Console;
    if (!state.sink.PostDeviceReport(std::move(*result.post)) && result.disarm && console) {
      // The controller will never see this answer, so it will not arm the reader again: reading
      // on lets the answer time-out end the wait instead of nothing ever ending it.
      g_readerArmed = true;
    }
  }
}

// The read's time-out: what is left of the silence, and of the whole answer. Called with the
// mutex held, just before a read.
std::chrono::milliseconds TimeLeftForAnswer(State& state) TESSAVO_REQUIRES(state.mutex) {
  const auto now = std::chrono::steady_clock::now();
  if (state.writes != state.writesSeen) {
    state.writesSeen = state.writes;
    state.silenceEnds = now + state.options.readTimeout;
    state.answerEnds = now + state.options.reportTimeout;
  }
  const auto left = std::min(state.silenceEnds, state.answerEnds) - now;
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), std::chrono::milliseconds(0));
}

void ReadOneReport(State& state) {
  HidHandle handle = INVALID_HID_HANDLE;
  std::size_t length = 0;
  std::chrono::milliseconds timeout{0};
  {
    MutexLock lock(state.mutex);
    lock.Wait(state.handlesChanged, [&state]() TESSAVO_REQUIRES(state.mutex) { return !state.closeWaiting; });
    if (state.readHandle == INVALID_HID_HANDLE) {
      lock.Unlock();
      // Armed while the handles are closed (after a time-out, a failed write or a console that
      // left): no answer can come, so the controller hears so now rather than after the time-out.
      Deliver(state, InputDispatcher::NoReport(ReportOrigin::DeviceGone));
      return;
    }
    length = state.caps.inputReportByteLength;
    if (length <= STATUS_OFFSET) {
      // Input reports without room for a status byte: this console can never answer.
      CloseHandles(state, lock);
      lock.Unlock();
      Deliver(state, InputDispatcher::NoReport(ReportOrigin::DeviceGone));
      return;
    }
    timeout = TimeLeftForAnswer(state);
    handle = state.readHandle;
    state.readInProgress = timeout.count() > 0;
  }
  if (state.inputReport.size() < length) {
    state.inputReport.resize(length, 0);
  }
  std::size_t received = 0;
  const ReadOutcome outcome =
      timeout.count() > 0
          ? state.backend.Read(handle, std::span<std::uint8_t>(state.inputReport).first(length), timeout,
                               received)
          : ReadOutcome::TimedOut;
  {
    MutexLock lock(state.mutex);
    state.readInProgress = false;
    if (outcome == ReadOutcome::TimedOut || outcome == ReadOutcome::Gone) {
      CloseHandles(state, lock);
    }
    state.handlesChanged.notify_all();
  }
  switch (outcome) {
    case ReadOutcome::Report: {
      DispatchResult result = state.dispatcher.Dispatch(
          std::span<const std::uint8_t>(state.inputReport.data(), std::min(received, length)),
          g_transferActive);
      if (result.post && result.post->text) {
        state.silenceEnds = std::chrono::steady_clock::now() + state.options.readTimeout;
      }
      Deliver(state, std::move(result));
      break;
    }
    case ReadOutcome::TimedOut:
      Deliver(state, InputDispatcher::NoReport(ReportOrigin::TimedOut));
      break;
    case ReadOutcome::Gone:
      Deliver(state, InputDispatcher::NoReport(ReportOrigin::DeviceGone));
      break;
    case ReadOutcome::Cancelled:
      // The UI thread is closing or replacing the handles: look at the flags and handles afresh.
      break;
  }
}

// The state whose reader thread this is (nothing on every other thread): the stop and start of the
// reader refuse to run on it, as the thread cannot join itself.
thread_local const State* t_readerOf = nullptr;

// Reads only while armed and runs until the connection state returns to Searching.
void ReaderThreadProc(State& state) {
  t_readerOf = &state;
  g_readerRunning = true;
  for (;;) {
    {
      const MutexLock lock(state.mutex);
      if (g_connState.Load() == ConnState::Searching) {
        state.readerStopping = true;
        break;
      }
    }
    if (!g_readerArmed.Load()) {
      FlagsChanged().WaitFor(
          [] { return g_readerArmed.Load() || g_connState.Load() == ConnState::Searching; }, IDLE_RECHECK);
      continue;
    }
    ReadOneReport(state);
  }
  g_readerRunning = false;
}

void LogClosed(DiagnosticLog& log, const LogSteps& steps, const ClosedHandles& closed) {
  if (closed.device) {
    LogLine(log, steps.closeDevice, *closed.device);
  }
  if (closed.read) {
    LogLine(log, steps.closeRead, *closed.read);
  }
}

}  // namespace

DeviceAccess::DeviceAccess(HidBackend& backend, ReportSink& sink, DeviceOptions options)
    : m_state(std::make_unique<State>(backend, sink, std::move(options))) {}

DeviceAccess::~DeviceAccess() {
  Shutdown();
}

bool DeviceAccess::FindDevice(std::uint16_t vendorId, std::uint16_t productId) {
  // Handles left by an earlier search are closed first, so that searches never pile them up.
  CloseDevice();
  State& state = *m_state;
  state.inUseSeen = false;
  const std::vector<std::string> paths = state.backend.EnumerateInterfaces();
  state.blockedText.clear();
  if (const std::optional<UnreadablePlace> failure = state.backend.LastEnumerationFailure()) {
    state.blockedText = UnreadableLine(*failure);
    if (std::string advice = UnreadableAdvice(*failure); advice != state.placeAdvised) {
      LogText(advice);
      state.notices.push_back(advice);
      state.placeAdvised = std::move(advice);
    }
  } else {
    state.placeAdvised.clear();
  }
  // A console that went away and comes back taken is news again.
  std::erase_if(state.inUseTold, [&paths](const std::string& told) {
    return std::find(paths.begin(), paths.end(), told) == paths.end();
  });
  for (const std::string& path : paths) {
    if (IsOtherThanChosen(state.options, path)) {
      continue;
    }
    if (const auto listed = state.backend.PeekAttributes(path);
        listed && !Matches(*listed, vendorId, productId)) {
      continue;
    }
    HidIdentity identity;
    if (!IsChosen(state, path, identity)) {
      continue;
    }
    const HidHandle handle = state.backend.Open(path, OpenMode::Synchronous);
    if (handle == INVALID_HID_HANDLE) {
      // Keyboards and mice that refuse us are nothing to report, but a console we may not open is
      // the one case where "not found" would mislead the user.
      if (state.backend.LastError().permissionDenied) {
        if (state.blockedText.empty()) {
          state.blockedText = PermissionLine(path);
        }
        if (state.permissionAdvised.insert(path).second) {
          LogText(PermissionAdvice(path));
          state.notices.push_back(PermissionAdvice(path));
        }
      }
      continue;
    }
    HidAttributes attributes;
    if (!state.backend.GetAttributes(handle, attributes) || !Matches(attributes, vendorId, productId)) {
      state.backend.Close(handle);
      continue;
    }
    // Before anything is written, even the wake-up: a console another updater has is as good as
    // absent to this one.
    const ClaimOutcome claim = state.backend.Claim(handle);
    if (claim != ClaimOutcome::Claimed) {
      if (claim == ClaimOutcome::Failed) {
        LogLastError(LABEL_CLAIM_FAILED);
      } else if (claim == ClaimOutcome::Unsupported) {
        LogText(LINE_CLAIM_UNSUPPORTED);
      }
      state.backend.Close(handle);
      state.inUseSeen = state.inUseSeen || claim == ClaimOutcome::InUse;
      if (state.inUseTold.insert(path).second) {
        state.notices.emplace_back(claim == ClaimOutcome::InUse ? NOTICE_IN_USE : NOTICE_CLAIM_FAILED);
      }
      continue;
    }
    // Free again: should another updater take it later, that is news.
    state.inUseTold.erase(path);

    HidCaps caps;
    if (!state.backend.GetCaps(handle, caps)) {
      caps = {};
    }
    // One capability query stands for as many steps as the backend names (three calls of the
    // Windows HID library, one descriptor read on hidraw).
    const LogSteps& steps = state.backend.StepNames();
    for (const std::string_view step : steps.caps) {
      LogLastError(step);
    }
    const HidHandle readHandle = state.backend.Open(path, OpenMode::Overlapped);
    LogLastError(steps.readHandle);
    if (readHandle == INVALID_HID_HANDLE) {
      // A console that cannot be read could never answer: it is not taken, and the next search
      // tries again.
      state.backend.Close(handle);
      continue;
    }
    if (!state.readEventCreated) {
      state.readEventCreated = state.backend.CreateReadEvent();
      LogLastError(steps.readEvent);
    }
    state.takePresentConsole = false;
    state.connectedPath = path;
    state.identity.reset();
    if (state.options.serialNumber || state.options.port) {
      state.identity = std::move(identity);
    }
    const MutexLock lock(state.mutex);
    state.deviceHandle = handle;
    state.readHandle = readHandle;
    state.caps = caps;
    state.openPath = path;
    ++state.writes;
    return true;
  }
  return false;
}

bool DeviceAccess::IsDevicePresent(std::uint16_t vendorId, std::uint16_t productId) {
  State& state = *m_state;
  if (state.takePresentConsole) {
    return false;
  }
  for (const std::string& path : state.backend.EnumerateInterfaces()) {
    if (IsOtherThanChosen(state.options, path)) {
      continue;
    }
    if (HidIdentity identity; !IsChosen(state, path, identity)) {
      continue;
    }
    // A console another updater is sending to is not one to be switched off.
    const bool ours = [&state, &path] {
      const MutexLock lock(state.mutex);
      return path == state.openPath && state.deviceHandle != INVALID_HID_HANDLE;
    }();
    if (const auto listed = state.backend.PeekAttributes(path)) {
      if (Matches(*listed, vendorId, productId) && (ours || !state.backend.ClaimedElsewhere(path))) {
        return true;
      }
      continue;
    }
    const HidHandle handle = state.backend.Open(path, OpenMode::Synchronous);
    if (handle == INVALID_HID_HANDLE) {
      continue;
    }
    HidAttributes attributes;
    const bool found =
        state.backend.GetAttributes(handle, attributes) && Matches(attributes, vendorId, productId);
    state.backend.Close(handle);
    if (found && (ours || !state.backend.ClaimedElsewhere(path))) {
      return true;
    }
  }
  return false;
}

HidIdentity DeviceAccess::ConnectedIdentity() {
  State& state = *m_state;
  if (!state.identity && !state.connectedPath.empty()) {
    state.identity = state.backend.Identify(state.connectedPath);
  }
  return state.identity.value_or(HidIdentity{});
}

const std::string& DeviceAccess::ConnectedPath() const {
  return m_state->connectedPath;
}

std::size_t DeviceAccess::OutputReportByteLength() const {
  const MutexLock lock(m_state->mutex);
  return m_state->deviceHandle == INVALID_HID_HANDLE ? 0 : m_state->caps.outputReportByteLength;
}

// Written on the UI thread only, which is also the only one that calls this: no lock needed.
const HidCaps& DeviceAccess::Caps() const TESSAVO_NO_THREAD_SAFETY_ANALYSIS {
  return m_state->caps;
}

bool DeviceAccess::WriteReport(OutputReport& report) {
  State& state = *m_state;
  MutexLock lock(state.mutex);
  if (state.deviceHandle == INVALID_HID_HANDLE) {
    lock.Unlock();
    LogText(LINE_CANT_WRITE);
    return false;
  }
  const std::size_t length = state.caps.outputReportByteLength;
  if (length == 0) {
    // A console that announces no output report cannot take one: as good as a failed write.
    CloseHandles(state, lock);
    lock.Unlock();
    LogText(LINE_CANT_WRITE);
    return false;
  }
  // The controller sizes the buffer after each search; growing it here too means a forgotten call
  // can never make the write read past the end of the buffer.
  report.EnsureLength(length);
  report.SetReportId();
  const HidHandle handle = state.deviceHandle;
  state.writeInProgress = true;
  lock.Unlock();
  const bool written = state.backend.Write(handle, report.Bytes().first(length));
  lock.Lock();
  state.writeInProgress = false;
  state.handlesChanged.notify_all();
  if (written) {
    ++state.writes;
    if (!state.options.logSuccessfulWrites) {
      // Once per report: no line, and no lookup of the system's message for success.
      return true;
    }
    const HidError success = state.backend.LastError();
    lock.Unlock();
    LogLine(m_log, state.backend.StepNames().write, success);
    return true;
  }
  // The write's own error, taken before anything was closed (the backend keeps it per thread, and
  // nothing was called on it since).
  const HidError error = state.backend.LastError();
  CloseHandles(state, lock);
  lock.Unlock();
  LogText(LINE_CANT_WRITE);
  LogLine(m_log, state.backend.StepNames().write, error);
  return false;
}

void DeviceAccess::CloseDevice() {
  MutexLock lock(m_state->mutex);
  const ClosedHandles closed = CloseHandles(*m_state, lock);
  lock.Unlock();
  LogClosed(m_log, m_state->backend.StepNames(), closed);
}

void DeviceAccess::StartReader() {
  State& state = *m_state;
  if (t_readerOf == &state) {
    // A handler run on the reader thread: this reader already serves the connection.
    return;
  }
  {
    const MutexLock lock(state.mutex);
    // A reader that has not seen Searching yet reads from whatever handles are current, so it
    // serves this connection too; a second one would compete with it for the reports.
    if (state.reader.joinable() && !state.readerStopping) {
      return;
    }
  }
  if (state.reader.joinable()) {
    state.reader.join();
  }
  {
    const MutexLock lock(state.mutex);
    state.readerStopping = false;
  }
  state.reader = std::thread(ReaderThreadProc, std::ref(state));
}

std::string DeviceAccess::BlockedText() {
  return m_state->blockedText;
}

std::vector<std::string> DeviceAccess::TakeNotices() {
  return std::exchange(m_state->notices, {});
}

bool DeviceAccess::InUseElsewhere() const {
  return m_state->inUseSeen;
}

void DeviceAccess::LogText(std::string_view text) {
  m_log.Append(text);
}

void DeviceAccess::LogLastError(std::string_view prefix) {
  LogLine(m_log, prefix, m_state->backend.LastError());
}

void DeviceAccess::Shutdown() {
  State& state = *m_state;
  if (t_readerOf == &state) {
    // The reader cannot join itself; the front end shuts down from its own thread once its loop
    // has ended.
    return;
  }
  // The stop sequence: Searching first, so that the reader ends instead of reading again; then the
  // handles are closed, which cancels a pending read and waits for it; then the thread is joined.
  const bool readerStarted = state.reader.joinable();
  if (readerStarted) {
    g_connState = ConnState::Searching;
  }
  {
    // Not logged: at shutdown the window that shows the log may already be gone.
    MutexLock lock(state.mutex);
    CloseHandles(state, lock);
  }
  if (readerStarted) {
    state.reader.join();
  }
}

}  // namespace tessavo
