// SPDX-License-Identifier: MIT
#pragma once

// The language of every line a person reads from tessavo-cli: chosen once in main, before any other
// thread starts and before the command line's help is printed. What --json prints stays English.

#include <string>
#include <string_view>

#include "transfer/language.h"

namespace tessavo::cli {

void SetReaderLanguage(Language language);
Language ReaderLanguage();

// `english` (a UiText, or a text filled in from one) as the person reads it.
std::string Said(std::string_view english);

}  // namespace tessavo::cli
