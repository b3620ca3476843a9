// SPDX-License-Identifier: MIT
#pragma once

// Texts from outside (the console's model text and messages, system messages) reach the terminal
// only through here: a console, or anything posing as one, must not be able to move the cursor,
// change colours or clear the screen with what it sends.

#include <string>
#include <string_view>
#include <vector>

namespace tessavo::cli {

// Printable ASCII and well-formed UTF-8 pass unchanged. Control characters (C0, DEL, and the C1
// range U+0080..U+009F, which some terminals obey as escape sequences), bytes that are not
// well-formed UTF-8, and the backslash itself become visible escapes: \r \n \t \\ or \xNN per byte.
std::string EscapeForTerminal(std::string_view text);

// A path (or a line of our own that names one) as the user can copy it back onto the command line:
// escaped as above, except that a backslash stays a backslash. Windows paths are full of them, and
// they come from the system or the user, never from a console.
std::string PathForTerminal(std::string_view path);

// A newly appended part of the transfer log as lines to print, each escaped. The log's own CR LF
// line ends split the lines; a lone CR or LF is shown as an escape. A part without a closing CR LF
// still gives its last line (the terminal cannot hold a half line while other lines follow).
std::vector<std::string> LogPartLines(std::string_view part);

}  // namespace tessavo::cli
