// SPDX-License-Identifier: MIT
#pragma once

// The languages a person may read the updater in. English is what the updater says on its own, and
// what every machine-readable output (--json, the update record, the log's fields) always uses.

#include <optional>
#include <string_view>

namespace tessavo {

enum class Language : unsigned char {
  English,
  German,
  // Every text longer, with accents, from the English: shows a text left untranslated or cut off.
  Pseudo,
};

// "en", "de", "pseudo"; nothing for any other name.
std::optional<Language> LanguageNamed(std::string_view name);
std::string_view LanguageName(Language language);

}  // namespace tessavo
