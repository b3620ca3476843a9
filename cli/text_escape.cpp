// SPDX-License-Identifier: MIT
#include "cli/text_escape.h"

#include <cstdint>

namespace tessavo::cli {
namespace {

// Turns outside bytes into text a terminal can print, and answers whether bytes are well-formed
// UTF-8. Escape walks the text once: bytes below 0x80 go through a switch, and from 0x80 up
// SequenceLength measures the character, with 0 meaning malformed. IsWellFormedUtf8 uses the same
// function, so both agree on what is well formed. EscapeForTerminal and PathForTerminal differ
// only in the backslash they ask for. LogPartLines cuts at CR LF before it escapes, because
// escaping would turn those two bytes into visible text.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HEX_DIGITS[byte >> 4U];
  out += HEX_DIGITS[byte & 0x0FU];
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Length of the well-formed UTF-8 sequence that starts at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char secondMin = 0x80;
  unsigned char secondMax = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms: C0 80 would be a second
  // spelling of U+0000.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0, a second byte below A0 would be overlong; after ED, one above 9F would be a
    // surrogate. ED A0 80 would be U+D800, so it yields 0.
    secondMin = lead == 0xE0 ? 0xA0 : 0x80;
    secondMax = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    secondMin = lead == 0xF0 ? 0x90 : 0x80;
    secondMax = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // Has to come before the reads below: E2 82 at the very end needs three bytes and has two, so it
  // counts as malformed.
  if (at + length > text.size()) {
    return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < secondMin || second > secondMax) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
      return 0;
    }
  }
  return length;
}

// U+0080..U+009F, encoded C2 80 .. C2 9F: CSI (U+009B) alone is enough to start a control sequence.
bool IsC1Control(std::string_view text, std::size_t at) {
  // Call this only where SequenceLength gave a nonzero length: that guarantees the second byte
  // exists and is at least 80, so only the upper bound is tested.
  return static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

enum class Backslash : std::uint8_t { Doubled, Kept };

std::string Escape(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      switch (byte) {
        case '\r':
          out += "\\r";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\\':
          out += backslash == Backslash::Doubled ? "\\\\" : "\\";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            AppendHexEscape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(text, at);
    // Only the one byte is escaped and the scan resumes right after it, so E2 followed by "A"
    // gives \xE2 and then a plain A.
    if (length == 0) {
      AppendHexEscape(out, byte);
      ++at;
      continue;
    }
    if (IsC1Control(text, at)) {
      AppendHexEscape(out, byte);
      AppendHexEscape(out, static_cast<unsigned char>(text[at + 1]));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  return Escape(text, Backslash::Doubled);
}

std::string PathForTerminal(std::string_view path) {
  return Escape(path, Backslash::Kept);
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::vector<std::string> LogPartLines(std::string_view part) {
  static constexpr std::string_view LINE_END = "\r\n";
  std::vector<std::string> lines;
  while (!part.empty()) {
    // "a", CR LF, CR LF, "b" gives three lines, the middle one empty; "a", CR LF gives just one,
    // as nothing remains after the cut.
    const std::size_t end = part.find(LINE_END);
    if (end == std::string_view::npos) {
      lines.push_back(EscapeForTerminal(part));
      break;
    }
    lines.push_back(EscapeForTerminal(part.substr(0, end)));
    part.remove_prefix(end + LINE_END.size());
  }
  return lines;
}

}  // namespace tessavo::cli
