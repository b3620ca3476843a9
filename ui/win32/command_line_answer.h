// SPDX-License-Identifier: MIT
#pragma once

// Where a window program's answer to its command line goes (the help, the version, a wrong option),
// as there is no window for it: the standard streams when they lead somewhere (redirected to a file
// or a pipe), else the console of the program that started it, else a message box.

#include <string>

namespace tessavo::win32 {

// `out` as for stdout, `err` as for stderr; either may be empty.
void ShowCommandLineAnswer(const std::string& out, const std::string& err);

}  // namespace tessavo::win32
