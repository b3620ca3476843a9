// SPDX-License-Identifier: MIT
#pragma once

// The reports that travel between the updater and the console, and the statuses the console answers
// with. This is the one place that knows the byte layout of either direction.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "transfer/gcc_false_positive.h"

namespace tessavo {

inline constexpr std::uint16_t DEVICE_VENDOR_ID = 0x4242;
inline constexpr std::uint16_t DEVICE_PRODUCT_ID = 0xC003;

// Output report: byte 0 report ID (always 0), bytes 1-2 payload length (u16 little-endian), payload.
inline constexpr std::size_t REPORT_ID_OFFSET = 0;
inline constexpr std::size_t LENGTH_OFFSET = 1;
inline constexpr std::size_t PAYLOAD_OFFSET = 3;
inline constexpr std::uint16_t WAKE_LENGTH = 3;
// The buffer reserved for output reports; a console that announces longer reports gets a longer one.
inline constexpr std::size_t OUTPUT_REPORT_RESERVED = 2244;

// Input report: byte 0 report ID (not examined), byte 1 status, byte 2 text length (signed 8-bit),
// then the text bytes.
inline constexpr std::size_t STATUS_OFFSET = 1;
inline constexpr std::size_t TEXT_LENGTH_OFFSET = 2;
inline constexpr std::size_t TEXT_OFFSET = 3;
// Report ID, status, length and 8 text bytes.
inline constexpr std::size_t INPUT_REPORT_RESERVED = 11;

inline constexpr std::uint8_t STATUS_ACK = 0xA9;
inline constexpr std::uint8_t STATUS_REPEAT = 0xB6;
inline constexpr std::uint8_t STATUS_ERROR = 0xC8;
inline constexpr std::uint8_t STATUS_TEXT_MORE = 0xFC;
inline constexpr std::uint8_t STATUS_TEXT_END = 0xFD;
inline constexpr std::uint8_t STATUS_TEXT_FIRST = 0xFE;
inline constexpr std::uint8_t STATUS_TEXT_ONLY = 0xFF;
// Not sent by the console: the reader's own status when no answer came (or the console went away).
inline constexpr std::uint8_t STATUS_NONE = 0x00;

constexpr bool IsTextStatus(std::uint8_t status) {
  return status >= STATUS_TEXT_MORE;
}
// Odd text statuses (END, ONLY) complete the text; even ones (MORE, FIRST) announce more fragments.
constexpr bool CompletesText(std::uint8_t status) {
  return IsTextStatus(status) && (status & 1U) != 0;
}
// FIRST and ONLY start a new text.
constexpr bool StartsText(std::uint8_t status) {
  return status >= STATUS_TEXT_FIRST;
}

inline void StoreU16Le(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFFU);
  at[1] = static_cast<std::uint8_t>(value >> 8U);
}
inline std::uint16_t LoadU16Le(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8U));
}

// The one output report buffer of the process. It is never cleared between reports: the bytes behind
// the current payload keep whatever an earlier report left there, and the console may see them.
class OutputReport {
 public:
  OutputReport() : m_bytes(OUTPUT_REPORT_RESERVED, 0) {}

  // Grows the buffer (keeping its contents) for a console whose reports are longer than the reserve.
  // GCC 12 sees the zeros of the grown buffer written past its end (gcc_false_positive.h).
  TESSAVO_GCC_FALSE_POSITIVE_BEGIN2("-Warray-bounds", "-Wstringop-overread")
  void EnsureLength(std::size_t outputReportByteLength) {
    if (outputReportByteLength > m_bytes.size()) {
      m_bytes.resize(outputReportByteLength, 0);
    }
  }
  TESSAVO_GCC_FALSE_POSITIVE_END

  // A wake-up writes the length field only: the payload area keeps its stale bytes.
  void SetWakeUp() { SetPayloadLength(WAKE_LENGTH); }
  void SetPayloadLength(std::uint16_t length) { StoreU16Le(&m_bytes[LENGTH_OFFSET], length); }
  std::uint16_t PayloadLength() const { return LoadU16Le(&m_bytes[LENGTH_OFFSET]); }
  void SetReportId() { m_bytes[REPORT_ID_OFFSET] = 0; }

  std::size_t Capacity() const { return m_bytes.size(); }
  std::span<std::uint8_t> Bytes() { return m_bytes; }
  std::span<const std::uint8_t> Bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Payload bytes that fit in one report of the console's length (0 when the console's length leaves
// no room at all).
constexpr std::size_t PayloadCapacity(std::size_t outputReportByteLength) {
  return outputReportByteLength > PAYLOAD_OFFSET ? outputReportByteLength - PAYLOAD_OFFSET : 0;
}

}  // namespace tessavo
