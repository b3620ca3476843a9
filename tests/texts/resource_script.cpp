// SPDX-License-Identifier: MIT
#include "tests/texts/resource_script.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace tessavo::test {

// Goes through the script line by line and takes the first pattern that matches; a line that
// matches none is skipped. The name and size from a DIALOG line are kept for the captions and
// controls after it, so that line has to come before them. A script that cannot be opened gives an
// empty list, not an error.
std::vector<ResourceText> ResourceTexts() {
  std::ifstream in(std::filesystem::path(TESSAVO_SOURCE_DIR) / "ui" / "win32" / "updater.rc",
                   std::ios::binary);
  const std::regex dialogLine(R"re(^(IDD_\w+)\s+DIALOG(EX)?\s+\d+,\s*\d+,\s*(\d+),\s*(\d+))re");
  const std::regex captionLine(R"re(^CAPTION\s+"([^"]*)")re");
  const std::regex controlLine(
      R"re(^(LTEXT|PUSHBUTTON|DEFPUSHBUTTON|GROUPBOX)\s+"([^"]*)",\s*\w+,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))re");
  const std::regex stringLine(R"re(^(IDS_\w+)\s+"([^"]*)")re");
  const std::regex blanks(R"re(^\s+|\s+$)re");
  std::vector<ResourceText> texts;
  std::string dialog;
  int dialogWidth = 0;
  int dialogHeight = 0;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    // The stream is binary, so getline can leave the CR of a CRLF ending in raw. It goes here
    // together with the indent, which the patterns, anchored at the line's start, would not match.
    const std::string line = std::regex_replace(raw, blanks, "");
    std::smatch m;
    if (std::regex_search(line, m, dialogLine)) {
      dialog = m[1];
      dialogWidth = std::stoi(m[3]);
      dialogHeight = std::stoi(m[4]);
    } else if (std::regex_search(line, m, captionLine)) {
      texts.push_back({dialog, "CAPTION", m[1], 0, 0, dialogWidth, dialogHeight, number});
    } else if (std::regex_search(line, m, controlLine)) {
      texts.push_back({dialog, m[1], m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                       number, line.find("NOT WS_VISIBLE") == std::string::npos});
    } else if (std::regex_search(line, m, stringLine)) {
      texts.push_back({"", "STRING", m[2], 0, 0, 0, 0, number});
    }
  }
  return texts;
}

}  // namespace tessavo::test
