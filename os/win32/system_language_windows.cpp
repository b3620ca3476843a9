// SPDX-License-Identifier: MIT
#include <windows.h>

#include "os/system_language.h"

namespace tessavo {

Language SystemLanguage() {
  // The primary language of the user's display language; German in any of its countries.
  constexpr LANGID GERMAN = 0x07;
  return (GetUserDefaultUILanguage() & 0x3FFU) == GERMAN ? Language::German : Language::English;
}

}  // namespace tessavo
