// SPDX-License-Identifier: MIT
#include "sim/in_process_backend.h"

#include <utility>

#include "sim/in_process_core.h"

namespace tessavo::sim {
namespace {

// Worded as the Windows HID stack words them, since wine is where this backend matters most.
HidError ErrorFor(CoreFailure failure) {
  // There is no default label, so a compiler that checks enum switches can point out a CoreFailure
  // added without its wording here. None leaves the switch and gets code 0.
  switch (failure) {
    case CoreFailure::None:
      break;
    case CoreFailure::NotFound:
      return {2, "The system cannot find the file specified.", false};
    case CoreFailure::BadHandle:
      return {6, "The handle is invalid.", false};
    case CoreFailure::Gone:
      return {1167, "The device is not connected.", false};
    case CoreFailure::BadLength:
      return {87, "The parameter is incorrect.", false};
  }
  return {0, "The operation completed successfully.", false};
}

// The error of the last call on this thread, whichever in-process backend it went to.
thread_local HidError t_lastError = ErrorFor(CoreFailure::None);

// Success overwrites an earlier error as well, so the stored value describes the latest noted
// call. Returning true only for None lets callers pass the result straight on.
bool Note(CoreFailure failure) {
  t_lastError = ErrorFor(failure);
  return failure == CoreFailure::None;
}

// Adapts the core to HidBackend and has no state but the shared core. The last error belongs to
// the thread, not to the object: read it on the thread that made the call, before that thread
// calls another in-process backend.
class InProcessBackend final : public HidBackend {
 public:
  explicit InProcessBackend(std::shared_ptr<InProcessCore> core) : m_core(std::move(core)) {}

  std::vector<std::string> EnumerateInterfaces() override {
    Note(CoreFailure::None);
    // Comes before the check because the first search is what starts the countdown of a console
    // with an appearDelay. A console that is still off gives an empty list with error 0, not a
    // failure.
    m_core->NoteSearch();
    if (!m_core->Reachable()) {
      return {};
    }
    return {m_core->Path()};
  }

  // The mode makes no difference here. A wrong path and a console that is off both end as
  // NotFound, code 2.
  HidHandle Open(const std::string& path, OpenMode /*mode*/) override {
    HidHandle handle = INVALID_HID_HANDLE;
    return Note(m_core->Open(path, handle)) ? handle : INVALID_HID_HANDLE;
  }

  bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
    if (!Note(m_core->Check(handle))) {
      return false;
    }
    attributes = {m_core->Options().vendorId, m_core->Options().productId};
    return true;
  }

  // Compares only the path, so it answers while the console is off too, and it leaves the last
  // error as it was.
  HidIdentity Identify(const std::string& path) override {
    if (path != m_core->Path()) {
      return {};
    }
    const SimOptions& options = m_core->Options();
    return {.productName = options.productName, .serialNumber = options.serialNumber, .port = options.port};
  }

  bool GetCaps(HidHandle handle, HidCaps& caps) override {
    if (!Note(m_core->Check(handle))) {
      return false;
    }
    caps = {m_core->Options().inputReportByteLength, m_core->Options().outputReportByteLength};
    return true;
  }

  // True means the report was queued for the console's thread, not that the console has handled
  // it. A length other than outputReportByteLength fails with code 87.
  bool Write(HidHandle handle, std::span<const std::uint8_t> report) override {
    return Note(m_core->Write(handle, report));
  }

  ReadOutcome Read(HidHandle handle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received) override {
    CoreFailure failure = CoreFailure::None;
    const ReadOutcome outcome = m_core->Read(handle, buffer, timeout, received, failure);
    // Timeouts and cancels come back with None, so after them LastError reports success and only
    // the outcome tells them apart.
    Note(failure);
    return outcome;
  }

  void Cancel(HidHandle handle) override { m_core->Cancel(handle); }

  bool Close(HidHandle handle) override { return Note(m_core->Close(handle)); }

  ClaimOutcome Claim(HidHandle handle) override {
    CoreFailure failure = CoreFailure::None;
    const ClaimOutcome outcome = m_core->Claim(handle, failure);
    // InUse also carries None: a claim held by another handle shows in the outcome, not in
    // LastError.
    Note(failure);
    return outcome;
  }

  bool ClaimedElsewhere(const std::string& path) override {
    Note(CoreFailure::None);
    // Counts a claim by any handle on the console present now, whichever backend of this core
    // opened it.
    return path == m_core->Path() && m_core->Claimed();
  }

  HidError LastError() override { return t_lastError; }

 private:
  std::shared_ptr<InProcessCore> m_core;
};

}  // namespace

InProcessConsole::InProcessConsole(SimOptions options)
    : m_core(std::make_shared<InProcessCore>(std::move(options))) {}

// Gives up one reference; the core's thread is stopped and joined when the last backend has gone
// too.
InProcessConsole::~InProcessConsole() = default;

std::unique_ptr<HidBackend> InProcessConsole::MakeBackend() const {
  return std::make_unique<InProcessBackend>(m_core);
}

std::string InProcessConsole::Path() const {
  return m_core->Path();
}
bool InProcessConsole::Present() const {
  return m_core->Present();
}
void InProcessConsole::Unplug() {
  m_core->Unplug();
}
SimRecord InProcessConsole::Record() const {
  return m_core->Record();
}

bool InProcessConsole::WaitForConsole(unsigned number, std::chrono::milliseconds timeout) const {
  return m_core->WaitForConsole(number, timeout);
}

bool InProcessConsole::WaitUntilDone(std::chrono::milliseconds timeout) const {
  return m_core->WaitUntilDone(timeout);
}

std::unique_ptr<HidBackend> MakeInProcessBackend(SimOptions options) {
  return std::make_unique<InProcessBackend>(std::make_shared<InProcessCore>(std::move(options)));
}

}  // namespace tessavo::sim
