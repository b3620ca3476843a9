// SPDX-License-Identifier: MIT
#include "transfer/update_record.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "transfer/sha256.h"

namespace tessavo {
namespace {

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

// The header line grows only while the first 'Z' line is being read; a file of a single endless line
// must not take the memory with it.
constexpr std::size_t MAX_HEADER_LINE = 4096;

class HeaderLineFinder {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      if (m_done) {
        return;
      }
      if (byte == '\r' || byte == '\n') {
        if (m_inHeader) {
          m_done = true;
        }
        m_atLineStart = true;
        continue;
      }
      if (m_atLineStart) {
        m_inHeader = byte == 'Z';
        m_atLineStart = false;
      }
      if (m_inHeader && m_line.size() < MAX_HEADER_LINE) {
        m_line += static_cast<char>(byte);
      }
    }
  }
  std::optional<std::string> Line() const {
    return m_inHeader || m_done ? std::optional<std::string>(m_line) : std::nullopt;
  }

 private:
  std::string m_line;
  bool m_atLineStart = true;
  bool m_inHeader = false;
  bool m_done = false;
};

}  // namespace

std::optional<DataFileFingerprint> FingerprintFile(const std::string& path) {
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  Sha256 hash;
  HeaderLineFinder header;
  DataFileFingerprint fingerprint;
  std::vector<char> chunk(1 << 16);
  while (file) {
    file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), got);
    hash.Add(bytes);
    header.Add(bytes);
    fingerprint.size += got;
  }
  if (!file.eof()) {
    return std::nullopt;
  }
  fingerprint.sha256 = Sha256::Hex(hash.Finish());
  fingerprint.headerLine = header.Line();
  return fingerprint;
}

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
  line["model"] = TextOrNull(record.model);
  line["port"] = TextOrNull(record.port);
  line["serial"] = TextOrNull(record.serialNumber);
  line["file"] = record.file;
  line["file_size"] = record.fingerprint ? Json(record.fingerprint->size) : Json(nullptr);
  line["file_sha256"] = record.fingerprint ? Json(record.fingerprint->sha256) : Json(nullptr);
  line["header_line"] = record.fingerprint && record.fingerprint->headerLine
                            ? Json(*record.fingerprint->headerLine)
                            : Json(nullptr);
  line["outcome"] = TransferOutcomeName(record.outcome);
  line["reason"] = TextOrNull(record.reason);
  line["reports_sent"] = record.reportsSent;
  line["reports_total"] = record.reportsTotal;
  line["bytes"] = record.payloadBytes;
  line["seconds"] = static_cast<double>(static_cast<std::int64_t>(record.seconds * 1000.0 + 0.5)) / 1000.0;
  line["updater_version"] = record.updaterVersion;
  // Like the terminal's events: ASCII only, and bytes that are not UTF-8 as U+FFFD, so that every line
  // is valid JSON whatever a console said.
  return line.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
}

}  // namespace tessavo
