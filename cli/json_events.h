// SPDX-License-Identifier: MIT
#pragma once

// The JSON shapes of tessavo-cli's machine-readable output: one object per line, each with an
// "event" member. Strings hold the texts exactly as they came, in JSON's own escapes; every
// character outside ASCII is written as \uXXXX and a byte that is not UTF-8 as U+FFFD, so that a
// line can neither break a parser nor drive a terminal it is shown on.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessavo {
struct CheckResult;
}

namespace tessavo::cli {

// Members keep the order they were written in, "event" first.
using Json = nlohmann::ordered_json;

// The line to print for one event, with its line end.
std::string JsonLine(const Json& event);

// A text from outside: as it is when it is UTF-8; otherwise (JSON strings hold only UTF-8) with
// U+FFFD for what is not, and the exact bytes beside it in hex under "<key>_hex".
Json WithExactBytes(const char* key, std::string_view text);

// The check's findings: counts, the header and termination records, the reports, the problems.
Json CheckJson(const std::string& path, const CheckResult& result);

}  // namespace tessavo::cli
