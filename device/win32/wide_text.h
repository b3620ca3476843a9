// SPDX-License-Identifier: MIT
#pragma once

// The system's wide texts in UTF-8 (the ANSI code page would turn every umlaut into something the
// terminal cannot show).

#include <cstddef>
#include <string>

namespace tessavo {

std::string Utf8(const wchar_t* text, std::size_t length);

}  // namespace tessavo
