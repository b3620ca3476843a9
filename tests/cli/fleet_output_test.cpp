// SPDX-License-Identifier: MIT
// The fleet's table for a spreadsheet: RFC 4180 quoting, and texts from consoles that stay texts.

#include "cli/fleet_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tessavo::cli {
namespace {

struct FieldCase {
  const char* text;
  const char* field;
};

class Csv : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Csv, QuotesAFieldOnlyWhenItMust) {
  EXPECT_EQ(CsvField(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Fields, Csv,
                         ::testing::Values(FieldCase{"", ""}, FieldCase{"TSV-1", "TSV-1"},
                                           FieldCase{"a,b", "\"a,b\""},
                                           FieldCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           FieldCase{"two\nlines", "\"two\nlines\""},
                                           FieldCase{"cr\r", "\"cr\r\""},
                                           FieldCase{"semi;colon 'quote'", "semi;colon 'quote'"}));

// A console names itself; a spreadsheet must not run what it says, and bytes that are not UTF-8 do
// not make the file unreadable.
TEST(FleetCsv, TextsFromConsolesAreNeverFormulasAndAlwaysUtf8) {
  ConsoleHistory history;
  history.serial = "=HYPERLINK(\"http://x\",\"y\")";
  history.model = "@SUM(A1)\xFF";
  history.lastAttempt.outcome = "completed";
  history.lastAttempt.machine = "-jig";
  history.attempts = 1;
  std::ostringstream out;
  WriteFleetCsv(out, {FleetRow{&history, FleetState::Current}});
  const std::string text = out.str();
  const std::string row = text.substr(text.find("\r\n") + 2);
  EXPECT_EQ(
      row,
      "current,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,'-jig,'@SUM(A1)\xEF\xBF\xBD,1,,completed,,,'-jig,"
      ",,,,'-jig\r\n")
      << row;
}

}  // namespace
}  // namespace tessavo::cli
