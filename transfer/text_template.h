// SPDX-License-Identifier: MIT
#pragma once

// A text with parts ("line {}: {t}"), taken apart: its fixed words and the slots between them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo {

struct TemplatePiece {
  enum class Kind : unsigned char { Words, Shown, Translated } kind = Kind::Words;
  std::string_view words;  // for Words
};

std::vector<TemplatePiece> TemplatePieces(std::string_view text);

// The parts a filled-in text gives the slots of `pieces`, or nothing when it does not fit. A part is
// never empty, so that a text is not taken for a template whose words it merely contains.
std::optional<std::vector<std::string_view>> MatchTemplate(const std::vector<TemplatePiece>& pieces,
                                                           std::string_view text);

}  // namespace tessavo
