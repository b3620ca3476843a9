// SPDX-License-Identifier: MIT
#include "transfer/update_record_reading.h"

#include <nlohmann/json.hpp>

namespace tessavo {
namespace {

using Json = nlohmann::json;

int HexDigit(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  if (digit >= 'A' && digit <= 'F') {
    return digit - 'A' + 10;
  }
  return -1;
}

std::optional<std::string> BytesOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const int high = HexDigit(hex[at]);
    const int low = HexDigit(hex[at + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string Text(const Json& line, const char* key) {
  const auto twin = line.find(std::string(key) + "_hex");
  if (twin != line.end() && twin->is_string()) {
    if (std::optional<std::string> exact = BytesOfHex(twin->get_ref<const std::string&>())) {
      return *exact;
    }
  }
  const auto field = line.find(key);
  if (field == line.end() || !field->is_string()) {
    return {};
  }
  return field->get<std::string>();
}

std::optional<std::uint64_t> Count(const Json& line, const char* key) {
  const auto field = line.find(key);
  if (field == line.end() || !field->is_number_unsigned()) {
    return std::nullopt;
  }
  return field->get<std::uint64_t>();
}

std::optional<double> Number(const Json& line, const char* key) {
  const auto field = line.find(key);
  if (field == line.end() || !field->is_number()) {
    return std::nullopt;
  }
  return field->get<double>();
}

}  // namespace

std::optional<RecordedLine> ReadUpdateRecordLine(std::string_view text) {
  // Without exceptions: a torn line is expected input, not an exceptional one.
  const Json line = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!line.is_object()) {
    return std::nullopt;
  }
  RecordedLine read;
  read.time = Text(line, "time");
  read.machine = Text(line, "machine");
  read.program = Text(line, "program");
  read.updaterVersion = Text(line, "updater_version");
  read.serial = Text(line, "serial");
  read.port = Text(line, "port");
  read.model = Text(line, "model");
  read.node = Text(line, "node");
  read.file = Text(line, "file");
  read.fileSize = Count(line, "file_size");
  read.fileSha256 = Text(line, "file_sha256");
  read.headerLine = Text(line, "header_line");
  read.outcome = Text(line, "outcome");
  read.reason = Text(line, "reason");
  read.reportsSent = Count(line, "reports_sent");
  read.reportsTotal = Count(line, "reports_total");
  read.bytes = Count(line, "bytes");
  read.seconds = Number(line, "seconds");
  return read;
}

}  // namespace tessavo
