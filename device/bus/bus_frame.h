// SPDX-License-Identifier: MIT
#pragma once

// Frames of the virtual HID bus: a folder of Unix stream sockets, one per device. Each frame is
//   offset 0: kind ('D' device description, 'O' output report, 'I' input report)
//   offset 1: 0
//   offset 2: body length, u16 little-endian
//   offset 4: body
// 'D' (device to host, first on every connection): vendor id, product id, input report byte length,
// output report byte length, each u16 little-endian; optionally followed by the product name (UTF-8),
// and after it, each behind a 0 byte, the serial number and the port (text that names where the
// device is plugged in). Fields after a further 0 byte are for later extensions and are ignored.
// 'O' (host to device): one output report of exactly the output report byte length, report ID first.
// 'I' (device to host): one input report of exactly the input report byte length, report ID first.
// A frame of unknown kind or wrong length is a protocol error: the side that sees it closes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessavo::bus {

inline constexpr std::size_t FRAME_HEADER_LENGTH = 4;
inline constexpr std::size_t DESCRIPTION_LENGTH = 8;  // without the optional product name
inline constexpr std::size_t MAX_BODY_LENGTH = 0xFFFF;
inline constexpr const char* SOCKET_SUFFIX = ".sock";

enum class FrameKind : std::uint8_t {
  Description = 'D',
  OutputReport = 'O',
  InputReport = 'I',
};

struct Description {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t inputReportByteLength = 0;
  std::uint16_t outputReportByteLength = 0;
  std::string productName;
  std::string serialNumber;  // empty: the device has none
  std::string port;          // empty: the device does not say
};

struct FrameHeader {
  FrameKind kind{};
  std::uint16_t bodyLength = 0;
};

// The header of a frame with a body of `bodyLength` bytes (at most MAX_BODY_LENGTH): a sender that
// sends it and the body side by side (one gathered send) copies nothing and allocates nothing.
std::array<std::uint8_t, FRAME_HEADER_LENGTH> EncodeHeader(FrameKind kind, std::size_t bodyLength);
// Header and body of one frame, ready to send. The body must not exceed MAX_BODY_LENGTH.
std::vector<std::uint8_t> EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body);
std::vector<std::uint8_t> EncodeDescription(const Description& description);

// Nothing when the header is malformed (unknown kind, or byte 1 not 0).
std::optional<FrameHeader> DecodeHeader(std::span<const std::uint8_t, FRAME_HEADER_LENGTH> header);
// Nothing when the body is too short or names a zero report length.
std::optional<Description> DecodeDescription(std::span<const std::uint8_t> body);

// Reassembles frames from a byte stream that arrives in pieces of any size (for readers that cannot
// block on exact reads, and for fuzzing). After an error it stays in error.
class FrameReader {
 public:
  struct Frame {
    FrameKind kind{};
    std::vector<std::uint8_t> body;
  };
  // A frame where it lies in the reader's buffer: valid until the next Feed.
  struct FrameView {
    FrameKind kind{};
    std::span<const std::uint8_t> body;
  };
  enum class Status : std::uint8_t { NeedMore, FrameReady, ProtocolError };

  // Takes bytes; call Next() until it stops returning FrameReady.
  void Feed(std::span<const std::uint8_t> bytes);
  Status Next(Frame& frame);
  // The same without copying the body (a reader on the hot path).
  Status Next(FrameView& frame);

 private:
  std::vector<std::uint8_t> m_pending;
  std::size_t m_consumed = 0;
  bool m_error = false;
};

}  // namespace tessavo::bus
