// SPDX-License-Identifier: MIT
#pragma once

// One of our texts as the window shows it: the catalogue's form in the window's language.

#include <QString>
#include <string>
#include <string_view>

#include "transfer/language.h"
#include "transfer/text_catalogue.h"

namespace tessavo {

inline QString LocalisedText(Language language, std::string_view english) {
  const std::string shown = Localise(language, english);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

}  // namespace tessavo
