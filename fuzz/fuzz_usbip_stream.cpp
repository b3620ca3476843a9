// SPDX-License-Identifier: MIT
// The simulated USB console's side of a USB/IP connection on arbitrary byte streams from the host:
// the stream is cut into commands exactly as their lengths say (never past its end), a command
// encodes back to the bytes it came from, and whatever the host sends, the device's answers are
// well formed: whole headers, each answering a command it was sent, data only where an IN
// transfer asked for it and no more than it asked.
//
// Input: the host's stream.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "fuzz/fuzz_require.h"
#include "sim/usbip/hid_function.h"
#include "sim/usbip/usbip_wire.h"

namespace tessavo::fuzz {
namespace {

using namespace sim::usbip;

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24U) | (std::uint32_t{bytes[at + 1]} << 16U) |
         (std::uint32_t{bytes[at + 2]} << 8U) | bytes[at + 3];
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  const std::span<const std::uint8_t> stream(data, size);
  tessavo::sim::SimOptions options;
  options.outputReportByteLength = 70;  // reports of two packets, joined often
  UsbHidFunction function(options, UsbFault{.kind = UsbFaultKind::Stall, .atDataReport = 3});
  std::vector<std::uint8_t> answers;
  // What each answer may carry: its command's IN length (0 for OUT), by sequence number.
  std::map<std::uint32_t, std::uint32_t> asked;
  std::size_t at = 0;
  for (;;) {
    const std::span<const std::uint8_t> rest = stream.subspan(at);
    const Framing framing = FrameCommand(rest);
    if (framing.kind != Framing::Kind::Whole) {
      break;
    }
    FUZZ_REQUIRE(framing.bytes >= HEADER_BYTES && framing.bytes <= rest.size());
    const HostCommand command = ParseCommand(rest);
    const std::vector<std::uint8_t> again = EncodeCommand(command);
    FUZZ_REQUIRE(again.size() <= framing.bytes);
    // The fields the device reads come back as they were; unused words encode as 0.
    FUZZ_REQUIRE(std::equal(again.begin(), again.begin() + 20, rest.begin()));
    at += framing.bytes;
    // A host numbers its commands one by one; the answers are told apart by those numbers.
    if (asked.count(command.sequence) != 0) {
      continue;
    }
    asked.emplace(command.sequence, command.command == Command::Submit && command.direction == Direction::In
                                        ? command.transferLength
                                        : 0);
    UsbHidFunction::Effects effects;
    function.Handle(command, answers, effects);
    for (const auto& report : effects.outputReports) {
      FUZZ_REQUIRE(report.size() == options.outputReportByteLength && report[0] == 0);
      function.QueueInput(std::vector<std::uint8_t>(options.inputReportByteLength, 0x06));
    }
    function.Flush(answers);
  }
  for (std::size_t reply = 0; reply < answers.size();) {
    FUZZ_REQUIRE(reply + HEADER_BYTES <= answers.size());
    const std::span<const std::uint8_t> header(answers.data() + reply, HEADER_BYTES);
    const std::uint32_t kind = U32(header, 0);
    FUZZ_REQUIRE(kind == 3 || kind == 4);
    const auto sent = asked.find(U32(header, 4));
    FUZZ_REQUIRE(sent != asked.end());
    std::size_t carried = 0;
    if (kind == 3 && sent->second > 0 && static_cast<std::int32_t>(U32(header, 20)) == STATUS_OK) {
      carried = U32(header, 24);
      FUZZ_REQUIRE(carried <= sent->second);
    }
    asked.erase(sent);
    reply += HEADER_BYTES + carried;
    FUZZ_REQUIRE(reply <= answers.size());
  }
  return 0;
}
