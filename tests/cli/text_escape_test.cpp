// SPDX-License-Identifier: MIT
#include "cli/text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessavo::cli {
namespace {

// Pins down three ways of making text fit for a terminal: EscapeForTerminal for arbitrary bytes,
// PathForTerminal for paths and LogPartLines for pieces of the transfer log. The first two run
// from tables whose rows give an input and the exact output, and a row's name becomes the name of
// its test. The tables differ over the backslash, which is doubled in general text and left single
// in a path. LogPartLines also splits: it takes CR LF away as a line end and escapes a CR or LF
// that stands alone.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

class EscapeForTerminalTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForTerminalTest, ShowsEveryByteThatCouldDriveTheTerminalAsAnEscape) {
  EXPECT_EQ(EscapeForTerminal(GetParam().in), GetParam().out);
}

// Well-formed UTF-8 passes unchanged, while an overlong, surrogate, out-of-range or cut-off
// sequence is escaped byte by byte. C2 9B is well formed but decodes to U+009B, a C1 control, so
// both bytes are escaped; C2 A0 is U+00A0, just past that range, and passes. Some literals are
// split, as in C3 before "A", because a hex escape swallows every hex digit after it. The NUL row
// gives its length, 4, since the string would otherwise end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeForTerminalTest,
    testing::Values(EscapeCase{"Plain", "Marvek TESSAVO A4", "Marvek TESSAVO A4"},
                    EscapeCase{"Empty", "", ""}, EscapeCase{"LineEnds", "a\r\nb\tc", "a\\r\\nb\\tc"},
                    EscapeCase{"BackslashIsDoubledSoEscapesStayUnambiguous", "C:\\x1B", "C:\\\\x1B"},
                    EscapeCase{"ClearScreenAndColour", "\x1b[2J\x1b[31mred", "\\x1B[2J\\x1B[31mred"},
                    EscapeCase{"TitleSequenceWithBell", "\x1b]0;pwned\x07", "\\x1B]0;pwned\\x07"},
                    EscapeCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
                    EscapeCase{"ValidUtf8Passes", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x92\xa1",
                               "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x92\xa1"},
                    EscapeCase{"C1ControlCsiIsEscaped",
                               "\xc2\x9b"
                               "31m",
                               "\\xC2\\x9B31m"},
                    EscapeCase{"NoBreakSpaceIsNotC1", "a\xc2\xa0z", "a\xc2\xa0z"},
                    EscapeCase{"BareCsiByteIsNotUtf8",
                               "\x9b"
                               "2J",
                               "\\x9B2J"},
                    EscapeCase{"Latin1Byte", "caf\xe9", "caf\\xE9"},
                    EscapeCase{"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
                    EscapeCase{"OverlongThreeBytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
                    EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
                    EscapeCase{"AboveUnicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                    EscapeCase{"TruncatedSequenceAtEnd", "ok\xe2\x82", "ok\\xE2\\x82"},
                    EscapeCase{"LeadFollowedByAscii",
                               "\xc3"
                               "A",
                               "\\xC3A"}),
    [](const testing::TestParamInfo<EscapeCase>& tested) { return std::string(tested.param.name); });

struct PathCase {
  const char* name;
  std::string in;
  std::string out;
};

class PathForTerminalTest : public testing::TestWithParam<PathCase> {};

// A path printed by `list` must be the one --device takes back: backslashes stay single.
TEST_P(PathForTerminalTest, KeepsBackslashesAndEscapesTheRest) {
  EXPECT_EQ(PathForTerminal(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathForTerminalTest,
    testing::Values(PathCase{"DriveLetterPath", "Z:\\tmp\\v4.dat", "Z:\\tmp\\v4.dat"},
                    PathCase{"DeviceInterface", "\\\\?\\hid#vid_4242&pid_c003#7&1a2b&0&0000#{4d1e55b2}",
                             "\\\\?\\hid#vid_4242&pid_c003#7&1a2b&0&0000#{4d1e55b2}"},
                    PathCase{"ControlsStillEscaped", "C:\\a\x1b[2J\r\n", "C:\\a\\x1B[2J\\r\\n"},
                    PathCase{"Utf8Passes", "C:\\Gr\xc3\xbc\xc3\x9f.dat", "C:\\Gr\xc3\xbc\xc3\x9f.dat"},
                    PathCase{"Latin1ByteEscaped", "/tmp/caf\xe9.dat", "/tmp/caf\\xE9.dat"}),
    [](const testing::TestParamInfo<PathCase>& tested) { return std::string(tested.param.name); });

TEST(LogPartLines, SplitsAtTheLogsOwnLineEndsAndEscapesLoneOnes) {
  EXPECT_EQ(LogPartLines("Marvek TESSAVO A4\r\n"), std::vector<std::string>{"Marvek TESSAVO A4"});
  EXPECT_EQ(LogPartLines("Flash erased"), std::vector<std::string>{"Flash erased"});
  // A CR LF closes a line and does not open another, so two line ends give two lines and no empty
  // third.
  EXPECT_EQ(LogPartLines("REPEAT\r\nREPEAT\r\n"), (std::vector<std::string>{"REPEAT", "REPEAT"}));
  EXPECT_EQ(LogPartLines("a\rb\nc\r\n"), std::vector<std::string>{"a\\rb\\nc"});
  // A line end alone still closes one empty line, whereas an empty part has no line at all.
  EXPECT_EQ(LogPartLines("\r\n"), std::vector<std::string>{""});
  EXPECT_TRUE(LogPartLines("").empty());
}

}  // namespace
}  // namespace tessavo::cli
