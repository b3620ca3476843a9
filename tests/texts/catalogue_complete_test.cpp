// SPDX-License-Identifier: MIT
// No text a person reads is left out: every text the sources mark as one, and every text of the
// windows' resource script, is in the catalogue with a German translation that has the same parts,
// and the catalogue holds no text nobody says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/texts/resource_script.h"
#include "transfer/text_catalogue.h"
#include "transfer/text_template.h"

namespace tessavo {
namespace {

// The folders of the programs' own code (not of the tests, which quote texts to compare with).
constexpr const char* PRODUCT_FOLDERS[] = {"transfer", "os",  "device", "backend_choice",
                                           "cli",      "sim", "ui",     "app"};

struct Marked {
  std::string text;
  std::string where;  // file:line
};

// The text of the string literals that follow `at` (C++ adjacent literals are one text).
std::optional<std::string> LiteralsAt(const std::string& source, std::size_t at) {
  std::string text;
  bool any = false;
  while (true) {
    while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at])) != 0) {
      ++at;
    }
    if (at >= source.size() || source[at] != '"') {
      return any ? std::optional<std::string>(text) : std::nullopt;
    }
    any = true;
    for (++at; at < source.size() && source[at] != '"'; ++at) {
      if (source[at] == '\\' && at + 1 < source.size()) {
        ++at;
        text += source[at] == 'n' ? '\n' : source[at];
      } else {
        text += source[at];
      }
    }
    ++at;
  }
}

std::vector<Marked> MarkedTexts() {
  constexpr std::string_view MARK = "UiText(";
  std::vector<Marked> marked;
  for (const char* folder : PRODUCT_FOLDERS) {
    const std::filesystem::path root = std::filesystem::path(TESSAVO_SOURCE_DIR) / folder;
    // A folder renamed without this list would leave its texts unchecked.
    EXPECT_TRUE(std::filesystem::is_directory(root)) << root;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      const std::string source = buffer.str();
      for (std::size_t at = source.find(MARK); at != std::string::npos; at = source.find(MARK, at + 1)) {
        const std::size_t line =
            1 + static_cast<std::size_t>(
                    std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        const std::string where =
            entry.path().lexically_relative(TESSAVO_SOURCE_DIR).string() + ":" + std::to_string(line);
        if (const std::optional<std::string> text = LiteralsAt(source, at + MARK.size())) {
          marked.push_back({*text, where});
        }
      }
    }
  }
  return marked;
}

// The resource script's texts that are no words of ours: placeholders the window replaces, names,
// and the hidden diagnostics' label, which stays English as the diagnostics do.
bool SaysNoWords(const test::ResourceText& text) {
  return text.text.empty() || text.text == "Static" || text.text == "Progress1" ||
         text.text.starts_with("Marvek TESSAVO Updater ") || text.text.starts_with("Velquor Version ") ||
         text.text == "Windows Error Messages";
}

// Every text a person reads in the resource script, as a marked text.
std::vector<Marked> ResourceScriptTexts() {
  std::vector<Marked> texts;
  for (const test::ResourceText& text : test::ResourceTexts()) {
    if (!SaysNoWords(text)) {
      texts.push_back({text.text, "ui/win32/updater.rc:" + std::to_string(text.line)});
    }
  }
  return texts;
}

std::vector<Marked> SaidTexts() {
  std::vector<Marked> said = MarkedTexts();
  const std::vector<Marked> script = ResourceScriptTexts();
  said.insert(said.end(), script.begin(), script.end());
  return said;
}

std::vector<TemplatePiece::Kind> Slots(std::string_view text) {
  std::vector<TemplatePiece::Kind> slots;
  for (const TemplatePiece& piece : TemplatePieces(text)) {
    if (piece.kind != TemplatePiece::Kind::Words) {
      slots.push_back(piece.kind);
    }
  }
  return slots;
}

TEST(Catalogue, HoldsEveryMarkedTextWithItsGerman) {
  std::map<std::string_view, std::string_view> german;
  for (const Translation& translation : Catalogue()) {
    german.emplace(translation.english, translation.german);
  }
  ASSERT_GT(MarkedTexts().size(), 50U) << "the scan found too few marked texts: is TESSAVO_SOURCE_DIR right?";
  ASSERT_GT(ResourceScriptTexts().size(), 5U) << "the resource script's texts were not found";
  const std::vector<Marked> marked = SaidTexts();
  for (const Marked& text : marked) {
    const auto found = german.find(text.text);
    EXPECT_TRUE(found != german.end() && !found->second.empty())
        << text.where << ": \"" << text.text << "\" has no German in transfer/text_catalogue.cpp";
  }
}

TEST(Catalogue, EachTranslationHasTheSamePartsInTheSameOrderAndEachTextIsThereOnce) {
  std::set<std::string_view> seen;
  for (const Translation& translation : Catalogue()) {
    SCOPED_TRACE(translation.english);
    EXPECT_TRUE(seen.insert(translation.english).second) << "twice in the catalogue";
    EXPECT_EQ(Slots(translation.english), Slots(translation.german));
  }
}

TEST(Catalogue, HoldsNoTextThatNobodySays) {
  std::set<std::string> said;
  for (const Marked& text : SaidTexts()) {
    said.insert(text.text);
  }
  for (const Translation& translation : Catalogue()) {
    EXPECT_TRUE(said.count(std::string(translation.english)) == 1)
        << "\"" << translation.english
        << "\" is in the catalogue but no source marks it with UiText nor has the resource script it";
  }
}

}  // namespace
}  // namespace tessavo
