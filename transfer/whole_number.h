// SPDX-License-Identifier: MIT
#pragma once

// Whole numbers as people type them on a command line or in the environment: the one reader of
// every numeric option, so that no front end takes a value another refuses, and none of them ends
// on a number that does not fit (a value above 2^64-1 is refused like any other out of range).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo {

enum class NumberBase : std::uint8_t {
  Decimal,       // plain digits only
  DecimalOrHex,  // plain digits, or 0x followed by hex digits (ids and status bytes)
};

// The number `text` spells when it is one from `least` to `most`, nothing else: no sign, no blank,
// no suffix. Nothing when it is not such a number.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                                              NumberBase base = NumberBase::Decimal);

// Why `given` was refused, in the words every front end uses after the option's name:
// "expected a whole number of milliseconds from 1 to 86400000, got '99999999999999999999'".
// `unit` may be empty ("of bytes", "of milliseconds" otherwise).
std::string WholeNumberRefusal(std::uint64_t least, std::uint64_t most, std::string_view unit,
                               std::string_view given);

}  // namespace tessavo
