// SPDX-License-Identifier: MIT
// Nothing cut off in the Win32 window: every text of its dialogs, and every text the controller puts
// into its status lines and the stop question into its controls, fits the control in German and in
// the pseudo-language, measured in the resource script's dialog units.
//
// A horizontal dialog unit is, by its definition, a quarter of the dialog font's average character
// width: an average character is 4 units wide. Capitals (accented or not) are wider than the
// average, so each counts 6; a line of the 8 pt font is 8 units high. A button loses 3 units to its
// border on either side, a group box 4 to its frame's indent. The Qt window measures with its real
// font (tests/qt/texts_fit_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/texts/resource_script.h"
#include "transfer/stop_question.h"
#include "transfer/text_catalogue.h"
#include "transfer/update_controller.h"

namespace tessavo {
namespace {

constexpr int AVERAGE_CHARACTER = 4;
constexpr int CAPITAL = 6;
constexpr int LINE_HEIGHT = 8;
constexpr int BUTTON_BORDER = 3;
constexpr int GROUP_INDENT = 4;

// The width of a UTF-8 text in horizontal dialog units, by the rule above.
int TextUnits(std::string_view utf8) {
  int units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) == 0x80 || byte == '&') {
      continue;  // a continuation byte, or the mark of a mnemonic
    }
    bool capital = byte >= 'A' && byte <= 'Z';
    // The accented capitals of Latin-1 (U+00C0 to U+00DE): C3 80 to C3 9E.
    if (byte == 0xC3 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      capital = next >= 0x80 && next <= 0x9E;
    }
    // Š, Ž and the like from Latin Extended-A: C5 xx, capitals at even code points.
    if (byte == 0xC5 && i + 1 < utf8.size()) {
      capital = (static_cast<unsigned char>(utf8[i + 1]) & 1) == 0;
    }
    units += capital ? CAPITAL : AVERAGE_CHARACTER;
  }
  return units;
}

// The room a control has for one text, in units of width (a text that wraps has each line's width).
int Room(const test::ResourceText& control) {
  if (control.kind == "PUSHBUTTON" || control.kind == "DEFPUSHBUTTON") {
    return control.width - 2 * BUTTON_BORDER;
  }
  if (control.kind == "GROUPBOX") {
    return control.width - 2 * GROUP_INDENT;
  }
  return control.width * std::max(1, control.height / LINE_HEIGHT);
}

class DialogFitTest : public ::testing::TestWithParam<Language> {};

TEST_P(DialogFitTest, EveryTextOfTheDialogsFitsItsControl) {
  for (const test::ResourceText& control : test::ResourceTexts()) {
    // The title bar and the menu take what a caption or an item needs; a hidden control shows none.
    if (control.kind == "CAPTION" || control.kind == "STRING" || control.text == "Static" ||
        !control.visible) {
      continue;
    }
    const std::string shown = Localise(GetParam(), control.text);
    EXPECT_LE(TextUnits(shown), Room(control))
        << "ui/win32/updater.rc:" << control.line << ": \"" << shown << "\" in " << control.width << " units";
  }
}

// The controls whose texts are set from code: the status lines and the stop question.
TEST_P(DialogFitTest, EveryTextSetFromCodeFitsItsControl) {
  const std::vector<test::ResourceText> texts = test::ResourceTexts();
  std::vector<test::ResourceText> statusLines;
  std::vector<test::ResourceText> question;
  for (const test::ResourceText& text : texts) {
    if (text.dialog == "IDD_MAIN" && text.kind == "LTEXT") {
      statusLines.push_back(text);
    }
    if (text.dialog == "IDD_STOP_QUESTION") {
      question.push_back(text);
    }
  }
  ASSERT_EQ(statusLines.size(), 2U);
  ASSERT_EQ(question.size(), 3U);  // the question, "Stop", "Continue"
  for (const test::ResourceText& line : statusLines) {
    for (const std::string_view text :
         {TEXT_SWITCH_OFF, TEXT_CONNECTED, TEXT_SWITCH_ON, TEXT_IN_PROGRESS, TEXT_COMPLETED, TEXT_ABORTED}) {
      const std::string shown = Localise(GetParam(), text);
      EXPECT_LE(TextUnits(shown), Room(line))
          << "ui/win32/updater.rc:" << line.line << ": \"" << shown << "\"";
    }
  }
  const std::string_view said[] = {QUESTION_STOP_UPDATE, ANSWER_STOP, ANSWER_CONTINUE};
  for (std::size_t i = 0; i < question.size(); ++i) {
    const std::string shown = Localise(GetParam(), said[i]);
    EXPECT_LE(TextUnits(shown), Room(question[i]))
        << "ui/win32/updater.rc:" << question[i].line << ": \"" << shown << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogFitTest, ::testing::Values(Language::German, Language::Pseudo),
                         [](const ::testing::TestParamInfo<Language>& language) {
                           return std::string(LanguageName(language.param));
                         });

}  // namespace
}  // namespace tessavo
