// SPDX-License-Identifier: MIT
// The record line read the plain way, through the whole JSON library: the reader's model.
#include "tests/support/record_line_by_json_library.h"
#include "transfer/utf8_text.h"

#include <nlohmann/json.hpp>

namespace tessavo::testing {
namespace {

using Json = nlohmann::json;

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

std::optional<RecordedLine> RecordLineByJsonLibrary(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  // The library takes a NUL byte for the end of its input; in JSON it is no character outside a
  // string and must be escaped inside one, so a line that holds one is no JSON.
  if (text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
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

}  // namespace tessavo::testing
