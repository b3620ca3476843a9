// SPDX-License-Identifier: MIT
#pragma once

// The console's USB function as the host's transfers reach it: control requests answered at once,
// IN transfers on the interrupt endpoint held until the console has an input report for them, OUT
// transfers taken and their data joined into output reports by the report length (a big report
// comes as several 64-byte packets, in one transfer or in several), and transfers taken back by
// an unlink. The USB faults act here. Pure C++: the transport moves the bytes and the console
// answers the reports.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "sim/simulated_console.h"
#include "sim/usbip/usb_fault.h"
#include "sim/usbip/usbip_wire.h"

namespace tessavo::sim::usbip {

class UsbHidFunction {
 public:
  // Most input reports kept for a host that reads none; later ones are dropped, as a device
  // without room for them loses them.
  static constexpr std::size_t MAX_QUEUED_INPUT = 64;

  UsbHidFunction(const SimOptions& options, UsbFault fault);

  // What one command from the host means for the console.
  struct Effects {
    // Whole output reports, report ID 0 put back in front (the host sends unnumbered reports
    // without it), in the order they arrived.
    std::vector<std::vector<std::uint8_t>> outputReports;
    bool opened = false;             // a host began reading the interrupt endpoint (a handle was opened)
    bool closed = false;             // it stopped (its last handle was closed)
    bool unplug = false;             // the unplug fault: the connection is to end now
    bool reset = false;              // the reset fault: the port is to be reset now
    std::vector<std::string> notes;  // one line each, for a verbose log
  };

  // Handles one command; the answers due at once are appended to `answers`.
  void Handle(const HostCommand& command, std::vector<std::uint8_t>& answers, Effects& effects);
  // An input report from the console (report ID first), for the host's next IN transfer.
  void QueueInput(const InputReportBytes& report);
  // Answers held IN transfers with queued input reports.
  void Flush(std::vector<std::uint8_t>& answers);

  std::size_t QueuedInput() const { return m_input.size(); }
  std::size_t HeldInTransfers() const { return m_heldIn.size(); }
  std::size_t HeldOutTransfers() const { return m_heldOut.size(); }
  bool Configured() const { return m_configured; }

 private:
  struct HeldTransfer {
    std::uint32_t sequence = 0;
    std::uint32_t length = 0;
  };

  void Control(const HostCommand& command, std::vector<std::uint8_t>& answers, Effects& effects);
  void Out(const HostCommand& command, std::vector<std::uint8_t>& answers, Effects& effects);
  void In(const HostCommand& command, Effects& effects);
  void Unlink(const HostCommand& command, std::vector<std::uint8_t>& answers, Effects& effects);
  // The fault the OUT transfer now arriving meets, if any.
  UsbFaultKind FaultForNextOut();

  const SimOptions m_options;
  const UsbFault m_fault;
  const std::size_t m_reportDataBytes;  // an output report's bytes on the wire (no ID byte)
  bool m_configured = false;
  bool m_reading = false;  // the host keeps an IN transfer pending (a handle is open)
  bool m_outHalted = false;
  bool m_resetDone = false;
  unsigned m_outputReports = 0;  // whole output reports joined so far, the wake-ups included
  std::vector<std::uint8_t> m_partial;
  std::deque<HeldTransfer> m_heldIn;
  std::deque<HeldTransfer> m_heldOut;  // OUT transfers the fault leaves unanswered
  std::deque<InputReportBytes> m_input;
};

}  // namespace tessavo::sim::usbip
