// SPDX-License-Identifier: MIT
// Console texts on their way to the terminal: whatever bytes a console (or anything posing as one)
// sends, what is printed holds no control character, C0, DEL or C1, so it cannot move the cursor,
// recolour or clear the screen; it is well-formed UTF-8; and it reads back to exactly the bytes sent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/text_escape.h"
#include "fuzz/fuzz_require.h"

namespace tessavo::fuzz {
namespace {

// Code point of the well-formed UTF-8 sequence at `at`, and its length; nothing when it is not one.
std::optional<std::pair<std::uint32_t, std::size_t>> DecodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    point = lead & 0x07U;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) {
      return std::nullopt;
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  static constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < SMALLEST[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair{point, length};
}

// Nothing that a terminal obeys, and nothing it would have to guess at.
void RequireHarmless(std::string_view shown) {
  std::size_t at = 0;
  while (at < shown.size()) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    if (byte < 0x80) {
      FUZZ_REQUIRE(byte >= 0x20 && byte != 0x7F);
      ++at;
      continue;
    }
    const auto decoded = DecodeUtf8(shown, at);
    FUZZ_REQUIRE(decoded.has_value());
    FUZZ_REQUIRE(decoded->first >= 0xA0);
    at += decoded->second;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The escapes read back: \r \n \t \\ and \xNN; any other backslash would make the text ambiguous.
std::string ReadBack(std::string_view shown) {
  std::string bytes;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    if (shown[at] != '\\') {
      bytes.push_back(shown[at]);
      continue;
    }
    FUZZ_REQUIRE(at + 1 < shown.size());
    const char kind = shown[++at];
    if (kind == 'r' || kind == 'n' || kind == 't' || kind == '\\') {
      bytes.push_back(kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : '\\');
      continue;
    }
    FUZZ_REQUIRE(kind == 'x' && at + 2 < shown.size());
    const int high = HexValue(shown[at + 1]);
    const int low = HexValue(shown[at + 2]);
    FUZZ_REQUIRE(high >= 0 && low >= 0);
    bytes.push_back(static_cast<char>(high * 16 + low));
    at += 2;
  }
  return bytes;
}

}  // namespace
}  // namespace tessavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessavo::fuzz;
  // An exact-size copy: a read one byte past the text is a read past this allocation.
  const auto copy = std::make_unique_for_overwrite<char[]>(size);
  std::copy(data, data + size, copy.get());
  const std::string_view text(copy.get(), size);

  const std::string shown = tessavo::cli::EscapeForTerminal(text);
  RequireHarmless(shown);
  FUZZ_REQUIRE(ReadBack(shown) == text);

  // The log's own CR LF pairs split lines; everything else stays inside a line, escaped.
  const std::vector<std::string> lines = tessavo::cli::LogPartLines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RequireHarmless(lines[i]);
    joined += (i == 0 ? "" : "\r\n") + ReadBack(lines[i]);
  }
  if (text.ends_with("\r\n")) {
    joined += "\r\n";
  }
  FUZZ_REQUIRE(joined == text);
  return 0;
}
