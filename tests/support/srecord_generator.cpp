// SPDX-License-Identifier: MIT
#include "tests/support/srecord_generator.h"

#include <array>
#include <random>
#include <sstream>

namespace tessavo::test_support {
namespace {

// Formats S-records as text and streams whole files of them. The record type sets the address
// width, and each byte is added to the running sum as its hex digits are appended, so the checksum
// comes out of the same pass. The string variant runs the same writer into memory.
int AddressBytes(char type) {
  switch (type) {
    case '2':
    case '6':
    case '8':
      return 3;
    case '3':
    case '7':
      return 4;
    default:
      return 2;
  }
}

void AppendHex(std::string& out, std::uint8_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  out += DIGITS[value >> 4U];
  out += DIGITS[value & 0x0FU];
}

}  // namespace

std::string MakeSRecord(char type, std::uint32_t address, std::span<const std::uint8_t> data) {
  const int addressBytes = AddressBytes(type);
  // Counts address, data and checksum bytes: 4 + 16 + 1 = 21 (0x15) for a full S3 line. It must
  // fit one byte, so S3 data may not exceed 250 bytes.
  const auto count = static_cast<std::uint8_t>(addressBytes + data.size() + 1);
  std::string line = {'S', type};
  line.reserve(4 + 2 * static_cast<std::size_t>(count));
  unsigned sum = count;
  AppendHex(line, count);
  // Most significant byte first: 0x00080000 becomes 00080000 in the line.
  for (int i = addressBytes - 1; i >= 0; --i) {
    const auto byte = static_cast<std::uint8_t>(address >> (8 * i));
    sum += byte;
    AppendHex(line, byte);
  }
  for (const std::uint8_t byte : data) {
    sum += byte;
    AppendHex(line, byte);
  }
  // For type 9 with address 0 and no data the sum is 3, giving FC and the line S9030000FC.
  AppendHex(line, static_cast<std::uint8_t>(~sum & 0xFFU));
  return line;
}

void WriteSRecordFile(std::ostream& out, const SRecordFileOptions& options) {
  constexpr std::string_view CRLF = "\r\n";
  out << options.headerLine << CRLF;
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(options.moduleName.data()),
                                           options.moduleName.size());
  out << MakeSRecord('0', 0, name) << CRLF;

  // mt19937's output is fixed by the standard (its distributions are not), so a seed gives the same
  // file everywhere.
  std::mt19937 random(options.seed);
  std::array<std::uint8_t, DATA_BYTES_PER_RECORD> data{};
  std::uint32_t address = options.startAddress;
  for (std::size_t record = 0; record < options.dataRecords; ++record) {
    for (std::uint8_t& byte : data) {
      byte = static_cast<std::uint8_t>(random() >> 24U);
    }
    out << MakeSRecord('3', address, data) << CRLF;
    address += static_cast<std::uint32_t>(data.size());
  }
  // Carries the start address again, not the address after the last record.
  out << MakeSRecord('7', options.startAddress, {}) << CRLF;
}

std::string SRecordFileText(const SRecordFileOptions& options) {
  std::ostringstream out;
  WriteSRecordFile(out, options);
  return std::move(out).str();
}

}  // namespace tessavo::test_support
