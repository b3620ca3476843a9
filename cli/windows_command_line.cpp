// SPDX-License-Identifier: MIT
#include "cli/windows_command_line.h"

namespace tessavo::cli {

std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a double quote are doubled, and the quote gets one of its own; others
    // stand as they are.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote, backslashes are doubled so that it still closes.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  // The program's name is split by other rules (up to the next double quote, no backslash escapes);
  // a path holds no double quote, so quoting it whole is enough.
  std::string line = "\"" + program + "\"";
  for (const std::string& argument : arguments) {
    line += ' ';
    line += QuoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace tessavo::cli
