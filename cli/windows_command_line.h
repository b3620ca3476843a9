// SPDX-License-Identifier: MIT
#pragma once

// A Windows program gets its arguments as one line, which its C runtime splits again: spaces and
// tabs separate, double quotes group, and backslashes count only right before a double quote. This
// writes a line that splits back into exactly the arguments given.

#include <string>
#include <vector>

namespace tessavo::cli {

// One argument as it stands in a command line (UTF-8 in, UTF-8 out).
std::string QuoteWindowsArgument(const std::string& argument);

// The whole line: the program first, then every argument, separated by one space.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tessavo::cli
