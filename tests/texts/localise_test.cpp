// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "transfer/language_choice.h"
#include "transfer/text_catalogue.h"
#include "transfer/text_template.h"
#include "transfer/ui_text.h"

namespace tessavo {
namespace {

// A text as the program builds it in English, and what Localise must make of it in German. The
// english field doubles as the expected result for Language::English. The name becomes the test's
// suffix, so googletest needs it unique and made of letters, digits and underscores only.
struct LocaliseCase {
  const char* name;
  std::string english;
  std::string german;
};

class LocaliseGerman : public testing::TestWithParam<LocaliseCase> {};

// The English text goes in twice: once to be translated, and once with Language::English, which
// must give it back unchanged even where a template would match.
TEST_P(LocaliseGerman, FindsTheTranslationOfTheWholeTextOrOfItsTemplate) {
  EXPECT_EQ(Localise(Language::German, GetParam().english), GetParam().german);
  EXPECT_EQ(Localise(Language::English, GetParam().english), GetParam().english);
}

// The cases go from a whole text through templates with parts to texts that must come back
// untouched. "Transfer completed, or so they say" begins with a text that has a translation of its
// own, yet stays as it is: a match has to cover the text to its end.
INSTANTIATE_TEST_SUITE_P(
    Texts, LocaliseGerman,
    testing::Values(
        LocaliseCase{"Whole", "Transfer completed", "Übertragung abgeschlossen"},
        LocaliseCase{"PartShownAsItIs", "record after the termination record of line 12",
                     "Datensatz nach dem Endedatensatz in Zeile 12"},
        // The part of a template that is one of our texts is translated in its turn, twice deep.
        LocaliseCase{"NestedTwice",
                     "Nothing was sent: /show/fw.dat: line 5: checksum mismatch (expected 9B, got FF)",
                     "Es wurde nichts gesendet: /show/fw.dat: Zeile 5: Prüfsumme stimmt nicht (erwartet 9B, "
                     "gelesen FF)"},
        LocaliseCase{"PathWithItsOwnColon", "Nothing was sent: C:\\fw\\a.dat: the file holds no data record",
                     "Es wurde nichts gesendet: C:\\fw\\a.dat: die Datei enthält keinen Datensatz"},
        // A translated part that is not ours (a system's error text) is shown as it came.
        LocaliseCase{"UnknownPart", "Warning: something the system said",
                     "Warnung: something the system said"},
        // A console's text, a path: not ours, so not touched.
        LocaliseCase{"ConsoleText", "Marvek TESSAVO A4", "Marvek TESSAVO A4"},
        LocaliseCase{"ContainsOurWordsOnly", "Transfer completed, or so they say",
                     "Transfer completed, or so they say"},
        LocaliseCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<LocaliseCase>& param) { return std::string(param.param.name); });

// Both kinds of slot, {} and {t}, take the next part in turn. A slot with no part left becomes
// nothing, so a single part for "{} of {}" gives "1 of " with its trailing blank.
TEST(Fill, PutsThePartsIntoTheSlotsInOrder) {
  EXPECT_EQ(Fill("line {}: {t}", {"5", "checksum mismatch"}), "line 5: checksum mismatch");
  EXPECT_EQ(Fill("{} of {}", {"1"}), "1 of ");
}

// In "line : x" nothing stands between "line " and ":", so the first slot would be empty and the
// whole match fails; "Warning: " fails in the same way at its last slot. In "3 of 60 s" the fixed
// words " of " and " s" bound the parts, which leaves "3" and "60".
TEST(MatchTemplate, NeverTakesAnEmptyPart) {
  EXPECT_FALSE(MatchTemplate(TemplatePieces("line {}: {t}"), "line : x"));
  EXPECT_FALSE(MatchTemplate(TemplatePieces("Warning: {t}"), "Warning: "));
  const auto parts = MatchTemplate(TemplatePieces("{} of {} s"), "3 of 60 s");
  // An ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(parts);
  EXPECT_EQ((*parts)[0], "3");
  EXPECT_EQ((*parts)[1], "60");
}

TEST(Pseudo, IsAtLeastFortyPercentLongerAccentedAndKeepsTheParts) {
  for (const Translation& translation : Catalogue()) {
    SCOPED_TRACE(translation.english);
    const std::string pseudo = PseudoTemplate(translation.english);
    // Only the fixed words count towards the length to beat, not the slots between them.
    std::size_t words = 0;
    for (const TemplatePiece& piece : TemplatePieces(translation.english)) {
      words += piece.words.size();
    }
    std::size_t characters = 0;  // UTF-8: count the bytes that start a character
    for (const char c : pseudo) {
      // An accented letter such as á is two bytes, C3 A1: C3 is counted, A1 is a continuation byte
      // and is not, so accents alone add no length.
      characters += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    // A factor of 1.4 in whole numbers. "Transfer completed" has 18 characters and so needs 252;
    // its pseudo text below has 26, with two brackets and six tildes, and reaches 260. With five
    // tildes it would reach 250 and fail.
    EXPECT_GE(characters * 10, words * 14);
    // The same slots, in the same order.
    EXPECT_EQ(Fill(pseudo, {"<1>", "<2>", "<3>", "<4>"}).find("<1>") == std::string::npos,
              Fill(translation.english, {"<1>", "<2>", "<3>", "<4>"}).find("<1>") == std::string::npos);
  }
  EXPECT_EQ(Localise(Language::Pseudo, "Transfer completed"), "[Tráñšfér çömplétéd~~~~~~]");
  // The number stays as it is, the nested text of ours is in the pseudo-language too.
  EXPECT_NE(Localise(Language::Pseudo, "line 5: the file is not open").find(" 5: [thé fílé íš ñöt öpéñ~"),
            std::string::npos);
}

struct LocaleCase {
  const char* name;
  // Filled in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
  LocaleVariables variables;
  Language expected;
};

class LocaleChoice : public testing::TestWithParam<LocaleCase> {};

// LC_ALL goes before LC_MESSAGES, and that before LANG. LANGUAGE is a list that goes before all
// three: "fr:de:en" passes over fr and gives German despite en_US, while "fr:it" ends in English
// and does not fall back to the de_DE in LANG.
TEST_P(LocaleChoice, FollowsTheVariablesAsGettextDoes) {
  EXPECT_EQ(LanguageOfLocale(GetParam().variables), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LocaleChoice,
    testing::Values(
        LocaleCase{"Unset", {}, Language::English},
        LocaleCase{"Lang", {"", "", "", "de_DE.UTF-8"}, Language::German},
        LocaleCase{"Territory", {"", "", "", "de_AT@euro"}, Language::German},
        LocaleCase{"LcMessagesOverLang", {"", "", "en_GB.UTF-8", "de_DE.UTF-8"}, Language::English},
        LocaleCase{"LcAllOverAll", {"", "de_CH.UTF-8", "en_GB.UTF-8", "en_US.UTF-8"}, Language::German},
        LocaleCase{"LanguageListFirstSpoken", {"fr:de:en", "", "", "en_US.UTF-8"}, Language::German},
        LocaleCase{"LanguageListNoneSpoken", {"fr:it", "", "", "de_DE.UTF-8"}, Language::English},
        // The C locale turns LANGUAGE off.
        LocaleCase{"LanguageUnderC", {"de", "C", "", ""}, Language::English},
        LocaleCase{"LanguageUnderNoLocale", {"de", "", "", ""}, Language::English},
        LocaleCase{"Deutsch", {"", "", "", "deutsch"}, Language::English}),
    [](const testing::TestParamInfo<LocaleCase>& param) { return std::string(param.param.name); });

TEST(ChooseLanguage, TheOptionOverTheSystem) {
  EXPECT_EQ(ChooseLanguage(Language::English, Language::German), Language::English);
  EXPECT_EQ(ChooseLanguage(std::nullopt, Language::German), Language::German);
  EXPECT_EQ(LanguageNamed("de"), Language::German);
  // The name has to match exactly, case included.
  EXPECT_EQ(LanguageNamed("DE"), std::nullopt);
}

// The windows' choice: the option over the stored setting, the setting over the system; a setting
// that names no language is none.
TEST(ChooseLanguage, TheOptionOverTheSettingOverTheSystem) {
  EXPECT_EQ(ChooseLanguage(Language::English, "de", Language::German), Language::English);
  EXPECT_EQ(ChooseLanguage(std::nullopt, "en", Language::German), Language::English);
  EXPECT_EQ(ChooseLanguage(std::nullopt, "de", Language::English), Language::German);
  EXPECT_EQ(ChooseLanguage(std::nullopt, "", Language::German), Language::German);
  EXPECT_EQ(ChooseLanguage(std::nullopt, "Deutsch", Language::German), Language::German);
}

}  // namespace
}  // namespace tessavo
