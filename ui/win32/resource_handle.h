// SPDX-License-Identifier: MIT
#pragma once

// The module that dialog templates, strings and icons are loaded from: the executable itself, unless
// told otherwise (a test loads the updater's executable as a resource file and points here).

#include <windows.h>

#include <string>

namespace tessavo::win32 {

HINSTANCE GetResourceHandle();
void SetResourceHandle(HINSTANCE module);

// A string of the string table; "" when there is none.
std::string LoadResourceString(UINT id);

}  // namespace tessavo::win32
