// SPDX-License-Identifier: MIT
#include "transfer/srecord.h"
#include "transfer/ui_text.h"

#include <array>
#include <bit>
#include <cstring>

#include "transfer/processor_features.h"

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
  return Fill(UiText("byte {}"), {HexByte(byte)});
}

// What one pass over the hex digits found: the first that is not one (its index, or the size when
// all are), and the digits' values summed apart for even and odd indices. The bytes of the record
// are the pairs of digits, so the sum of all its bytes is 16 times the even sum plus the odd sum.
struct HexScan {
  std::size_t firstBad = 0;
  unsigned evenSum = 0;
  unsigned oddSum = 0;
};

#if TESSAVO_HAVE_SSE2
// Sixteen bytes whose first `16 - count` lanes are not the record's: they read as the digit '0'.
alignas(16) constexpr std::uint8_t LAST_LANES[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sixteen digits a step, the last step over the record's last sixteen bytes (or all of a shorter
// record) with what came before it read as zeros: a record is some forty digits, and the check and
// the transfer read every record of the file, so a lookup and a branch per digit would be most of
// their time. For an even digit count, lane parity is index parity in every step.
HexScan ScanHexDigits(std::string_view hex) {
  constexpr std::size_t VECTOR = sizeof(__m128i);
  const __m128i zero = _mm_setzero_si128();
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i five = _mm_set1_epi8(5);
  const __m128i ten = _mm_set1_epi8(10);
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  const __m128i digitZero = _mm_set1_epi8('0');
  const __m128i letterA = _mm_set1_epi8('a');
  const __m128i evenBytes = _mm_set1_epi16(0x00FF);
  __m128i evenSums = zero;
  __m128i oddSums = zero;
  HexScan scan{.firstBad = hex.size()};
  // Lane j of `text` is the digit at index base + j; false once a byte that is no digit was found.
  const auto step = [&](__m128i text, std::ptrdiff_t base) {
    // A byte is a digit when its distance above '0' is at most 9, a letter when its lower-case
    // form's distance above 'a' is at most 5 (as unsigned bytes: what lies below wraps high).
    const __m128i digit = _mm_sub_epi8(text, digitZero);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(text, lowerCase), letterA);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
    const auto valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)));
    if (valid != 0xFFFFU) {
      scan.firstBad = static_cast<std::size_t>(base + std::countr_zero(~valid));
      return false;
    }
    const __m128i value =
        _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_andnot_si128(isDigit, _mm_add_epi8(letter, ten)));
    evenSums = _mm_add_epi64(evenSums, _mm_sad_epu8(_mm_and_si128(value, evenBytes), zero));
    oddSums = _mm_add_epi64(oddSums, _mm_sad_epu8(_mm_andnot_si128(evenBytes, value), zero));
    return true;
  };
  const auto size = static_cast<std::ptrdiff_t>(hex.size());
  std::ptrdiff_t at = 0;
  bool sound = true;
  for (; sound && size - at >= static_cast<std::ptrdiff_t>(VECTOR); at += VECTOR) {
    sound = step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hex.data() + at)), at);
  }
  const std::ptrdiff_t rest = size - at;
  if (sound && rest > 0) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(LAST_LANES + rest));
    __m128i text;
    if (size >= static_cast<std::ptrdiff_t>(VECTOR)) {
      text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex.data() + size - VECTOR));
    } else {
      alignas(16) char padded[VECTOR] = {};
      std::memcpy(padded + VECTOR - rest, hex.data(), static_cast<std::size_t>(rest));
      text = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
    }
    text = _mm_or_si128(_mm_and_si128(last, text), _mm_andnot_si128(last, digitZero));
    (void)step(text, size - static_cast<std::ptrdiff_t>(VECTOR));
  }
  const auto total = [](__m128i sums) {
    return static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
           static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  scan.evenSum = total(evenSums);
  scan.oddSum = total(oddSums);
  return scan;
}
#else
HexScan ScanHexDigits(std::string_view hex) {
  HexScan scan{.firstBad = hex.size()};
  for (std::size_t at = 0; at < hex.size(); ++at) {
    const int value = HexValue(hex[at]);
    if (value == NOT_HEX) {
      scan.firstBad = at;
      break;
    }
    (at % 2 == 0 ? scan.evenSum : scan.oddSum) += static_cast<unsigned>(value);
  }
  return scan;
}
#endif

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
  const HexScan scan = ScanHexDigits(hex);
  if (scan.firstBad < hex.size()) {
    fields.fault = SRecordFault::NotHexDigit;
    fields.column = 3 + scan.firstBad;
    fields.badCharacter = hex[scan.firstBad];
    return fields;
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

  for (std::size_t i = 1; i <= addressBytes; ++i) {
    fields.address = (fields.address << 8U) | byteAt(i);
  }
  fields.dataBytes = bytes - 2 - addressBytes;
  fields.got = byteAt(bytes - 1);
  // Every byte but the checksum, which is its ones' complement.
  const unsigned sum = 16 * scan.evenSum + scan.oddSum - fields.got;
  fields.expected = static_cast<std::uint8_t>(~sum & 0xFFU);
  if (fields.expected != fields.got) {
    fields.fault = SRecordFault::ChecksumMismatch;
  }
  return fields;
}

bool IsSoundSRecord(std::string_view line) {
  // No address width: a lone 'S', a type that is no digit, or the reserved S4.
  const auto addressBytes = line.size() < 2 ? 0U : static_cast<unsigned>(SRecordAddressBytes(line[1]));
  if (addressBytes == 0) {
    return false;
  }
  const std::string_view hex = line.substr(2);
  if (hex.empty() || hex.size() % 2 != 0) {
    return false;
  }
  const HexScan scan = ScanHexDigits(hex);
  if (scan.firstBad < hex.size()) {
    return false;
  }
  const auto count = static_cast<unsigned>((HexValue(hex[0]) << 4) | HexValue(hex[1]));
  if (count != hex.size() / 2 - 1 || count < addressBytes + 1) {
    return false;
  }
  // The checksum is the ones' complement of the sum of the bytes before it: with it, they sum to FF.
  return ((16 * scan.evenSum + scan.oddSum) & 0xFFU) == 0xFFU;
}

std::string DescribeSRecordFault(const SRecordFields& fields) {
  const std::string type = std::string("S") + fields.type;
  switch (fields.fault) {
    case SRecordFault::None:
      return {};
    case SRecordFault::NoType:
      return std::string(UiText("record has no type character"));
    case SRecordFault::UnknownType:
      return Fill(UiText("unknown record type ({t} after 'S')"), {Shown(fields.type)});
    case SRecordFault::ReservedType:
      return std::string(UiText("record type S4 is reserved"));
    case SRecordFault::NotHexDigit:
      return Fill(UiText("not a hex digit at column {} ({t})"),
                  {std::to_string(fields.column), Shown(fields.badCharacter)});
    case SRecordFault::OddDigitCount:
      return Fill(UiText("odd number of hex digits ({})"), {std::to_string(fields.hexDigits)});
    case SRecordFault::NoByteCount:
      return Fill(UiText("{} record has no byte count"), {type});
    case SRecordFault::CountMismatch:
      return Fill(UiText("byte count {} says {} bytes follow, the record holds {}"),
                  {HexByte(fields.byteCount), std::to_string(fields.byteCount),
                   std::to_string(fields.bytesFollowing)});
    case SRecordFault::CountTooSmall:
      return Fill(UiText("byte count {} too small for an {} record (at least {})"),
                  {HexByte(fields.byteCount), type,
                   HexByte(static_cast<std::uint8_t>(SRecordAddressBytes(fields.type) + 1))});
    case SRecordFault::ChecksumMismatch:
      return Fill(UiText("checksum mismatch (expected {}, got {})"),
                  {HexByte(fields.expected), HexByte(fields.got)});
  }
  return {};
}

}  // namespace tessavo
