// SPDX-License-Identifier: MIT
#pragma once

// Texts between our UTF-8 and the system's UTF-16. Our texts (the catalogue's, in every language) are
// UTF-8; a console's text is shown as it sent it: as UTF-8 when it is that, else in the system's
// code page, as the window always showed it.

#include <string>
#include <string_view>

namespace tessavo::win32 {

std::wstring ToWide(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
// For the few calls that take the system's code page (the file dialog's filter); what it lacks
// becomes '?'.
std::string ToCodePage(std::string_view utf8);

}  // namespace tessavo::win32
