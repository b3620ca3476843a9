// SPDX-License-Identifier: MIT
#pragma once

// The messages of a USB/IP connection as the device side reads and writes them. Every message
// starts with a header of 48 bytes, its fields big-endian 32-bit words:
//
//   offset  0  command (1 submit, 2 unlink from the host; 3 and 4 their answers)
//   offset  4  sequence number (the host's, per connection; an answer repeats the command's)
//   offset  8  device id,  offset 12  direction (0 out, 1 in),  offset 16  endpoint number
//   submit:         20 transfer flags, 24 transfer length, 28 start frame, 32 isochronous
//                   packets, 36 interval, 40 the control request's setup packet (8 bytes, as on USB)
//   submit answer:  20 status (0 or a negative Linux errno), 24 actual length, 28 start frame,
//                   32 isochronous packets, 36 error count, 40 unused
//   unlink:         20 the sequence number of the submit to take back, 24 unused
//   unlink answer:  20 status (-ECONNRESET: taken back; 0: it had already been answered)
//
// An out submit carries its data after the header, an answer to an in submit the data read;
// isochronous packet descriptors (16 bytes each) would follow, which this device never has but
// skips. Pure C++: the transport moves the bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessavo::sim::usbip {

inline constexpr std::size_t HEADER_BYTES = 48;
inline constexpr std::size_t ISO_DESCRIPTOR_BYTES = 16;
// More than any transfer of this device; a bigger one is taken as a broken stream.
inline constexpr std::uint32_t MAX_TRANSFER_BYTES = 1U << 20U;

enum class Command : std::uint32_t { Submit = 1, Unlink = 2, SubmitAnswer = 3, UnlinkAnswer = 4 };
enum class Direction : std::uint32_t { Out = 0, In = 1 };

// The statuses an answer carries, as the Linux host reads them whatever system writes them.
inline constexpr std::int32_t STATUS_OK = 0;
inline constexpr std::int32_t STATUS_STALL = -32;      // -EPIPE
inline constexpr std::int32_t STATUS_UNLINKED = -104;  // -ECONNRESET

// A control request's setup packet (its 16-bit fields little-endian on the wire, as on USB).
struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};

// One command from the host.
struct HostCommand {
  Command command = Command::Submit;
  std::uint32_t sequence = 0;
  std::uint32_t deviceId = 0;
  Direction direction = Direction::Out;
  std::uint32_t endpoint = 0;
  std::uint32_t transferLength = 0;  // submit: the bytes asked for (in) or carried (out)
  SetupPacket setup;                 // submit to endpoint 0
  std::uint32_t unlinkSequence = 0;  // unlink
  std::vector<std::uint8_t> data;    // an out submit's data
};

// What the front of a received stream holds.
struct Framing {
  enum class Kind : std::uint8_t { NeedMore, Whole, Broken };
  Kind kind = Kind::NeedMore;
  std::size_t bytes = 0;  // Whole: the command's length in the stream
  std::string why;        // Broken: what is wrong
};
Framing FrameCommand(std::span<const std::uint8_t> stream);
// The whole command at the front of `stream` (FrameCommand said Whole).
HostCommand ParseCommand(std::span<const std::uint8_t> stream);

// The answers, appended to what the transport is about to send.
void AppendSubmitAnswer(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t status,
                        std::uint32_t actualLength, std::span<const std::uint8_t> inData = {});
void AppendUnlinkAnswer(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t status);

// A host's command as the wire carries it (for tests, and the host's side of a test).
std::vector<std::uint8_t> EncodeCommand(const HostCommand& command);

}  // namespace tessavo::sim::usbip
