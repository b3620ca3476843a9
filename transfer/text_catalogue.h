// SPDX-License-Identifier: MIT
#pragma once

// The translations of every text the updater shows a person, one table for all front ends.

#include <span>
#include <string>
#include <string_view>

#include "transfer/language.h"

namespace tessavo {

struct Translation {
  std::string_view english;  // a text marked with UiText, "{}" and "{t}" marking its parts
  std::string_view german;   // the same parts, in the same order
};

std::span<const Translation> Catalogue();

// `english` as a person reads it in `language`: a text of the catalogue, or one filled in from a
// template of it, translated; any other text (a console's, a path) unchanged.
std::string Localise(Language language, std::string_view english);

// The pseudo-language's form of a template: its words longer by at least 40 % and accented, its
// parts kept.
std::string PseudoTemplate(std::string_view english);

}  // namespace tessavo
