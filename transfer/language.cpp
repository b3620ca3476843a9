// SPDX-License-Identifier: MIT
#include "transfer/language.h"

namespace tessavo {

std::optional<Language> LanguageNamed(std::string_view name) {
  if (name == "en") {
    return Language::English;
  }
  if (name == "de") {
    return Language::German;
  }
  if (name == "pseudo") {
    return Language::Pseudo;
  }
  return std::nullopt;
}

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::English:
      return "en";
    case Language::German:
      return "de";
    case Language::Pseudo:
      return "pseudo";
  }
  return "en";
}

}  // namespace tessavo
