// SPDX-License-Identifier: MIT
// The last line of each console in an update record, read in pieces of any size, and what the
// technician is told of a console whose last update did not complete.

#include "transfer/last_attempts.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavo {
namespace {

// Checks how LastAttempts keeps the latest line of each serial number while a record arrives in
// pieces, and how the notice about an incomplete update is worded. Add takes the pieces, Of looks
// up a console, and Taken tells where the last ended line stops, which is where reading goes on.
// DropUnendedLine must come before that, or the start of the unended line would be taken twice.
// The notice tests need no LastAttempts: Line and With build the lines that NeedsUpdateAgain and
// UpdateAgainText judge.
const std::string RECORD =
    R"({"time":"2026-12-18T20:00:00.000Z","machine":"bench-1","serial":"TSV-1","outcome":"completed"})"
    "\n"
    R"({"time":"2026-12-18T20:01:00.000Z","serial":"TSV-2","file":"b4.dat","outcome":"console_gone",)"
    R"("reports_sent":3,"reports_total":15})"
    "\r\n"
    R"({"time":"2026-12-18T20:02:00.000Z","serial":null,"outcome":"console_error"})"
    "\n"
    R"({"time":"2026-12-18T20:03:00.000Z","serial":"TSV-1","outc)"  // torn by a power cut
    "\n"
    "\n"
    // Of an older updater: no machine, program or node.
    R"({"time":"2026-12-18T20:04:00.000Z","model":"Marvek TESSAVO B4","port":"1-2","serial":"TSV-1",)"
    R"("file":"a4.dat","outcome":"interrupted","reports_sent":9,"reports_total":40,"updater_version":"1.0.0"})"
    "\n";
// Being written by another updater right now.
const std::string UNENDED = R"({"time":"2026-12-18T20:05:00.000Z","serial":"TSV-4","outcome":"no_answer"})";

class LastAttemptsInPieces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LastAttemptsInPieces, KeepsTheLastLineOfEachSerialNumberAndReadsOnWhereItStopped) {
  const std::string bytes = RECORD + UNENDED;
  LastAttempts attempts;
  for (std::size_t at = 0; at < bytes.size(); at += GetParam()) {
    attempts.Add(std::string_view(bytes).substr(at, GetParam()));
  }
  ASSERT_TRUE(attempts.Of("TSV-1"));
  EXPECT_EQ(attempts.Of("TSV-1")->outcome, "interrupted");
  EXPECT_EQ(attempts.Of("TSV-1")->file, "a4.dat");
  // The first line of TSV-1 named bench-1; a later line replaces the earlier one whole, so nothing
  // of it shows through.
  EXPECT_EQ(attempts.Of("TSV-1")->machine, "");
  ASSERT_TRUE(attempts.Of("TSV-2"));
  EXPECT_EQ(attempts.Of("TSV-2")->outcome, "console_gone");
  // The line is complete JSON, but without its line end it does not count yet.
  EXPECT_FALSE(attempts.Of("TSV-4"));
  EXPECT_FALSE(attempts.Of(""));
  // Only the torn line counts; the blank line and the one with a null serial number do not.
  EXPECT_EQ(attempts.Unreadable(), 1U);
  EXPECT_EQ(attempts.Taken(), RECORD.size());

  // Reading on from Taken(): the line that was being written, now whole.
  attempts.DropUnendedLine();
  attempts.Add(UNENDED + "\n");
  ASSERT_TRUE(attempts.Of("TSV-4"));
  EXPECT_EQ(attempts.Of("TSV-4")->outcome, "no_answer");
  // The added 1 is the line feed.
  EXPECT_EQ(attempts.Taken(), RECORD.size() + UNENDED.size() + 1);

  attempts.Clear();
  EXPECT_FALSE(attempts.Of("TSV-1"));
  EXPECT_EQ(attempts.Taken(), 0U);
}

// Size 1 splits at every place, even between CR and LF; 100000 gives the whole text in one piece.
INSTANTIATE_TEST_SUITE_P(PieceSizes, LastAttemptsInPieces, ::testing::Values(1, 3, 64, 100000));

// Three pieces make one line of over 200000 bytes. It is counted once, not once for each piece,
// and the line after it is still read.
TEST(LastAttempts, ALineLongerThanAnyRecordLineIsPassedOverAndCounted) {
  LastAttempts attempts;
  attempts.Add(R"({"serial":"TSV-9","outcome":"completed","file":")");
  attempts.Add(std::string(200000, 'x'));
  attempts.Add("\"}\n");
  attempts.Add(R"({"serial":"TSV-9","outcome":"file_changed"})"
               "\n");
  EXPECT_EQ(attempts.Unreadable(), 1U);
  ASSERT_TRUE(attempts.Of("TSV-9"));
  EXPECT_EQ(attempts.Of("TSV-9")->outcome, "file_changed");
}

struct NoticeCase {
  const char* name;
  RecordedLine last;
  bool needed;
  const char* text;
};

RecordedLine Line(std::string outcome) {
  RecordedLine line;
  line.serial = "TSV-2";
  line.time = "2026-12-18T20:01:00.000Z";
  line.outcome = std::move(outcome);
  return line;
}

// Changes its own copy of the line. An empty count means that the line names none, which is not
// the same as 0.
RecordedLine With(RecordedLine line, std::string file, std::string machine, std::optional<std::uint64_t> sent,
                  std::optional<std::uint64_t> total) {
  line.file = std::move(file);
  line.machine = std::move(machine);
  line.reportsSent = sent;
  line.reportsTotal = total;
  return line;
}

class UpdateAgainNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(UpdateAgainNotice, SaysWhichFileWhenAndHowFar) {
  const NoticeCase& c = GetParam();
  EXPECT_EQ(NeedsUpdateAgain(c.last), c.needed);
  // The text is asked for only where a notice is needed; the other cases leave theirs empty.
  if (c.needed) {
    EXPECT_EQ(UpdateAgainText(c.last), c.text);
  }
}

// An empty outcome asks for no notice, though FleetLedger lists it as interrupted. Counts 3 and 15
// read "3 of 15 reports sent", 5 without a total reads "5 reports sent", and 0 or no count reads
// "nothing of the file was sent". An empty file or machine drops its part of the sentence.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpdateAgainNotice,
    ::testing::Values(
        NoticeCase{"Completed", Line("completed"), false, ""},
        NoticeCase{"WithoutAnOutcome", Line(""), false, ""},
        NoticeCase{
            "GoneHalfWay", With(Line("console_gone"), "/srv/fw/b4.dat", "bench-1", 3, 15), true,
            "Console TSV-2 needs the update again: its last update, with /srv/fw/b4.dat, at "
            "2026-12-18T20:01:00.000Z on bench-1 did not complete (console_gone, 3 of 15 reports sent)"},
        NoticeCase{"RefusedBeforeAnythingWasSent", With(Line("file_refused"), "bad.dat", "", 0, 0), true,
                   "Console TSV-2 needs the update again: its last update, with bad.dat, at "
                   "2026-12-18T20:01:00.000Z did not complete (file_refused, nothing of the file was sent)"},
        NoticeCase{
            "ErrorAtItsWakeUpWithNoFile", With(Line("console_error"), "", "", std::nullopt, std::nullopt),
            true,
            "Console TSV-2 needs the update again: its last update at 2026-12-18T20:01:00.000Z did not "
            "complete (console_error, nothing of the file was sent)"},
        NoticeCase{"WithoutATotal", With(Line("interrupted"), "a4.dat", "", 5, std::nullopt), true,
                   "Console TSV-2 needs the update again: its last update, with a4.dat, at "
                   "2026-12-18T20:01:00.000Z did not complete (interrupted, 5 reports sent)"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tessavo
