// SPDX-License-Identifier: MIT
// The command line the jig gives each console's process on Windows: it must split back into exactly
// the arguments the jig meant, whatever spaces, quotes and backslashes a file name holds.

#include "cli/windows_command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace tessavo::cli {
namespace {

struct QuotingCase {
  std::string argument;
  std::string quoted;
};

class WindowsQuoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(WindowsQuoting, WritesTheArgumentSoThatItSplitsBackWhole) {
  EXPECT_EQ(QuoteWindowsArgument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Arguments, WindowsQuoting,
                         testing::Values(QuotingCase{"--json", "--json"}, QuotingCase{"", "\"\""},
                                         QuotingCase{"C:\\Updates\\v2.dat", "C:\\Updates\\v2.dat"},
                                         QuotingCase{"C:\\My Updates\\v2.dat", "\"C:\\My Updates\\v2.dat\""},
                                         QuotingCase{"C:\\My Updates\\", "\"C:\\My Updates\\\\\""},
                                         QuotingCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                                         QuotingCase{"a\\\"b", "\"a\\\\\\\"b\""},
                                         QuotingCase{"tab\there", "\"tab\there\""},
                                         QuotingCase{"serial=Ünï 1", "\"serial=Ünï 1\""}));

TEST(WindowsCommandLine, ProgramFirstAndEveryArgumentAfterOneSpace) {
  EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\Tessavo\\tessavo-cli.exe", {"update", "a b.dat", ""}),
            "\"C:\\Program Files\\Tessavo\\tessavo-cli.exe\" update \"a b.dat\" \"\"");
}

#ifdef _WIN32
// The system's own splitting, which the C runtime's follows, gives the arguments back.
TEST(WindowsCommandLine, TheSystemSplitsItBackIntoTheSameArguments) {
  const std::vector<std::string> arguments = {"update", "C:\\My Updates\\", "say \"hi\"", "a\\\\\"b",
                                              "",       "x\\y z",           "--json",     "tab\there"};
  const std::string line = WindowsCommandLine("C:\\Program Files\\t.exe", arguments);
  const std::wstring wide(line.begin(), line.end());  // ASCII only
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(wide.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\t.exe");
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::wstring got(split[index + 1]);
    EXPECT_EQ(std::string(got.begin(), got.end()), arguments[index]) << "argument " << index;
  }
  LocalFree(static_cast<HLOCAL>(split));
}
#endif

}  // namespace
}  // namespace tessavo::cli
