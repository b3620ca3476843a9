// SPDX-License-Identifier: MIT
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "transfer/text_catalogue.h"
#include "transfer/text_template.h"
#include "transfer/ui_text.h"

namespace tessavo {
namespace {

struct ParsedTemplate {
  const Translation* translation;
  std::vector<TemplatePiece> pieces;
  std::size_t wordsLength;  // the more fixed words, the more particular: tried first
};

struct Index {
  std::unordered_map<std::string_view, const Translation*> whole;  // texts without parts
  std::vector<ParsedTemplate> templates;
};

const Index& TheIndex() {
  static const Index index = [] {
    Index built;
    for (const Translation& translation : Catalogue()) {
      std::vector<TemplatePiece> pieces = TemplatePieces(translation.english);
      std::size_t words = 0;
      bool hasSlot = false;
      for (const TemplatePiece& piece : pieces) {
        words += piece.words.size();
        hasSlot = hasSlot || piece.kind != TemplatePiece::Kind::Words;
      }
      if (hasSlot) {
        built.templates.push_back({&translation, std::move(pieces), words});
      } else {
        built.whole.emplace(translation.english, &translation);
      }
    }
    std::stable_sort(
        built.templates.begin(), built.templates.end(),
        [](const ParsedTemplate& a, const ParsedTemplate& b) { return a.wordsLength > b.wordsLength; });
    return built;
  }();
  return index;
}

std::string Render(Language language, std::string_view target, const std::vector<TemplatePiece>& source,
                   const std::vector<std::string_view>& parts) {
  // The target's slots take the parts in order; a translated part is translated in its turn.
  std::vector<std::string> shown;
  std::size_t part = 0;
  for (const TemplatePiece& piece : source) {
    if (piece.kind == TemplatePiece::Kind::Words) {
      continue;
    }
    const std::string_view text = part < parts.size() ? parts[part] : std::string_view{};
    shown.push_back(piece.kind == TemplatePiece::Kind::Translated ? Localise(language, text)
                                                                  : std::string(text));
    ++part;
  }
  std::string out;
  std::size_t next = 0;
  for (const TemplatePiece& piece : TemplatePieces(target)) {
    if (piece.kind == TemplatePiece::Kind::Words) {
      out += piece.words;
    } else if (next < shown.size()) {
      out += shown[next++];
    }
  }
  return out;
}

std::string_view TargetOf(Language language, const Translation& translation, std::string& pseudo) {
  if (language == Language::German) {
    return translation.german;
  }
  pseudo = PseudoTemplate(translation.english);
  return pseudo;
}

}  // namespace

std::string Fill(std::string_view english, std::initializer_list<std::string_view> parts) {
  std::string out;
  auto part = parts.begin();
  for (const TemplatePiece& piece : TemplatePieces(english)) {
    if (piece.kind == TemplatePiece::Kind::Words) {
      out += piece.words;
    } else if (part != parts.end()) {
      out += *part++;
    }
  }
  return out;
}

std::string Localise(Language language, std::string_view english) {
  if (language == Language::English || english.empty()) {
    return std::string(english);
  }
  const Index& index = TheIndex();
  std::string pseudo;
  if (const auto whole = index.whole.find(english); whole != index.whole.end()) {
    return std::string(TargetOf(language, *whole->second, pseudo));
  }
  for (const ParsedTemplate& candidate : index.templates) {
    if (const auto parts = MatchTemplate(candidate.pieces, english)) {
      return Render(language, TargetOf(language, *candidate.translation, pseudo), candidate.pieces, *parts);
    }
  }
  return std::string(english);
}

std::string PseudoTemplate(std::string_view english) {
  // Accented look-alikes keep the text readable while showing that it went through the catalogue.
  static constexpr std::pair<char, std::string_view> ACCENTED[] = {
      {'a', "á"}, {'e', "é"}, {'i', "í"}, {'o', "ö"}, {'u', "ü"}, {'c', "ç"},
      {'n', "ñ"}, {'s', "š"}, {'y', "ý"}, {'z', "ž"}, {'A', "Á"}, {'E', "É"},
      {'I', "Í"}, {'O', "Ö"}, {'U', "Ü"}, {'C', "Ç"}, {'N', "Ñ"}, {'S', "Š"}};
  std::string out = "[";
  std::size_t words = 0;
  for (const TemplatePiece& piece : TemplatePieces(english)) {
    if (piece.kind != TemplatePiece::Kind::Words) {
      out += piece.kind == TemplatePiece::Kind::Shown ? "{}" : "{t}";
      continue;
    }
    for (const char c : piece.words) {
      const auto* accented = std::find_if(std::begin(ACCENTED), std::end(ACCENTED),
                                          [c](const auto& pair) { return pair.first == c; });
      out += accented != std::end(ACCENTED) ? std::string(accented->second) : std::string(1, c);
      ++words;
    }
  }
  // 40 % longer than the English words, counted in characters, brackets included.
  const std::size_t longer = (words * 4 + 9) / 10;
  out += std::string(longer > 2 ? longer - 2 : 0, '~');
  out += "]";
  return out;
}

}  // namespace tessavo
