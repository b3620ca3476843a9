// SPDX-License-Identifier: MIT
// No text a person reads is left out: every text the sources mark as one, and every text of the
// windows' resource script, is in the catalogue with a German translation that has the same parts,
// and the catalogue holds no text nobody says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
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

// Every C++ source under `folders`, by its path in the tree and its text. A folder renamed without
// its list here would leave its texts unchecked: that fails.
void ForEachSource(std::span<const char* const> folders,
                   const std::function<void(const std::string& where, const std::string& source)>& visit) {
  for (const char* folder : folders) {
    const std::filesystem::path root = std::filesystem::path(TESSAVO_SOURCE_DIR) / folder;
    EXPECT_TRUE(std::filesystem::is_directory(root)) << root;
    if (!std::filesystem::is_directory(root)) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      visit(entry.path().lexically_relative(TESSAVO_SOURCE_DIR).string(), buffer.str());
    }
  }
}

std::vector<Marked> MarkedTexts() {
  constexpr std::string_view MARK = "UiText(";
  std::vector<Marked> marked;
  ForEachSource(PRODUCT_FOLDERS, [&marked, MARK](const std::string& path, const std::string& source) {
    for (std::size_t at = source.find(MARK); at != std::string::npos; at = source.find(MARK, at + 1)) {
      const std::size_t line =
          1 + static_cast<std::size_t>(
                  std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      if (const std::optional<std::string> text = LiteralsAt(source, at + MARK.size())) {
        marked.push_back({*text, path + ":" + std::to_string(line)});
      }
    }
  });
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

// The folders whose every text is read by a person (their diagnostic log lines aside, which stay
// English and say so with "untranslated" on the line or the one before; the Qt window's own Qt texts
// go through Qt's translation instead).
constexpr const char* FRONT_END_FOLDERS[] = {"cli", "ui", "app", "backend_choice"};

// Words of prose: a text a person reads, as opposed to a key, a format or a path.
bool LooksLikeProse(std::string_view text) {
  for (std::size_t space = text.find(' '); space != std::string_view::npos;
       space = text.find(' ', space + 1)) {
    std::size_t before = 0;
    while (before < space && std::isalpha(static_cast<unsigned char>(text[space - 1 - before])) != 0) {
      ++before;
    }
    std::size_t after = 0;
    while (space + 1 + after < text.size() &&
           std::islower(static_cast<unsigned char>(text[space + 1 + after])) != 0) {
      ++after;
    }
    if (before >= 2 && after >= 3) {
      return true;
    }
  }
  return false;
}

// The source with the texts marked by UiText blanked (their lines kept).
std::string WithoutMarkedTexts(const std::string& source) {
  constexpr std::string_view MARK = "UiText(";
  std::string out = source;
  for (std::size_t at = out.find(MARK); at != std::string::npos; at = out.find(MARK, at + 1)) {
    std::size_t end = at + MARK.size();
    while (true) {
      while (end < out.size() && std::isspace(static_cast<unsigned char>(out[end])) != 0) {
        ++end;
      }
      if (end >= out.size() || out[end] != '"') {
        break;
      }
      for (++end; end < out.size() && out[end] != '"'; end += out[end] == '\\' ? 2 : 1) {
      }
      ++end;
    }
    for (std::size_t i = at; i < end && i < out.size(); ++i) {
      if (out[i] != '\n') {
        out[i] = ' ';
      }
    }
  }
  return out;
}

TEST(Catalogue, EveryTextOfTheFrontEndsIsMarked) {
  ForEachSource(FRONT_END_FOLDERS, [](const std::string& path, const std::string& source) {
    std::istringstream lines(WithoutMarkedTexts(source));
    std::size_t number = 0;
    bool saidUntranslated = false;  // the line before says that this one is
    for (std::string line; std::getline(lines, line);) {
      ++number;
      const bool untranslatedHere =
          std::exchange(saidUntranslated, line.find("untranslated") != std::string::npos);
      if (untranslatedHere) {
        continue;
      }
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '#' ||
          line[first] == '*' || line.find("untranslated") != std::string::npos ||
          line.find("QCoreApplication::translate") != std::string::npos) {
        continue;
      }
      for (std::size_t open = line.find('"'); open != std::string::npos;) {
        std::size_t close = open + 1;
        while (close < line.size() && line[close] != '"') {
          close += line[close] == '\\' ? 2 : 1;
        }
        if (close >= line.size()) {
          break;
        }
        const std::string text = line.substr(open + 1, close - open - 1);
        EXPECT_FALSE(LooksLikeProse(text))
            << path << ":" << number << ": \"" << text
            << "\" is read by a person: mark it with UiText and give it its German";
        open = line.find('"', close + 1);
      }
    }
  });
}

TEST(Catalogue, ProseIsToldFromKeysFormatsAndPaths) {
  EXPECT_TRUE(LooksLikeProse("cannot be read"));
  EXPECT_TRUE(LooksLikeProse("No console in the records."));
  EXPECT_FALSE(LooksLikeProse("reports_sent"));
  EXPECT_FALSE(LooksLikeProse("%04x:%04x"));
  EXPECT_FALSE(LooksLikeProse("--bus"));
  EXPECT_FALSE(LooksLikeProse(" B"));
}

}  // namespace
}  // namespace tessavo
