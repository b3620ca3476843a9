// SPDX-License-Identifier: MIT
#include "transfer/whole_number.h"
#include "transfer/ui_text.h"

#include <charconv>

namespace tessavo {

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                                              NumberBase base) {
  int radix = 10;
  if (base == NumberBase::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  }
  // For an unsigned type from_chars takes neither a sign nor a blank, and it answers a value above
  // 2^64-1 with an error instead of throwing.
  std::uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [parsedTo, error] = std::from_chars(text.data(), end, value, radix);
  if (text.empty() || error != std::errc{} || parsedTo != end || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

std::string WholeNumberRefusal(std::uint64_t least, std::uint64_t most, std::string_view unit,
                               std::string_view given) {
  const std::string from = std::to_string(least);
  const std::string to = std::to_string(most);
  if (unit.empty()) {
    return Fill(UiText("expected a whole number from {} to {}, got '{}'"), {from, to, given});
  }
  return Fill(UiText("expected a whole number of {t} from {} to {}, got '{}'"), {unit, from, to, given});
}

}  // namespace tessavo
