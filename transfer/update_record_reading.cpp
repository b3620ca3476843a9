// SPDX-License-Identifier: MIT
#include "transfer/update_record_reading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "transfer/utf8_text.h"

namespace tessavo {
namespace {

// The value of a number of JSON's grammar as a double, 0 when it is too small to be told from it;
// nothing when it is too large for a double.
std::optional<double> AsDouble(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc::result_out_of_range) {
    return value;
  }
  // Out of range: too large, or too small. Its decimal magnitude says which.
  std::size_t at = number.starts_with('-') ? 1 : 0;
  std::int64_t magnitude = 0;
  while (at < number.size() && number[at] == '0') {
    ++at;
  }
  const std::size_t firstDigit = at;
  while (at < number.size() && number[at] >= '0' && number[at] <= '9') {
    ++at;
  }
  magnitude = static_cast<std::int64_t>(at - firstDigit);
  if (at < number.size() && number[at] == '.') {
    ++at;
    if (magnitude == 0) {
      while (at < number.size() && number[at] == '0') {
        --magnitude;
        ++at;
      }
    }
    while (at < number.size() && number[at] >= '0' && number[at] <= '9') {
      ++at;
    }
  }
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool negative = at < number.size() && number[at] == '-';
    at += at < number.size() && (number[at] == '-' || number[at] == '+') ? 1 : 0;
    std::int64_t exponent = 0;
    for (; at < number.size(); ++at) {
      exponent = std::min<std::int64_t>(exponent * 10 + (number[at] - '0'), 1'000'000'000);
    }
    magnitude += negative ? -exponent : exponent;
  }
  if (magnitude > 0) {
    return std::nullopt;
  }
  return number.starts_with('-') ? -0.0 : 0.0;
}

bool BeyondDoubles(std::string_view number) {
  return !AsDouble(number);
}

// A ledger is read a line at a time, millions of lines, each a flat object of a known shape: read
// in one pass, straight into the fields, with nothing built in between. The grammar is JSON's, in
// full (RFC 8259, UTF-8), so that what is no JSON is no line; values of fields this updater does not
// know, objects and arrays among them, are checked and passed over.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : m_text(text) {}

  void SkipSpace() {
    while (m_at < m_text.size() &&
           (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
      ++m_at;
    }
  }

  bool Consume(char expected) {
    if (m_at < m_text.size() && m_text[m_at] == expected) {
      ++m_at;
      return true;
    }
    return false;
  }

  char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  bool AtEnd() const { return m_at == m_text.size(); }

  // A string at the cursor, its escapes decoded into `out`.
  bool String(std::string& out) {
    out.clear();
    if (!Consume('"')) {
      return false;
    }
    while (true) {
      const std::size_t start = m_at;
      while (m_at < m_text.size()) {
        const auto byte = static_cast<unsigned char>(m_text[m_at]);
        if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) {
          break;
        }
        ++m_at;
      }
      out.append(m_text.substr(start, m_at - start));
      if (m_at >= m_text.size()) {
        return false;
      }
      const auto byte = static_cast<unsigned char>(m_text[m_at]);
      if (byte == '"') {
        ++m_at;
        return true;
      }
      if (byte < 0x20) {
        return false;  // a control character must be escaped
      }
      if (byte >= 0x80) {
        const std::size_t length = Utf8SequenceLength(m_text, m_at);
        if (length == 0) {
          return false;
        }
        out.append(m_text.substr(m_at, length));
        m_at += length;
        continue;
      }
      ++m_at;
      if (!Escape(out)) {
        return false;
      }
    }
  }

  // A number at the cursor, by JSON's grammar: its text, and whether it is plain digits (a count).
  bool Number(std::string_view& text, bool& plainDigits) {
    const std::size_t start = m_at;
    plainDigits = !Consume('-');
    if (Consume('0')) {
      // no more digits may follow a leading zero
    } else if (Digits() == 0) {
      return false;
    }
    if (Consume('.')) {
      plainDigits = false;
      if (Digits() == 0) {
        return false;
      }
    }
    if (Consume('e') || Consume('E')) {
      plainDigits = false;
      if (!Consume('+')) {
        (void)Consume('-');
      }
      if (Digits() == 0) {
        return false;
      }
    }
    text = m_text.substr(start, m_at - start);
    // Like every JSON reader that holds numbers as doubles: one beyond their range is no number.
    return (plainDigits && text.size() < 20) || !BeyondDoubles(text);
  }

  // Any value, however deeply nested, without recursion.
  bool SkipValue() {
    std::vector<char> closers;
    while (true) {
      SkipSpace();
      if (Consume('{')) {
        SkipSpace();
        if (!Consume('}')) {
          closers.push_back('}');
          if (!Key()) {
            return false;
          }
          continue;
        }
      } else if (Consume('[')) {
        SkipSpace();
        if (!Consume(']')) {
          closers.push_back(']');
          continue;
        }
      } else if (!Scalar()) {
        return false;
      }
      // After a value: separators and the ends of the containers it closes.
      while (true) {
        if (closers.empty()) {
          return true;
        }
        SkipSpace();
        if (Consume(',')) {
          if (closers.back() == '}' && !Key()) {
            return false;
          }
          break;
        }
        if (!Consume(closers.back())) {
          return false;
        }
        closers.pop_back();
      }
    }
  }

 private:
  std::size_t Digits() {
    const std::size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
      ++m_at;
    }
    return m_at - start;
  }

  // A member's name and its colon, inside an object being passed over.
  bool Key() {
    SkipSpace();
    if (!String(m_scratch)) {
      return false;
    }
    SkipSpace();
    return Consume(':');
  }

  bool Scalar() {
    switch (Peek()) {
      case '"':
        return String(m_scratch);
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default: {
        std::string_view text;
        bool plainDigits = false;
        return Number(text, plainDigits);
      }
    }
  }

  bool Word(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) {
      return false;
    }
    m_at += word.size();
    return true;
  }

  std::optional<std::uint32_t> Hex4() {
    if (m_at + 4 > m_text.size()) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
      const char digit = m_text[m_at + index];
      value <<= 4;
      if (digit >= '0' && digit <= '9') {
        value |= static_cast<std::uint32_t>(digit - '0');
      } else if (digit >= 'a' && digit <= 'f') {
        value |= static_cast<std::uint32_t>(digit - 'a' + 10);
      } else if (digit >= 'A' && digit <= 'F') {
        value |= static_cast<std::uint32_t>(digit - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    m_at += 4;
    return value;
  }

  // The escape after a backslash.
  bool Escape(std::string& out) {
    if (m_at >= m_text.size()) {
      return false;
    }
    const char escaped = m_text[m_at++];
    switch (escaped) {
      case '"':
      case '\\':
      case '/':
        out += escaped;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::optional<std::uint32_t> code = Hex4();
    if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) {
      return false;
    }
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      // A character beyond the first plane: the second half of its surrogate pair must follow.
      if (!Consume('\\') || !Consume('u')) {
        return false;
      }
      const std::optional<std::uint32_t> low = Hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) {
        return false;
      }
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    AppendUtf8(out, *code);
    return true;
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string_view m_text;
  std::size_t m_at = 0;
  std::string m_scratch;
};

struct TextField {
  std::string_view key;
  std::string RecordedLine::*member;
};

constexpr std::array<TextField, 13> TEXT_FIELDS{{
    {"time", &RecordedLine::time},
    {"machine", &RecordedLine::machine},
    {"program", &RecordedLine::program},
    {"updater_version", &RecordedLine::updaterVersion},
    {"serial", &RecordedLine::serial},
    {"port", &RecordedLine::port},
    {"model", &RecordedLine::model},
    {"node", &RecordedLine::node},
    {"file", &RecordedLine::file},
    {"file_sha256", &RecordedLine::fileSha256},
    {"header_line", &RecordedLine::headerLine},
    {"outcome", &RecordedLine::outcome},
    {"reason", &RecordedLine::reason},
}};

struct CountField {
  std::string_view key;
  std::optional<std::uint64_t> RecordedLine::*member;
};

constexpr std::array<CountField, 4> COUNT_FIELDS{{
    {"file_size", &RecordedLine::fileSize},
    {"reports_sent", &RecordedLine::reportsSent},
    {"reports_total", &RecordedLine::reportsTotal},
    {"bytes", &RecordedLine::bytes},
}};

constexpr std::string_view HEX_SUFFIX = "_hex";

// A member whose value should be a number: `take` gets it when it is one (the field stays absent when
// it is of another type); false only when the line is no JSON.
template <typename Take>
bool ReadNumber(LineScanner& scanner, const Take& take) {
  const char first = scanner.Peek();
  if (first != '-' && (first < '0' || first > '9')) {
    return scanner.SkipValue();
  }
  std::string_view number;
  bool plainDigits = false;
  if (!scanner.Number(number, plainDigits)) {
    return false;
  }
  take(number, plainDigits);
  return true;
}

// The value of one member, into its field: a value of another type leaves the field absent, as does
// null; the last of two members of one name is the one that counts, as in any JSON reader.
bool ReadMember(LineScanner& scanner, std::string_view key, RecordedLine& line,
                std::array<std::optional<std::string>, TEXT_FIELDS.size()>& twins) {
  for (std::size_t index = 0; index < TEXT_FIELDS.size(); ++index) {
    const TextField& field = TEXT_FIELDS[index];
    std::string& text = line.*field.member;
    if (key == field.key) {
      if (scanner.Peek() == '"') {
        return scanner.String(text);
      }
      text.clear();
      return scanner.SkipValue();
    }
    if (key.size() == field.key.size() + HEX_SUFFIX.size() && key.starts_with(field.key) &&
        key.ends_with(HEX_SUFFIX)) {
      if (scanner.Peek() == '"') {
        twins[index].emplace();
        return scanner.String(*twins[index]);
      }
      twins[index].reset();
      return scanner.SkipValue();
    }
  }
  for (const CountField& field : COUNT_FIELDS) {
    if (key != field.key) {
      continue;
    }
    std::optional<std::uint64_t>& count = line.*field.member;
    count.reset();
    return ReadNumber(scanner, [&count](std::string_view number, bool plainDigits) {
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      if (plainDigits && error == std::errc() && end == number.data() + number.size()) {
        count = value;
      }
    });
  }
  if (key == "seconds") {
    line.seconds.reset();
    return ReadNumber(scanner, [&line](std::string_view number, bool) { line.seconds = AsDouble(number); });
  }
  return scanner.SkipValue();
}

}  // namespace

std::optional<RecordedLine> ReadUpdateRecordLine(std::string_view text) {
  // A record edited in a program that marks its files as UTF-8.
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  LineScanner scanner(text);
  RecordedLine line;
  std::array<std::optional<std::string>, TEXT_FIELDS.size()> twins;
  std::string key;
  scanner.SkipSpace();
  if (!scanner.Consume('{')) {
    return std::nullopt;
  }
  scanner.SkipSpace();
  if (!scanner.Consume('}')) {
    while (true) {
      scanner.SkipSpace();
      if (!scanner.String(key)) {
        return std::nullopt;
      }
      scanner.SkipSpace();
      if (!scanner.Consume(':')) {
        return std::nullopt;
      }
      scanner.SkipSpace();
      if (!ReadMember(scanner, key, line, twins)) {
        return std::nullopt;
      }
      scanner.SkipSpace();
      if (scanner.Consume(',')) {
        continue;
      }
      if (scanner.Consume('}')) {
        break;
      }
      return std::nullopt;
    }
  }
  scanner.SkipSpace();
  if (!scanner.AtEnd()) {
    return std::nullopt;
  }
  // A text that is not UTF-8 is written with U+FFFD; its twin has the exact bytes.
  for (std::size_t index = 0; index < TEXT_FIELDS.size(); ++index) {
    if (!twins[index]) {
      continue;
    }
    if (std::optional<std::string> exact = BytesOfHex(*twins[index])) {
      line.*TEXT_FIELDS[index].member = std::move(*exact);
    }
  }
  return line;
}

}  // namespace tessavo
