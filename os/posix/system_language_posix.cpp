// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <string>

#include "os/system_language.h"
#include "transfer/language_choice.h"

namespace tessavo {
namespace {

// Gathers the locale variables and lets LanguageOfLocale choose from them; an unset variable is
// passed as an empty string, since a std::string cannot be built from null.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): before other threads
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Language SystemLanguage() {
  return LanguageOfLocale(
      {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")});
}

}  // namespace tessavo
