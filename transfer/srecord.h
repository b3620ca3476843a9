// SPDX-License-Identifier: MIT
#pragma once

// One 'S' line read the way the console will read it: 'S', a type digit, then pairs of hex digits that
// give a byte count, the address, the data and a checksum. The batcher never looks inside a line; this
// is what lets the check refuse a line the console would reject halfway through a transfer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessavo {

enum class SRecordFault : std::uint8_t {
  None,
  NoType,            // the line is a lone 'S'
  UnknownType,       // the type character is not a digit
  ReservedType,      // S4
  NotHexDigit,       // at `column`
  OddDigitCount,     // the hex part does not split into bytes
  NoByteCount,       // nothing after the type
  CountMismatch,     // the count field disagrees with the bytes that follow it
  CountTooSmall,     // the count leaves no room for the type's address and the checksum
  ChecksumMismatch,  // `expected` is what the bytes call for, `got` what the line holds
};

struct SRecordFields {
  SRecordFault fault = SRecordFault::None;
  char type = 0;           // the type character ('0' to '9' for a known type)
  std::size_t column = 0;  // 1-based column of the character at fault
  char badCharacter = 0;
  std::size_t hexDigits = 0;       // after the type
  std::uint8_t byteCount = 0;      // the count field
  std::size_t bytesFollowing = 0;  // bytes the line holds after the count field
  std::uint32_t address = 0;       // for S5 and S6 the number of data records counted
  std::size_t dataBytes = 0;
  std::uint8_t expected = 0;
  std::uint8_t got = 0;
};

// Bytes of the address field for a record type: 2, 3 or 4; 0 for S4 and for anything that is no type.
int SRecordAddressBytes(char type);

// Reads `line` (from its 'S' up to its line end, which is not included).
SRecordFields ParseSRecord(std::string_view line);

// ParseSRecord(line).fault == SRecordFault::None, for the transfer and the check, which judge every
// record of the file: only what the verdict needs is read.
bool IsSoundSRecord(std::string_view line);

// The reason a faulty line is refused, e.g. "checksum mismatch (expected 9B, got FF)".
std::string DescribeSRecordFault(const SRecordFields& fields);

}  // namespace tessavo
