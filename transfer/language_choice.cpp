// SPDX-License-Identifier: MIT
#include "transfer/language_choice.h"

namespace tessavo {
namespace {

// The language part of a locale name, before its territory, code set or modifier.
std::string_view LanguagePart(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_-.@"));
}

bool Speaks(std::string_view language) {
  return language == "en" || language == "de";
}

}  // namespace

Language LanguageOfLocaleName(std::string_view locale) {
  return LanguagePart(locale) == "de" ? Language::German : Language::English;
}

Language LanguageOfLocale(const LocaleVariables& variables) {
  const std::string& locale = !variables.lcAll.empty()        ? variables.lcAll
                              : !variables.lcMessages.empty() ? variables.lcMessages
                                                              : variables.lang;
  const std::string_view base = LanguagePart(locale);
  if (!locale.empty() && base != "C" && base != "POSIX" && !variables.language.empty()) {
    // As gettext does: a list that names neither language leaves the texts as they are written.
    std::string_view list = variables.language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string_view entry = LanguagePart(list.substr(0, colon));
      if (Speaks(entry)) {
        return LanguageOfLocaleName(entry);
      }
      list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return Language::English;
  }
  return LanguageOfLocaleName(locale);
}

std::optional<Language> LanguageOnCommandLine(const std::vector<std::string_view>& words) {
  constexpr std::string_view OPTION = "--language";
  std::optional<Language> asked;
  for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    const std::string_view word = words[i];
    if (word == OPTION && i + 1 < words.size()) {
      asked = LanguageNamed(words[++i]);
    } else if (word.starts_with(OPTION) && word.size() > OPTION.size() && word[OPTION.size()] == '=') {
      asked = LanguageNamed(word.substr(OPTION.size() + 1));
    }
  }
  return asked;
}

Language ChooseLanguage(std::optional<Language> asked, Language system) {
  return asked.value_or(system);
}

Language ChooseLanguage(std::optional<Language> asked, std::string_view setting, Language system) {
  if (asked) {
    return *asked;
  }
  return ChooseLanguage(LanguageNamed(setting), system);
}

}  // namespace tessavo
