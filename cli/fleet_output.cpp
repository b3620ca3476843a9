// SPDX-License-Identifier: MIT
#include "cli/fleet_output.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

#include <array>
#include <cstdint>

#include "cli/json_events.h"
#include "cli/text_escape.h"
#include "transfer/gcc_false_positive.h"
#include "transfer/utf8_text.h"

namespace tessavo::cli {
namespace {

// Renders the fleet's rows in three forms: aligned text with a summary line, one JSON object per
// console, and a CSV table. The helpers build the parts of a row, and the three Write functions at
// the end put them on the stream and flush it. A console with a serial number is identified by
// that alone, and one without it by its port and machine. Text taken from the records is escaped
// or converted for the form it goes into, while missing values become a short phrase or nothing in
// text, null in JSON and an empty cell in CSV.
constexpr std::size_t SHORT_DIGEST = 12;

// The name of a file as recorded on any machine: after its last slash or backslash.
std::string_view BaseName(std::string_view path) {
  // Both separators count on every system: "C:\fw\a.bin" gives "a.bin" on Linux too. A name
  // without either is returned whole.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ShortDigest(std::string_view sha256) {
  // substr stops at the end of the text, so a recorded digest shorter than 12 characters is kept
  // whole and does not throw.
  return std::string(sha256.substr(0, SHORT_DIGEST));
}

// The machine is added only when there is no serial number, because a port tells consoles apart
// only within one machine.
std::string Identity(const ConsoleHistory& history) {
  if (!history.serial.empty()) {
    return Said(Fill(UiText("serial {}"), {EscapeForTerminal(history.serial)}));
  }
  const std::string text = history.port.empty()
                               ? Said(UiText("no serial or port"))
                               : Said(Fill(UiText("port {}"), {EscapeForTerminal(history.port)}));
  return history.machine.empty() ? text
                                 : Said(Fill(UiText("{} on {}"), {text, EscapeForTerminal(history.machine)}));
}

// The text brings its own leading space, so callers append it as it is and an unnamed machine
// leaves no gap.
std::string OnMachine(const RecordedLine& line) {
  return line.machine.empty() ? std::string()
                              : Said(Fill(UiText(" on {}"), {EscapeForTerminal(line.machine)}));
}

// GCC 12 sees the text put before a name overlap the name (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
std::string Completed(const RecordedLine& line) {
  std::string text = Said(Fill(UiText("completed {}"), {EscapeForTerminal(line.time)}));
  text += line.file.empty() ? Said(UiText(" (no file named)")) : " " + PathForTerminal(BaseName(line.file));
  if (!line.headerLine.empty()) {
    text += " \"" + EscapeForTerminal(line.headerLine) + "\"";
  }
  if (!line.fileSha256.empty()) {
    text += " sha256 " + EscapeForTerminal(ShortDigest(line.fileSha256));
  }
  return text + OnMachine(line);
}
TESSAVO_GCC_FALSE_POSITIVE_END

std::string Reports(const RecordedLine& line) {
  // Tests whether a count was recorded, not whether it is zero: 0 of 100 is still shown, while an
  // unknown count adds nothing.
  if (!line.reportsSent) {
    return {};
  }
  const std::string sent = std::to_string(*line.reportsSent);
  return line.reportsTotal
             ? Said(Fill(UiText(", {} of {} reports sent"), {sent, std::to_string(*line.reportsTotal)}))
             : Said(Fill(UiText(", {} reports sent"), {sent}));
}

// GCC 12 sees the text put before a name overlap the name (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
std::string Attempt(const RecordedLine& line) {
  // The outcome is the record's own word, as in every language.
  std::string text =
      Said(Fill(UiText("last attempt {} {}"),
                {EscapeForTerminal(line.time),
                 line.outcome.empty() ? Said(UiText("(no outcome)")) : EscapeForTerminal(line.outcome)}));
  if (!line.file.empty()) {
    text += " " + PathForTerminal(BaseName(line.file));
  }
  return text + Reports(line) + OnMachine(line);
}
TESSAVO_GCC_FALSE_POSITIVE_END

std::string Row(const FleetRow& row) {
  const ConsoleHistory& history = *row.history;
  std::string text(FleetStateName(row.state));
  // Pads the state to 11 characters so that the next column lines up: a name of 7 letters gets 4
  // spaces. resize also cuts, so a state with a name longer than "interrupted" needs a new width
  // here.
  text.resize(std::string_view("interrupted").size(), ' ');
  text += "  " + Identity(history);
  if (!history.model.empty()) {
    text += "  \"" + EscapeForTerminal(history.model) + "\"";
  }
  const RecordedLine* completed = history.LastCompleted();
  text += "  " + (completed != nullptr ? Completed(*completed) : Said(UiText("never completed")));
  // Compares addresses, not contents. When the last attempt is itself the completed one, it is not
  // told twice; a null `completed` differs from any address, so a console that never completed
  // still shows its last attempt.
  if (completed != &history.lastAttempt) {
    text += "; " + Attempt(history.lastAttempt);
  }
  text += history.attempts == 1 ? Said(UiText("  (1 attempt)"))
                                : Said(Fill(UiText("  ({} attempts)"), {std::to_string(history.attempts)}));
  return text;
}

Json TextOrNull(std::string_view text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

Json CountOrNull(const std::optional<std::uint64_t>& count) {
  // A recorded 0 stays the number 0; null is kept for a count that was not recorded.
  return count ? Json(*count) : Json(nullptr);
}

// A text from outside, null when absent, its exact bytes beside it when it is not UTF-8.
void PutText(Json& object, const char* key, std::string_view text) {
  object[key] = TextOrNull(text);
  // The extra key appears only when it is needed: bad bytes in "serial" add "serial_hex" beside
  // it.
  if (const std::optional<std::string> hex = HexWhenNotUtf8(text)) {
    object[std::string(key) + "_hex"] = *hex;
  }
}

Json ConsoleJson(const FleetRow& row) {
  const ConsoleHistory& history = *row.history;
  const RecordedLine& last = history.lastAttempt;
  const RecordedLine* completed = history.LastCompleted();
  Json object = {{"event", "console"}};
  PutText(object, "serial", history.serial);
  // Without a serial number the port and machine name the console; with one, they are where it
  // was last seen.
  PutText(object, "port", history.serial.empty() ? history.port : last.port);
  PutText(object, "machine", history.serial.empty() ? history.machine : last.machine);
  PutText(object, "model", history.model);
  object["state"] = FleetStateName(row.state);
  object["attempts"] = history.attempts;
  object["last_time"] = TextOrNull(last.time);
  object["last_outcome"] = TextOrNull(last.outcome);
  PutText(object, "last_reason", last.reason);
  object["last_reports_sent"] = CountOrNull(last.reportsSent);
  object["last_reports_total"] = CountOrNull(last.reportsTotal);
  PutText(object, "last_file", last.file);
  object["last_sha256"] = TextOrNull(last.fileSha256);
  PutText(object, "last_machine", last.machine);
  object["last_program"] = TextOrNull(last.program);
  object["completed_time"] = completed ? TextOrNull(completed->time) : Json(nullptr);
  // An empty string stands in when nothing was completed, and PutText turns it into null, so the
  // key is present in every object.
  PutText(object, "completed_file", completed ? completed->file : std::string());
  object["completed_sha256"] = completed ? TextOrNull(completed->fileSha256) : Json(nullptr);
  PutText(object, "completed_header", completed ? completed->headerLine : std::string());
  PutText(object, "completed_machine", completed ? completed->machine : std::string());
  return object;
}

// Well-formed UTF-8 as it is, U+FFFD for each byte that is not (a spreadsheet reads UTF-8).
std::string AsUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // ASCII is settled here without a call. A length of 0 marks a byte that starts no valid
    // sequence; only that byte is replaced and the scan resumes at the next one, so "a\xFF\xFF"
    // yields 'a' and two replacement characters.
    const std::size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : Utf8SequenceLength(text, at);
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    result.append(text.substr(at, length));
    at += length;
  }
  return result;
}

// A text from outside as a cell: never a formula.
std::string Cell(std::string_view text) {
  std::string cell = AsUtf8(text);
  // The apostrophe goes in before CsvField adds quotes, as the test must see the text's own first
  // character. "=A1,B1" becomes '=A1,B1 and then, because of the comma, "'=A1,B1".
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
    cell.insert(cell.begin(), '\'');
  }
  return CsvField(cell);
}

std::string CountCell(const std::optional<std::uint64_t>& count) {
  return count ? std::to_string(*count) : std::string();
}

}  // namespace

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string field = "\"";
  for (const char character : text) {
    field += character;
    if (character == '"') {
      field += '"';
    }
  }
  return field + "\"";
}

void WriteFleetText(std::ostream& out, const std::vector<FleetRow>& rows,
                    const std::optional<FleetTarget>& target) {
  if (target) {
    out << Said(Fill(UiText("Target: {} sha256 {}"),
                     {PathForTerminal(target->file), ShortDigest(target->fingerprint.sha256)}));
    if (target->fingerprint.headerLine) {
      out << " \"" << EscapeForTerminal(*target->fingerprint.headerLine) << "\"";
    }
    out << '\n';
  }
  if (rows.empty()) {
    out << Said(UiText("No console in the records.")) << '\n' << std::flush;
    return;
  }
  // Indexed by the state's numeric value, so the values must stay within 0 to 2; a further state
  // needs a larger array and a place in the summary loop below.
  std::array<std::size_t, 3> counts{};
  for (const FleetRow& row : rows) {
    out << Row(row) << '\n';
    ++counts[static_cast<std::size_t>(row.state)];
  }
  // The states keep their own words in every language: they are what scripts look for.
  out << (rows.size() == 1 ? Said(UiText("1 console: "))
                           : Said(Fill(UiText("{} consoles: "), {std::to_string(rows.size())})));
  const char* separator = "";
  // The order is fixed here and zeros are printed too, as in "5 consoles: 1 interrupted, 0
  // outdated, 4 current".
  for (const FleetState state : {FleetState::Interrupted, FleetState::Outdated, FleetState::Current}) {
    out << separator << counts[static_cast<std::size_t>(state)] << ' ' << FleetStateName(state);
    separator = ", ";
  }
  out << '\n' << std::flush;
}

void WriteFleetJson(std::ostream& out, const std::vector<FleetRow>& rows) {
  for (const FleetRow& row : rows) {
    out << JsonLine(ConsoleJson(row));
  }
  out << std::flush;
}

void WriteFleetCsv(std::ostream& out, const std::vector<FleetRow>& rows) {
  // Written even when there are no rows. The 16 names must stay in step with the cells streamed
  // below, as nothing else ties a cell to its column.
  out << "state,serial,port,machine,model,attempts,last_time,last_outcome,last_reports_sent,"
         "last_reports_total,last_machine,completed_time,completed_file,completed_header,completed_sha256,"
         "completed_machine\r\n";
  for (const FleetRow& row : rows) {
    const ConsoleHistory& history = *row.history;
    const RecordedLine& last = history.lastAttempt;
    // Stands in for a completed update that does not exist, so that its columns are still written,
    // but empty. It is declared before the reference that may bind to it and so outlives it.
    const RecordedLine empty;
    const RecordedLine& completed = history.LastCompleted() != nullptr ? *history.LastCompleted() : empty;
    out << FleetStateName(row.state) << ',' << Cell(history.serial) << ','
        << Cell(history.serial.empty() ? history.port : last.port) << ','
        << Cell(history.serial.empty() ? history.machine : last.machine) << ',' << Cell(history.model) << ','
        << history.attempts << ',' << Cell(last.time) << ',' << Cell(last.outcome) << ','
        << CountCell(last.reportsSent) << ',' << CountCell(last.reportsTotal) << ',' << Cell(last.machine)
        << ',' << Cell(completed.time) << ',' << Cell(completed.file) << ',' << Cell(completed.headerLine)
        << ',' << Cell(completed.fileSha256) << ',' << Cell(completed.machine) << "\r\n";
  }
  out << std::flush;
}

}  // namespace tessavo::cli
