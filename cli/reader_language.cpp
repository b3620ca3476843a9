// SPDX-License-Identifier: MIT
#include "cli/reader_language.h"

#include <atomic>

#include "transfer/text_catalogue.h"

namespace tessavo::cli {
namespace {

std::atomic<Language> g_readerLanguage{Language::English};

}  // namespace

void SetReaderLanguage(Language language) {
  g_readerLanguage = language;
}

Language ReaderLanguage() {
  return g_readerLanguage;
}

std::string Said(std::string_view english) {
  return Localise(ReaderLanguage(), english);
}

std::optional<Language> LanguageAsked(int argc, const char* const* argv) {
  constexpr std::string_view OPTION = "--language";
  std::optional<Language> asked;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") {
      break;
    }
    if (argument == OPTION && i + 1 < argc) {
      asked = LanguageNamed(argv[++i]);
    } else if (argument.starts_with(OPTION) && argument.size() > OPTION.size() &&
               argument[OPTION.size()] == '=') {
      asked = LanguageNamed(argument.substr(OPTION.size() + 1));
    }
  }
  return asked;
}

}  // namespace tessavo::cli
