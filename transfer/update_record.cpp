// SPDX-License-Identifier: MIT
#include "transfer/update_record.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "transfer/utf8_text.h"

namespace tessavo {
namespace {

using Json = nlohmann::ordered_json;

// A text from outside under `key`, and its exact bytes under "<key>_hex" when it is not UTF-8.
void PutText(Json& line, const std::string& key, const std::optional<std::string>& text) {
  if (!text) {
    line[key] = nullptr;
    return;
  }
  line[key] = *text;
  if (const std::optional<std::string> hex = HexWhenNotUtf8(*text)) {
    line[key + "_hex"] = *hex;
  }
}

std::optional<std::string> UnlessEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::string_view TransferOutcomeName(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::Completed:
      return "completed";
    case TransferOutcome::ConsoleError:
      return "console_error";
    case TransferOutcome::WriteFailed:
      return "write_failed";
    case TransferOutcome::NoAnswer:
      return "no_answer";
    case TransferOutcome::ConsoleGone:
      return "console_gone";
    case TransferOutcome::FileRefused:
      return "file_refused";
    case TransferOutcome::FileUnreadable:
      return "file_unreadable";
    case TransferOutcome::FileChanged:
      return "file_changed";
    case TransferOutcome::Cancelled:
      return "cancelled";
    case TransferOutcome::Interrupted:
      return "interrupted";
  }
  return "unknown";
}

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past, so a time before 1970 still gets a time of day that is not
  // negative.
  const auto milliseconds = floor<std::chrono::milliseconds>(time);
  const auto days = floor<std::chrono::days>(milliseconds);
  const year_month_day date(days);
  const hh_mm_ss clock(milliseconds - days);
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                      static_cast<int>(clock.subseconds().count()));
  return text.data();
}

std::string UpdateRecordLine(const UpdateRecord& record) {
  Json line;
  line["time"] = IsoUtcTime(record.time);
  PutText(line, "machine", UnlessEmpty(record.machine));
  PutText(line, "model", UnlessEmpty(record.model));
  PutText(line, "port", UnlessEmpty(record.port));
  PutText(line, "serial", UnlessEmpty(record.serialNumber));
  PutText(line, "node", UnlessEmpty(record.node));
  PutText(line, "file", UnlessEmpty(record.file));
  line["file_size"] = record.fingerprint ? Json(record.fingerprint->size) : Json(nullptr);
  line["file_sha256"] = record.fingerprint ? Json(record.fingerprint->sha256) : Json(nullptr);
  PutText(line, "header_line", record.fingerprint ? record.fingerprint->headerLine : std::nullopt);
  line["outcome"] = TransferOutcomeName(record.outcome);
  PutText(line, "reason", UnlessEmpty(record.reason));
  line["reports_sent"] = record.reportsSent;
  line["reports_total"] = record.reportsTotal;
  line["bytes"] = record.payloadBytes;
  line["seconds"] = static_cast<double>(static_cast<std::int64_t>(record.seconds * 1000.0 + 0.5)) / 1000.0;
  line["program"] = record.program;
  line["updater_version"] = record.updaterVersion;
  // Like the terminal's events: ASCII only, and bytes that are not UTF-8 as U+FFFD (their twins above
  // keep them exactly), so that every line is valid JSON whatever a console said.
  return line.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
}

}  // namespace tessavo
