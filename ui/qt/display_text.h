// SPDX-License-Identifier: MIT
#pragma once

// The controller's texts are 8-bit strings: the console's own texts are bytes, the rest is ASCII or
// UTF-8 (paths, messages of the system). A window shows them as plain text, never as markup.

#include <QString>
#include <string_view>

namespace tessavo {

// Valid UTF-8 is shown as such; anything else byte for byte as Latin-1, so no byte is lost or
// replaced.
QString ToDisplayText(std::string_view bytes);

// The same, with CR LF, and CR or LF alone, each made one line break.
QString ToDisplayLines(std::string_view bytes);

}  // namespace tessavo
