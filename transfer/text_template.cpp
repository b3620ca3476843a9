// SPDX-License-Identifier: MIT
#include "transfer/text_template.h"

namespace tessavo {
namespace {

constexpr std::string_view SHOWN = "{}";
constexpr std::string_view TRANSLATED = "{t}";

// Tries the shortest part first and backtracks when the rest does not fit: "{} s" on "12 s of 30
// s" first takes "12", fails on the leftover " of 30 s", then takes "12 s of 30".
bool MatchFrom(const std::vector<TemplatePiece>& pieces, std::size_t piece, std::string_view text,
               std::size_t at, std::vector<std::string_view>& parts) {
  if (piece == pieces.size()) {
    return at == text.size();
  }
  const TemplatePiece& here = pieces[piece];
  if (here.kind == TemplatePiece::Kind::Words) {
    // `at` moves only over matched words or to a found place, so it never passes the end and
    // `substr(at)` cannot throw.
    if (text.substr(at).substr(0, here.words.size()) != here.words) {
      return false;
    }
    return MatchFrom(pieces, piece + 1, text, at + here.words.size(), parts);
  }
  // A last slot has no words to end it, so it takes the whole rest.
  if (piece + 1 == pieces.size()) {
    if (at == text.size()) {
      return false;
    }
    parts.push_back(text.substr(at));
    return true;
  }
  // Slots never stand side by side, so the next piece is words: try each place they occur.
  const std::string_view next = pieces[piece + 1].words;
  // Searching from `at + 1` keeps the part from being empty.
  for (std::size_t found = text.find(next, at + 1); found != std::string_view::npos;
       found = text.find(next, found + 1)) {
    parts.push_back(text.substr(at, found - at));
    if (MatchFrom(pieces, piece + 1, text, found, parts)) {
      return true;
    }
    // A failed try has already removed its own parts, so this drops exactly the one pushed above.
    parts.pop_back();
  }
  return false;
}

}  // namespace

// "line {}: {t}" gives "line ", a Shown slot, ": " and a Translated slot. The words are views into
// `text`, which must outlive the pieces.
std::vector<TemplatePiece> TemplatePieces(std::string_view text) {
  std::vector<TemplatePiece> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t shown = text.find(SHOWN, start);
    const std::size_t translated = text.find(TRANSLATED, start);
    // `npos` is the largest value, so the minimum is the nearer slot, or `npos` when none is left
    // and the rest is words.
    const std::size_t slot = std::min(shown, translated);
    if (slot > start) {
      pieces.push_back({TemplatePiece::Kind::Words, text.substr(start, slot - start)});
    }
    if (slot == std::string_view::npos) {
      break;
    }
    const bool isShown = slot == shown;
    pieces.push_back({isShown ? TemplatePiece::Kind::Shown : TemplatePiece::Kind::Translated, {}});
    start = slot + (isShown ? SHOWN.size() : TRANSLATED.size());
  }
  return pieces;
}

// A match without slots gives an empty vector, not `nullopt`. The parts are views into `text`.
std::optional<std::vector<std::string_view>> MatchTemplate(const std::vector<TemplatePiece>& pieces,
                                                           std::string_view text) {
  std::vector<std::string_view> parts;
  if (!MatchFrom(pieces, 0, text, 0, parts)) {
    return std::nullopt;
  }
  return parts;
}

}  // namespace tessavo
