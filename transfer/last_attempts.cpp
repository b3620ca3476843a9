// SPDX-License-Identifier: MIT
#include "transfer/last_attempts.h"
#include "transfer/text_catalogue.h"
#include "transfer/ui_text.h"

#include <utility>

namespace tessavo {
namespace {

// Far beyond any record line (a few hundred bytes, a long path and header line included), so that a
// record that is not one (a data file named by mistake, a binary) costs no more memory than this.
constexpr std::size_t LONGEST_LINE = 64 * 1024;

// The serial number of a line as the updaters write it: `"serial":"TSV-7"`, with nothing in it to
// unescape and no exact bytes beside it, in a line that ends as a whole object does. Nothing for any
// other line, which is then read whole. The name cannot be met inside a text: a quote there is
// escaped.
std::optional<std::string_view> PlainSerial(std::string_view line) {
  constexpr std::string_view KEY = "\"serial\":\"";
  const std::size_t key = line.find(KEY);
  if (key == std::string_view::npos || line.back() != '}' ||
      line.find("\"serial_hex\"") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t start = key + KEY.size();
  const std::size_t end = line.find('"', start);
  if (end == std::string_view::npos || end == start) {
    return std::nullopt;
  }
  const std::string_view serial = line.substr(start, end - start);
  if (serial.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  return serial;
}

}  // namespace

void LastAttempts::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    m_lineBytes += piece.size();
    if (!m_lineTooLong && m_line.size() + piece.size() <= LONGEST_LINE) {
      m_line.append(piece);
    } else {
      m_lineTooLong = true;
      m_line.clear();
    }
    if (end == std::string_view::npos) {
      return;
    }
    bytes.remove_prefix(end + 1);
    m_taken += m_lineBytes + 1;
    if (m_lineTooLong) {
      ++m_unreadable;
    } else {
      TakeLine(m_line);
    }
    DropUnendedLine();
  }
}

void LastAttempts::TakeLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.empty()) {
    return;
  }
  // A console without a serial number cannot be told from another of its model.
  if (line.back() == '}' && line.find("\"serial\":null") != std::string_view::npos) {
    return;
  }
  if (const std::optional<std::string_view> serial = PlainSerial(line)) {
    m_last[std::string(*serial)].assign(line);
    return;
  }
  const std::optional<RecordedLine> read = ReadUpdateRecordLine(line);
  if (!read) {
    ++m_unreadable;
    return;
  }
  if (!read->serial.empty()) {
    m_last[read->serial].assign(line);
  }
}

void LastAttempts::DropUnendedLine() {
  m_line.clear();
  m_lineBytes = 0;
  m_lineTooLong = false;
}

void LastAttempts::Clear() {
  m_last.clear();
  DropUnendedLine();
  m_taken = 0;
  m_unreadable = 0;
}

std::optional<RecordedLine> LastAttempts::Of(const std::string& serial) const {
  const auto found = m_last.find(serial);
  if (found == m_last.end()) {
    return std::nullopt;
  }
  return ReadUpdateRecordLine(found->second);
}

bool NeedsUpdateAgain(const RecordedLine& last) {
  // A line without an outcome (of an updater that wrote none) says nothing either way.
  return !last.outcome.empty() && last.outcome != "completed";
}

std::string UpdateAgainText(const RecordedLine& last, Language language) {
  // Each part in the reader's language; the outcome is the record's own word in every language.
  const auto said = [language](std::string_view english, std::initializer_list<std::string_view> parts) {
    return Localise(language, Fill(english, parts));
  };
  std::string text = said(UiText("Console {} needs the update again: its last update"), {last.serial});
  if (!last.file.empty()) {
    text += said(UiText(", with {},"), {last.file});
  }
  if (!last.time.empty()) {
    text += said(UiText(" at {}"), {last.time});
  }
  if (!last.machine.empty()) {
    text += said(UiText(" on {}"), {last.machine});
  }
  const std::uint64_t sent = last.reportsSent.value_or(0);
  const std::string how =
      sent == 0 ? said(UiText("nothing of the file was sent"), {})
      : last.reportsTotal
          ? said(UiText("{} of {} reports sent"), {std::to_string(sent), std::to_string(*last.reportsTotal)})
          : said(UiText("{} reports sent"), {std::to_string(sent)});
  return text + said(UiText(" did not complete ({}, {})"), {last.outcome, how});
}

}  // namespace tessavo
