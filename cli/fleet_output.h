// SPDX-License-Identifier: MIT
#pragma once

// The fleet's rows as a person reads them, as JSON objects for scripts, and as a table for a
// spreadsheet. Every form has the same rows in the same order: those to act on first.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "transfer/file_fingerprint.h"
#include "transfer/fleet_ledger.h"

namespace tessavo::cli {

struct FleetTarget {
  std::string file;  // as the user named it
  DataFileFingerprint fingerprint;
};

void WriteFleetText(std::ostream& out, const std::vector<FleetRow>& rows,
                    const std::optional<FleetTarget>& target);

// One object per console and line, {"event":"console",...}.
void WriteFleetJson(std::ostream& out, const std::vector<FleetRow>& rows);

// RFC 4180: a header row, CR LF line ends, a field in double quotes when it holds one, a comma or a
// line end. A text from outside that a spreadsheet would take for a formula (=, +, -, @) is led by an
// apostrophe, so that a console naming itself "=HYPERLINK(...)" stays a name.
void WriteFleetCsv(std::ostream& out, const std::vector<FleetRow>& rows);

// The field as RFC 4180 has it in a row.
std::string CsvField(std::string_view text);

}  // namespace tessavo::cli
