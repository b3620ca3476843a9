// SPDX-License-Identifier: MIT
#include "transfer/srecord.h"

#include <array>

namespace tessavo {
namespace {

constexpr std::int8_t NOT_HEX = -1;

constexpr std::array<std::int8_t, 256> MakeHexTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(NOT_HEX);
  for (int i = 0; i < 10; ++i) {
    table['0' + i] = static_cast<std::int8_t>(i);
  }
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<std::int8_t>(10 + i);
    table['a' + i] = static_cast<std::int8_t>(10 + i);
  }
  return table;
}

constexpr std::array<std::int8_t, 256> HEX = MakeHexTable();

int HexValue(char c) {
  return HEX[static_cast<unsigned char>(c)];
}

std::string HexByte(std::uint8_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  return {DIGITS[value >> 4U], DIGITS[value & 0x0FU]};
}

// A character as the user can read it in a one-line reason, also when it is a control byte.
std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) {
    return std::string("'") + c + "'";
  }
  return "byte " + HexByte(byte);
}

}  // namespace

int SRecordAddressBytes(char type) {
  switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
      return 2;
    case '2':
    case '6':
    case '8':
      return 3;
    case '3':
    case '7':
      return 4;
    default:
      return 0;
  }
}

SRecordFields ParseSRecord(std::string_view line) {
  SRecordFields fields;
  if (line.size() < 2) {
    fields.fault = SRecordFault::NoType;
    return fields;
  }
  fields.type = line[1];
  if (fields.type < '0' || fields.type > '9') {
    fields.fault = SRecordFault::UnknownType;
    return fields;
  }
  if (fields.type == '4') {
    fields.fault = SRecordFault::ReservedType;
    return fields;
  }

  const std::string_view hex = line.substr(2);
  fields.hexDigits = hex.size();
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (HexValue(hex[i]) == NOT_HEX) {
      fields.fault = SRecordFault::NotHexDigit;
      fields.column = 3 + i;
      fields.badCharacter = hex[i];
      return fields;
    }
  }
  if (hex.size() % 2 != 0) {
    fields.fault = SRecordFault::OddDigitCount;
    return fields;
  }
  if (hex.empty()) {
    fields.fault = SRecordFault::NoByteCount;
    return fields;
  }

  const auto byteAt = [&hex](std::size_t index) {
    return static_cast<std::uint8_t>((HexValue(hex[2 * index]) << 4) | HexValue(hex[2 * index + 1]));
  };
  const std::size_t bytes = hex.size() / 2;
  fields.byteCount = byteAt(0);
  fields.bytesFollowing = bytes - 1;
  if (fields.byteCount != fields.bytesFollowing) {
    fields.fault = SRecordFault::CountMismatch;
    return fields;
  }
  const auto addressBytes = static_cast<std::size_t>(SRecordAddressBytes(fields.type));
  if (fields.byteCount < addressBytes + 1) {
    fields.fault = SRecordFault::CountTooSmall;
    return fields;
  }

  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes; ++i) {
    sum += byteAt(i);
  }
  for (std::size_t i = 1; i <= addressBytes; ++i) {
    fields.address = (fields.address << 8U) | byteAt(i);
  }
  fields.dataBytes = bytes - 2 - addressBytes;
  fields.expected = static_cast<std::uint8_t>(~sum & 0xFFU);
  fields.got = byteAt(bytes - 1);
  if (fields.expected != fields.got) {
    fields.fault = SRecordFault::ChecksumMismatch;
  }
  return fields;
}

std::string DescribeSRecordFault(const SRecordFields& fields) {
  const std::string type = std::string("S") + fields.type;
  switch (fields.fault) {
    case SRecordFault::None:
      return {};
    case SRecordFault::NoType:
      return "record has no type character";
    case SRecordFault::UnknownType:
      return "unknown record type (" + Shown(fields.type) + " after 'S')";
    case SRecordFault::ReservedType:
      return "record type S4 is reserved";
    case SRecordFault::NotHexDigit:
      return "not a hex digit at column " + std::to_string(fields.column) + " (" +
             Shown(fields.badCharacter) + ")";
    case SRecordFault::OddDigitCount:
      return "odd number of hex digits (" + std::to_string(fields.hexDigits) + ")";
    case SRecordFault::NoByteCount:
      return type + " record has no byte count";
    case SRecordFault::CountMismatch:
      return "byte count " + HexByte(fields.byteCount) + " says " + std::to_string(fields.byteCount) +
             " bytes follow, the record holds " + std::to_string(fields.bytesFollowing);
    case SRecordFault::CountTooSmall:
      return "byte count " + HexByte(fields.byteCount) + " too small for an " + type + " record (at least " +
             HexByte(static_cast<std::uint8_t>(SRecordAddressBytes(fields.type) + 1)) + ")";
    case SRecordFault::ChecksumMismatch:
      return "checksum mismatch (expected " + HexByte(fields.expected) + ", got " + HexByte(fields.got) + ")";
  }
  return {};
}

}  // namespace tessavo
