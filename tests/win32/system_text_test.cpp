// SPDX-License-Identifier: MIT
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "os/win32/system_error_text.h"
#include "os/win32/wide_text.h"

namespace tessavo::test {
namespace {

// The system's text as a line of ours carries it: whole, without the line end the system puts
// after it, and with the code where the system has no text.
TEST(SystemErrorText, IsTheSystemsSentenceWithoutItsLineEndOrTheCode) {
  const std::string denied = SystemErrorText(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(denied.empty());
  EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
  EXPECT_NE(denied.back(), ' ');
  EXPECT_NE(denied, "error 5");
  // A code in the customer range, which no system message uses.
  EXPECT_EQ(SystemErrorText(0x2000'4711UL), "error 536889105");
}

// Characters outside any ANSI code page come through both ways, and nothing is cut at either end.
TEST(WideText, CarriesEveryCharacterBothWays) {
  const std::string utf8 =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93 \xF0\x9F\x92\xA1";
  const std::wstring wide = WideFromUtf8(utf8);
  EXPECT_EQ(wide, std::wstring(L"Gr\u00FC\u00DFe \u2713 ") + L"\xD83D\xDCA1");
  EXPECT_EQ(Utf8FromWide(wide), utf8);
  EXPECT_EQ(Utf8FromWide(L""), "");
  EXPECT_EQ(WideFromUtf8(""), L"");
}

}  // namespace
}  // namespace tessavo::test
