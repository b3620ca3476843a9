// SPDX-License-Identifier: MIT
#pragma once

// A dialog's texts in the window's language: the resource script holds the English, and as the
// dialog opens its caption and every control's text are replaced by the catalogue's form of them.
// A text the catalogue does not hold (a name, a placeholder) stays as the script has it.

#include <windows.h>

#include <string_view>

#include "transfer/language.h"

namespace tessavo::win32 {

void LocaliseDialog(HWND dialog, Language language);

// One of our texts into a control (or a window's caption), in the window's language.
void SetLocalisedText(HWND window, Language language, std::string_view english);

}  // namespace tessavo::win32
