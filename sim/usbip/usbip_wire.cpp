// SPDX-License-Identifier: MIT
#include "sim/usbip/usbip_wire.h"

namespace tessavo::sim::usbip {
namespace {

constexpr std::size_t AT_COMMAND = 0;
constexpr std::size_t AT_SEQUENCE = 4;
constexpr std::size_t AT_DEVICE = 8;
constexpr std::size_t AT_DIRECTION = 12;
constexpr std::size_t AT_ENDPOINT = 16;
constexpr std::size_t AT_FLAGS_OR_STATUS = 20;  // submit: flags; answers: status; unlink: its target
constexpr std::size_t AT_LENGTH = 24;           // submit: transfer length; its answer: actual length
constexpr std::size_t AT_PACKETS = 32;
constexpr std::size_t AT_SETUP = 40;
// A submit that is not isochronous says 0 packets, or all ones.
constexpr std::uint32_t NO_PACKETS = 0xFFFF'FFFFU;

std::uint32_t ReadU32BigEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24U) | (std::uint32_t{bytes[at + 1]} << 16U) |
         (std::uint32_t{bytes[at + 2]} << 8U) | std::uint32_t{bytes[at + 3]};
}

std::uint16_t ReadU16LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
}

void WriteU32BigEndian(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 24U);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 16U);
  bytes[at + 2] = static_cast<std::uint8_t>(value >> 8U);
  bytes[at + 3] = static_cast<std::uint8_t>(value);
}

void WriteU16LittleEndian(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFFU);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8U);
}

std::span<std::uint8_t> AppendHeader(std::vector<std::uint8_t>& out, Command command,
                                     std::uint32_t sequence) {
  const std::size_t start = out.size();
  out.resize(start + HEADER_BYTES, 0);
  const std::span<std::uint8_t> header(out.data() + start, HEADER_BYTES);
  WriteU32BigEndian(header, AT_COMMAND, static_cast<std::uint32_t>(command));
  WriteU32BigEndian(header, AT_SEQUENCE, sequence);
  // The answers leave device id, direction and endpoint 0: the host matches them by sequence.
  return header;
}

}  // namespace

Framing FrameCommand(std::span<const std::uint8_t> stream) {
  if (stream.size() < HEADER_BYTES) {
    return {};
  }
  const std::uint32_t command = ReadU32BigEndian(stream, AT_COMMAND);
  const std::uint32_t direction = ReadU32BigEndian(stream, AT_DIRECTION);
  if (direction > static_cast<std::uint32_t>(Direction::In)) {
    return {.kind = Framing::Kind::Broken, .bytes = 0, .why = "direction " + std::to_string(direction)};
  }
  if (command == static_cast<std::uint32_t>(Command::Unlink)) {
    return {.kind = Framing::Kind::Whole, .bytes = HEADER_BYTES, .why = {}};
  }
  if (command != static_cast<std::uint32_t>(Command::Submit)) {
    return {.kind = Framing::Kind::Broken,
            .bytes = 0,
            .why = "command " + std::to_string(command) + " from the host"};
  }
  const std::uint32_t length = ReadU32BigEndian(stream, AT_LENGTH);
  if (length > MAX_TRANSFER_BYTES) {
    return {.kind = Framing::Kind::Broken,
            .bytes = 0,
            .why = "a transfer of " + std::to_string(length) + " bytes"};
  }
  const bool out = direction == static_cast<std::uint32_t>(Direction::Out);
  const std::uint32_t packets = ReadU32BigEndian(stream, AT_PACKETS);
  const std::size_t isoBytes =
      packets == NO_PACKETS || packets > MAX_TRANSFER_BYTES ? 0 : packets * ISO_DESCRIPTOR_BYTES;
  const std::size_t whole = HEADER_BYTES + (out ? length : 0) + isoBytes;
  if (stream.size() < whole) {
    return {};
  }
  return {.kind = Framing::Kind::Whole, .bytes = whole, .why = {}};
}

HostCommand ParseCommand(std::span<const std::uint8_t> stream) {
  HostCommand command;
  command.command = static_cast<Command>(ReadU32BigEndian(stream, AT_COMMAND));
  command.sequence = ReadU32BigEndian(stream, AT_SEQUENCE);
  command.deviceId = ReadU32BigEndian(stream, AT_DEVICE);
  command.direction = ReadU32BigEndian(stream, AT_DIRECTION) == 0 ? Direction::Out : Direction::In;
  command.endpoint = ReadU32BigEndian(stream, AT_ENDPOINT);
  if (command.command == Command::Unlink) {
    command.unlinkSequence = ReadU32BigEndian(stream, AT_FLAGS_OR_STATUS);
    return command;
  }
  command.transferLength = ReadU32BigEndian(stream, AT_LENGTH);
  command.setup = {.requestType = stream[AT_SETUP],
                   .request = stream[AT_SETUP + 1],
                   .value = ReadU16LittleEndian(stream, AT_SETUP + 2),
                   .index = ReadU16LittleEndian(stream, AT_SETUP + 4),
                   .length = ReadU16LittleEndian(stream, AT_SETUP + 6)};
  if (command.direction == Direction::Out) {
    const auto data = stream.subspan(HEADER_BYTES, command.transferLength);
    command.data.assign(data.begin(), data.end());
  }
  return command;
}

void AppendSubmitAnswer(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t status,
                        std::uint32_t actualLength, std::span<const std::uint8_t> inData) {
  const std::span<std::uint8_t> header = AppendHeader(out, Command::SubmitAnswer, sequence);
  WriteU32BigEndian(header, AT_FLAGS_OR_STATUS, static_cast<std::uint32_t>(status));
  WriteU32BigEndian(header, AT_LENGTH, actualLength);
  out.insert(out.end(), inData.begin(), inData.end());
}

void AppendUnlinkAnswer(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t status) {
  const std::span<std::uint8_t> header = AppendHeader(out, Command::UnlinkAnswer, sequence);
  WriteU32BigEndian(header, AT_FLAGS_OR_STATUS, static_cast<std::uint32_t>(status));
}

std::vector<std::uint8_t> EncodeCommand(const HostCommand& command) {
  std::vector<std::uint8_t> out(HEADER_BYTES, 0);
  const std::span<std::uint8_t> header(out);
  WriteU32BigEndian(header, AT_COMMAND, static_cast<std::uint32_t>(command.command));
  WriteU32BigEndian(header, AT_SEQUENCE, command.sequence);
  WriteU32BigEndian(header, AT_DEVICE, command.deviceId);
  WriteU32BigEndian(header, AT_DIRECTION, static_cast<std::uint32_t>(command.direction));
  WriteU32BigEndian(header, AT_ENDPOINT, command.endpoint);
  if (command.command == Command::Unlink) {
    WriteU32BigEndian(header, AT_FLAGS_OR_STATUS, command.unlinkSequence);
    return out;
  }
  const std::uint32_t length = command.direction == Direction::Out
                                   ? static_cast<std::uint32_t>(command.data.size())
                                   : command.transferLength;
  WriteU32BigEndian(header, AT_LENGTH, length);
  header[AT_SETUP] = command.setup.requestType;
  header[AT_SETUP + 1] = command.setup.request;
  WriteU16LittleEndian(header, AT_SETUP + 2, command.setup.value);
  WriteU16LittleEndian(header, AT_SETUP + 4, command.setup.index);
  WriteU16LittleEndian(header, AT_SETUP + 6, command.setup.length);
  if (command.direction == Direction::Out) {
    out.insert(out.end(), command.data.begin(), command.data.end());
  }
  return out;
}

}  // namespace tessavo::sim::usbip
