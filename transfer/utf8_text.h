// SPDX-License-Identifier: MIT
#pragma once

// Texts from outside (a console's model text and messages, file names, the header line of a file)
// are bytes, not always UTF-8. JSON holds only UTF-8: where a text is not, its line gives U+FFFD for
// the bytes that are not and, beside it under the same name with "_hex" added, the exact bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo {

// Length of the well-formed UTF-8 sequence that starts at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// True when `text` is well-formed UTF-8 throughout.
bool IsWellFormedUtf8(std::string_view text);

// The exact bytes of `text` as lower-case hex, two digits a byte, when it is not well-formed UTF-8;
// nothing when it is (then the text stands for itself).
std::optional<std::string> HexWhenNotUtf8(std::string_view text);
// The bytes such hex stands for (either case); nothing when it is not two hex digits a byte.
std::optional<std::string> BytesOfHex(std::string_view hex);

}  // namespace tessavo
