// SPDX-License-Identifier: MIT
#pragma once

// The texts of the windows' resource script (ui/win32/updater.rc), read as the resource compiler
// reads them: each dialog's caption, each control's text with its rectangle in dialog units, and the
// string table's entries.

#include <string>
#include <vector>

namespace tessavo::test {

struct ResourceText {
  std::string dialog;  // "IDD_MAIN"; empty for a string table entry
  std::string kind;    // "CAPTION", "LTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "GROUPBOX", "STRING"
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;  // of the dialog, for a caption
  int height = 0;
  int line = 0;         // in the script
  bool visible = true;  // false: NOT WS_VISIBLE
};

// Every text of the script at TESSAVO_SOURCE_DIR/ui/win32/updater.rc.
std::vector<ResourceText> ResourceTexts();

}  // namespace tessavo::test
