// SPDX-License-Identifier: MIT
// tessavo-cli in German: what a person reads is translated, what machines read stays English, and
// the console's words are shown as it sent them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace tessavo::cli::testing {
namespace {

namespace fs = std::filesystem;

// Runs the real command-line program against a simulated console and checks which language its
// output is in. The first test covers a failing German update: the terminal lines must be German,
// while the console's own words and the record file keep theirs. The second asks for German
// together with JSON and expects English. The parameterised suite starts the program under a
// controlled set of locale variables and tells the language from one sentence of the check
// command.
class CliLanguage : public CliFixture {};

TEST_F(CliLanguage, AGermanUpdateSaysOurLinesInGermanAndRecordsInEnglish) {
  const fs::path file = WriteDataFile("fw.dat", 200);
  sim::SimOptions options;
  options.errorAt = 3;
  options.modelText = "Marvek TESSAVO A4";
  auto console = MakeConsole(options);
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  const fs::path record = m_folder / "updates.jsonl";
  auto cli = StartUpdate(file, {"--language", "de", "--take-present", "--record", record.string()});
  ASSERT_EQ(cli->Wait(GENEROUS), 1) << Output(*cli);
  const std::vector<std::string> lines = cli->StdoutLines();
  // Compares whole lines, so the two leading spaces before the console's words are part of what is
  // checked.
  const auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("Marvek Tessavo verbunden")) << Output(*cli);
  EXPECT_TRUE(has("  Marvek TESSAVO A4")) << Output(*cli);  // the console's own words
  EXPECT_TRUE(has("Übertragung abgebrochen")) << Output(*cli);
  EXPECT_TRUE(has("  ERROR")) << Output(*cli);
  // Only the start of the line is matched: errorAt = 3 fixes the count of 3 sent, while the total
  // that follows depends on the file and is left open.
  EXPECT_EQ(LineStartingWith(lines,
                             "Pult 1 (Marvek TESSAVO A4): fehlgeschlagen, das Pult hat ERROR gesendet, "
                             "nach dem Senden von 3 von ")
                .empty(),
            false)
      << Output(*cli);
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"outcome\":\"console_error\""), std::string::npos) << text.str();
  // "Pult" opens the German failure line checked above, so finding it here would mean that
  // translated text had reached the record.
  EXPECT_EQ(text.str().find("Pult"), std::string::npos) << text.str();
}

TEST_F(CliLanguage, JsonStaysEnglishWhateverTheLanguage) {
  const fs::path file = WriteDataFile("fw.dat", 40);
  auto console = MakeConsole();
  console->Start();
  ASSERT_TRUE(console->WaitForConsole(1, GENEROUS));
  auto cli = StartUpdate(file, {"--language", "de", "--take-present", "--json"});
  ASSERT_EQ(cli->Wait(GENEROUS), 0) << Output(*cli);
  EXPECT_NE(cli->Stdout().find("\"text\":\"Transfer completed\""), std::string::npos) << Output(*cli);
  EXPECT_EQ(cli->Stdout().find("Übertragung"), std::string::npos) << Output(*cli);
}

// The locale's variables choose the language when --language does not, as they do for any program.
struct LocaleRun {
  const char* name;
  std::vector<std::string> variables;
  std::vector<std::string> options;
  bool german;
};

// The fixture already brings the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class CliLocale : public CliFixture, public ::testing::WithParamInterface<LocaleRun> {};

TEST_P(CliLocale, ChoosesTheLanguage) {
  const fs::path file = WriteDataFile("fw.dat", 10);
  // env applies assignments from left to right and the last one wins. Clearing the four variables
  // first keeps the test runner's own locale out, and a case's LANG=de_DE.UTF-8 then replaces the
  // cleared LANG.
  std::vector<std::string> arguments = {"/usr/bin/env", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
  arguments.insert(arguments.end(), GetParam().variables.begin(), GetParam().variables.end());
  arguments.insert(arguments.end(), {TESSAVO_CLI_PATH, "check", file.string()});
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  ChildProcess cli(arguments);
  ASSERT_EQ(cli.Wait(GENEROUS), 0) << Output(cli);
  // Both sentences are compared with the flag, so exactly one of them must appear; output with
  // both or neither fails.
  EXPECT_EQ(cli.Stdout().find(file.string() + " würde gesendet") != std::string::npos, GetParam().german)
      << Output(cli);
  EXPECT_EQ(cli.Stdout().find(file.string() + " would be sent") != std::string::npos, !GetParam().german)
      << Output(cli);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, CliLocale,
    ::testing::Values(LocaleRun{"GermanLang", {"LANG=de_DE.UTF-8"}, {}, true},
                      LocaleRun{"EnglishLang", {"LANG=en_GB.UTF-8"}, {}, false},
                      LocaleRun{"LanguageListOverLang", {"LANG=en_US.UTF-8", "LANGUAGE=de:en"}, {}, true},
                      LocaleRun{"OptionOverLocale", {"LANG=de_DE.UTF-8"}, {"--language", "en"}, false}),
    [](const ::testing::TestParamInfo<LocaleRun>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tessavo::cli::testing
