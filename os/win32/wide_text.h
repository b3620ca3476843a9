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

}  // namespace tessavo
