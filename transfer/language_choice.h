// SPDX-License-Identifier: MIT
#pragma once

// Which language a person reads: the one asked for on the command line or in the settings, else the
// system's. The system's settings are read by the front end (os code); the choice is made here, once
// for every program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/language.h"

namespace tessavo {

// The locale variables of a POSIX system, as gettext reads them; empty when unset.
struct LocaleVariables {
  std::string language;  // LANGUAGE: a list such as "de:en", looked at unless the locale is C
  std::string lcAll;
  std::string lcMessages;
  std::string lang;
};

// "de", "de_DE.UTF-8", "de-AT", "de_CH@euro": German; anything else English.
Language LanguageOfLocaleName(std::string_view locale);

// The language messages are in under these variables: LC_ALL, else LC_MESSAGES, else LANG names the
// locale; unless that is C or POSIX, LANGUAGE's first entry the updater speaks decides.
Language LanguageOfLocale(const LocaleVariables& variables);

// The language `--language` names on a command line (its words after the program's name), looked
// for before the other words are read so that the help and every refusal are in it; nothing when the
// option is not there or names no language (the reader of the command line refuses that).
std::optional<Language> LanguageOnCommandLine(const std::vector<std::string_view>& words);

// The option's language when one was given, else the system's.
Language ChooseLanguage(std::optional<Language> asked, Language system);

// The windows' choice: the option wins over the stored setting ("en", "de"; anything else is no
// setting), the setting over the system.
Language ChooseLanguage(std::optional<Language> asked, std::string_view setting, Language system);

}  // namespace tessavo
