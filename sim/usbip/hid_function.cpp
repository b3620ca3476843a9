// SPDX-License-Identifier: MIT
#include "sim/usbip/hid_function.h"

#include <algorithm>
#include <cstdio>

#include "sim/usbip/control_requests.h"
#include "sim/usbip/usb_descriptors.h"

namespace tessavo::sim::usbip {
namespace {

// The two wake-ups come before the first data report.
constexpr unsigned WAKE_UPS = 2;

}  // namespace

// The option's length counts the ID byte, which is not on the wire: 65 gives 64 data bytes. It
// must be at least 2, since the joining loop in Out ends only by taking bytes out of m_partial.
UsbHidFunction::UsbHidFunction(const SimOptions& options, UsbFault fault)
    : m_options(options), m_fault(fault), m_reportDataBytes(options.outputReportByteLength - 1U) {}

// An unlink is sorted out first because it names a transfer by sequence number, whatever its
// endpoint. Control requests and stalls are answered before this returns, while IN transfers wait
// for Flush.
void UsbHidFunction::Handle(const HostCommand& command, std::vector<std::uint8_t>& answers,
                            Effects& effects) {
  if (command.command == Command::Unlink) {
    Unlink(command, answers, effects);
    return;
  }
  if (command.endpoint == 0) {
    Control(command, answers, effects);
    return;
  }
  if (command.endpoint != INTERRUPT_ENDPOINT) {
    AppendSubmitAnswer(answers, command.sequence, STATUS_STALL, 0);
    effects.notes.push_back("a transfer to endpoint " + std::to_string(command.endpoint) + ": stalled");
    return;
  }
  if (command.direction == Direction::In) {
    In(command, effects);
    return;
  }
  Out(command, answers, effects);
}

// The state changes come before the answer is written, so a host that sees the answer finds the
// endpoint already fresh.
void UsbHidFunction::Control(const HostCommand& command, std::vector<std::uint8_t>& answers,
                             Effects& effects) {
  ControlAnswer answer = AnswerControl(m_options, command.setup);
  // The setup packet's length and the transfer's agree from a sound host; the transfer's buffer
  // is what can take the data.
  if (answer.data.size() > command.transferLength) {
    // An 18-byte answer to a transfer of 8 keeps its first 8 bytes.
    answer.data.resize(command.transferLength);
  }
  if (answer.configured) {
    // A device configured (again, after a reset) starts with its endpoints fresh.
    m_configured = true;
    // Half a report left in m_partial would be joined to the next bytes and shift every later
    // report. m_outputReports and m_resetDone are kept, so the fault's count runs on and a reset
    // already asked for is not asked for again.
    m_outHalted = false;
    m_partial.clear();
  }
  // This ends the halt but not its cause: the report count has not moved, so under a Stall fault
  // the next OUT transfer halts the endpoint again.
  if (answer.clearsOutHalt) {
    m_outHalted = false;
  }
  if (answer.stall) {
    AppendSubmitAnswer(answers, command.sequence, STATUS_STALL, 0);
    char request[48];
    std::snprintf(request, sizeof request, "control request %02X %02X %04X %04X: stalled",
                  command.setup.requestType, command.setup.request, command.setup.value, command.setup.index);
    effects.notes.emplace_back(request);
    return;
  }
  // For an OUT request the length reported is what the host sent, and no data goes back.
  const auto actual = command.direction == Direction::In ? static_cast<std::uint32_t>(answer.data.size())
                                                         : static_cast<std::uint32_t>(command.data.size());
  AppendSubmitAnswer(answers, command.sequence, STATUS_OK, actual,
                     command.direction == Direction::In ? std::span<const std::uint8_t>(answer.data)
                                                        : std::span<const std::uint8_t>());
}

// Counts from whole reports already joined, so each packet of a report in progress gets the same
// number. With atDataReport 3 the threshold is 5: four reports pass, two of them wake-ups, and the
// next transfer meets the fault. 0 counts as 1. Call it once for a transfer, as it uses up the
// reset.
UsbFaultKind UsbHidFunction::FaultForNextOut() {
  if (m_fault.kind == UsbFaultKind::None) {
    return UsbFaultKind::None;
  }
  const unsigned report = m_outputReports + 1;
  if (report < WAKE_UPS + std::max(1U, m_fault.atDataReport)) {
    return UsbFaultKind::None;
  }
  if (m_fault.kind == UsbFaultKind::Reset) {
    if (m_resetDone) {
      return UsbFaultKind::None;
    }
    m_resetDone = true;
  }
  return m_fault.kind;
}

void UsbHidFunction::Out(const HostCommand& command, std::vector<std::uint8_t>& answers, Effects& effects) {
  // Used in the notes only: with two reports joined the next is data report 1, and a wake-up gives
  // 0.
  const unsigned dataReport = m_outputReports + 1 > WAKE_UPS ? m_outputReports + 1 - WAKE_UPS : 0;
  // Checked before the fault, so repeated stalls add no further notes.
  if (m_outHalted) {
    AppendSubmitAnswer(answers, command.sequence, STATUS_STALL, 0);
    return;
  }
  switch (FaultForNextOut()) {
    case UsbFaultKind::None:
      break;
    case UsbFaultKind::Stall:
      m_outHalted = true;
      AppendSubmitAnswer(answers, command.sequence, STATUS_STALL, 0);
      effects.notes.push_back("USB fault: data report " + std::to_string(dataReport) +
                              ": the OUT endpoint stalls");
      return;
    case UsbFaultKind::Nak:
      // No answer is written, so the transfer stays pending on the host until an unlink takes it
      // back. Its data is neither joined nor counted.
      m_heldOut.push_back({.sequence = command.sequence, .length = command.transferLength});
      effects.notes.push_back("USB fault: data report " + std::to_string(dataReport) +
                              ": the OUT endpoint takes nothing");
      return;
    case UsbFaultKind::Unplug:
      m_heldOut.push_back({.sequence = command.sequence, .length = command.transferLength});
      effects.unplug = true;
      effects.notes.push_back("USB fault: data report " + std::to_string(dataReport) +
                              ": unplugged while it is sent");
      return;
    case UsbFaultKind::Reset:
      m_heldOut.push_back({.sequence = command.sequence, .length = command.transferLength});
      effects.reset = true;
      effects.notes.push_back("USB fault: data report " + std::to_string(dataReport) +
                              ": the port is reset while it is sent");
      return;
  }
  // The transfer is answered in full even when its bytes complete no report; they wait in
  // m_partial.
  AppendSubmitAnswer(answers, command.sequence, STATUS_OK, static_cast<std::uint32_t>(command.data.size()));
  m_partial.insert(m_partial.end(), command.data.begin(), command.data.end());
  // With 100 data bytes to a report, two transfers of 64 make one report and leave 28 bytes for
  // the next. One large transfer can complete several.
  while (m_partial.size() >= m_reportDataBytes) {
    std::vector<std::uint8_t> report;
    report.reserve(m_reportDataBytes + 1);
    report.push_back(0);
    report.insert(report.end(), m_partial.begin(),
                  m_partial.begin() + static_cast<std::ptrdiff_t>(m_reportDataBytes));
    m_partial.erase(m_partial.begin(), m_partial.begin() + static_cast<std::ptrdiff_t>(m_reportDataBytes));
    effects.outputReports.push_back(std::move(report));
    ++m_outputReports;
  }
}

// Takes no answers because a reading transfer is only held here, even when input is already
// queued; Flush pairs the two.
void UsbHidFunction::In(const HostCommand& command, Effects& effects) {
  // m_reading stays set while m_heldIn is briefly empty between Flush and the host's next
  // transfer, so opened is told once for each opening.
  if (!m_reading) {
    m_reading = true;
    effects.opened = true;
  }
  m_heldIn.push_back({.sequence = command.sequence, .length = command.transferLength});
}

void UsbHidFunction::Unlink(const HostCommand& command, std::vector<std::uint8_t>& answers,
                            Effects& effects) {
  // Compares with the sequence being taken back; the answer carries the unlink's own sequence.
  const auto matches = [&](const HeldTransfer& held) { return held.sequence == command.unlinkSequence; };
  if (const auto in = std::find_if(m_heldIn.begin(), m_heldIn.end(), matches); in != m_heldIn.end()) {
    m_heldIn.erase(in);
    AppendUnlinkAnswer(answers, command.sequence, STATUS_UNLINKED);
    // The host takes its reading transfer back when its last handle closes.
    if (m_heldIn.empty() && m_reading) {
      m_reading = false;
      // Input left over here would otherwise be read by the next host to open the device.
      m_input.clear();
      effects.closed = true;
    }
    return;
  }
  if (const auto out = std::find_if(m_heldOut.begin(), m_heldOut.end(), matches); out != m_heldOut.end()) {
    m_heldOut.erase(out);
    AppendUnlinkAnswer(answers, command.sequence, STATUS_UNLINKED);
    effects.notes.emplace_back("the host took back an OUT transfer the endpoint did not take");
    return;
  }
  // Already answered: the answer is on its way, nothing is taken back.
  AppendUnlinkAnswer(answers, command.sequence, STATUS_OK);
}

void UsbHidFunction::QueueInput(const InputReportBytes& report) {
  // With no handle open the host reads nothing: what the console says then is lost, as it is on a
  // real bus, and never reaches the next host to open it.
  if (m_reading && m_input.size() < MAX_QUEUED_INPUT) {
    // At the limit the newest report is dropped and the 64 older ones keep their order.
    m_input.push_back(report);
  }
}

// Pairs the oldest transfer with the oldest report until either queue is empty; what is left waits
// for the next call.
void UsbHidFunction::Flush(std::vector<std::uint8_t>& answers) {
  while (!m_heldIn.empty() && !m_input.empty()) {
    // A copy, since pop_front destroys the element. The report is held by reference and so is
    // popped only after its bytes are appended.
    const HeldTransfer held = m_heldIn.front();
    m_heldIn.pop_front();
    const InputReportBytes& report = m_input.front();
    // An unnumbered input report travels without its ID byte; a report longer than the transfer
    // asked for would be a host's fault and is cut to it.
    const std::size_t size = std::min<std::size_t>(report.size() - 1, held.length);
    AppendSubmitAnswer(answers, held.sequence, STATUS_OK, static_cast<std::uint32_t>(size),
                       std::span<const std::uint8_t>(report).subspan(1, size));
    m_input.pop_front();
  }
}

}  // namespace tessavo::sim::usbip
