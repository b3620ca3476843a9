// SPDX-License-Identifier: MIT
#include "cli/json_events.h"

#include "transfer/data_file_check.h"
#include "transfer/utf8_text.h"

namespace tessavo::cli {
namespace {

// Builds the JSON values for events and turns them into printable lines. CheckJson copies a
// check's result into one object, building the problem list and the per-type counts first, and
// OrNull keeps a key present with null where the result has no value. JsonLine is the last step,
// applied to a finished event.
template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json WithExactBytes(const char* key, std::string_view text) {
  Json fields = {{key, text}};
  if (const std::optional<std::string> hex = HexWhenNotUtf8(text)) {
    fields[std::string(key) + "_hex"] = *hex;
  }
  return fields;
}

std::string JsonLine(const Json& event) {
  // Without the replace handler, dump would throw on a byte that is not UTF-8. The indent of -1
  // keeps the whole object on one line.
  return event.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
}

Json CheckJson(const std::string& path, const CheckResult& result) {
  Json problems = Json::array();
  for (const CheckProblem& problem : result.problems) {
    problems.push_back({{"line", problem.line},
                        {"severity", problem.severity == Severity::Refusal ? "refusal" : "warning"},
                        {"reason", problem.reason},
                        {"text", problem.Text()}});
  }
  Json byType = Json::object();
  for (std::size_t type = 0; type < result.recordsByType.size(); ++type) {
    if (result.recordsByType[type] != 0) {
      std::string key(1, 'S');
      key += std::to_string(type);
      byType[key] = result.recordsByType[type];
    }
  }
  Json fields = WithExactBytes("file", path);
  fields.update(Json{
      {"opened", result.opened},
      {"open_error", result.openError},
      {"refused", result.Refused()},
      {"file_length", result.fileLength},
      {"lines", result.lines},
      {"records", result.records},
      {"records_by_type", byType},
      {"header_lines", result.headerLines},
      {"header_line", OrNull(result.headerLine)},
      {"termination_type",
       result.terminationType ? Json(std::string("S") + *result.terminationType) : Json(nullptr)},
      {"termination_line", OrNull(result.terminationLine)},
      {"reports", result.reports},
      {"payload_bytes", result.payloadBytes},
      {"problems", problems},
      {"problems_not_listed", result.problemsNotListed},
  });
  return fields;
}

}  // namespace tessavo::cli
