// SPDX-License-Identifier: MIT
#pragma once

// The system's wide texts (UTF-16) and ours (UTF-8), one way and the other: the ANSI code page
// would turn every character outside it (an umlaut on another code page, any non-Latin name) into
// something else.

#include <string>
#include <string_view>

namespace tessavo {

// What the conversion cannot carry (a lone surrogate, a malformed byte) becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);
// A text for a window: ours are UTF-8; a console's is shown as it sent it, as UTF-8 when it is that,
// else in the system's code page (as the window always showed it).
std::wstring WideForDisplay(std::string_view bytes);
// For the few calls that take the system's code page (the file dialog's filter); what it lacks
// becomes '?'.
std::string CodePageFromUtf8(std::string_view utf8);

}  // namespace tessavo
