// SPDX-License-Identifier: MIT
#include "cli/text_escape.h"

#include <cstdint>

#include "transfer/utf8_text.h"

namespace tessavo::cli {
namespace {

// Makes text harmless to print by replacing control characters and malformed bytes with visible
// escapes. The public functions share Escape and differ in how a backslash comes out; LogPartLines
// also splits at CR LF.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// High half first, then low: byte 0x1B becomes \x1B.
void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HEX_DIGITS[byte >> 4U];
  out += HEX_DIGITS[byte & 0x0FU];
}

// U+0080..U+009F, encoded C2 80 .. C2 9F: CSI (U+009B) alone is enough to start a control sequence.
bool IsC1Control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

enum class Backslash : std::uint8_t { Doubled, Kept };

std::string Escape(std::string_view text, Backslash backslash) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // Unsigned, because a plain char may be negative from 0x80 up and would then pass the ASCII
    // test.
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
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      // Only this byte is escaped and the scan resumes at the next, so a stray 0xFF does not
      // swallow the character after it.
      AppendHexEscape(out, byte);
      ++at;
      continue;
    }
    // Safe to ask only after the length check: a well-formed sequence that starts with C2 has the
    // second byte this reads. C2 9B comes out as \xC2\x9B.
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

std::vector<std::string> LogPartLines(std::string_view part) {
  static constexpr std::string_view LINE_END = "\r\n";
  std::vector<std::string> lines;
  while (!part.empty()) {
    const std::size_t end = part.find(LINE_END);
    if (end == std::string_view::npos) {
      lines.push_back(EscapeForTerminal(part));
      break;
    }
    // Split before escaping, which would turn the line ends into plain text. "a\r\nb\n" gives "a"
    // and then "b" followed by a visible \n.
    lines.push_back(EscapeForTerminal(part.substr(0, end)));
    part.remove_prefix(end + LINE_END.size());
  }
  return lines;
}

}  // namespace tessavo::cli
