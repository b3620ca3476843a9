// SPDX-License-Identifier: MIT
#include "sim/record_json.h"

#include <nlohmann/json.hpp>

namespace tessavo::sim {
namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += DIGITS[byte >> 4U];
    text += DIGITS[byte & 0xFU];
  }
  return text;
}

}  // namespace

std::string RecordJson(const SimRecord& record) {
  nlohmann::json reports = nlohmann::json::array();
  for (const auto& report : record.outputReports) {
    reports.push_back(Hex(report));
  }
  // Lines are bytes from the wire; replacing what is not UTF-8 keeps the file valid JSON.
  nlohmann::json document = {{"consoles", record.consolesServed},
                             {"consolesFinished", record.consolesFinished},
                             {"finished", record.transferFinished},
                             {"reports", std::move(reports)},
                             {"lines", record.acceptedLines}};
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tessavo::sim
