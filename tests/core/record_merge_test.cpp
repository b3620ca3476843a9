// SPDX-License-Identifier: MIT
// Records of several machines as one stream: in time order whatever order the records are given in,
// each line once however often it was copied, torn and foreign lines skipped and told.

#include "transfer/record_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "transfer/gcc_false_positive.h"

namespace tessavo {
namespace {

// A record held as text: its lines as a file would give them.
class TextRecord final : public RecordLineSource {
 public:
  explicit TextRecord(std::string text) : m_text(std::move(text)) {}

  Result NextLine(std::string& line, bool& ended) override {
    if (m_at >= m_text.size()) {
      return Result::End;
    }
    const std::size_t end = m_text.find('\n', m_at);
    ended = end != std::string::npos;
    line = m_text.substr(m_at, ended ? end - m_at : std::string::npos);
    m_at = ended ? end + 1 : m_text.size();
    return Result::Line;
  }

 private:
  std::string m_text;
  std::size_t m_at = 0;
};

// A record line of console `serial` at second `second` of a day, with what tells attempts apart.
std::string Line(const std::string& serial, int second, const std::string& outcome = "completed") {
  char time[48];
  (void)std::snprintf(time, sizeof time, "2027-01-02T10:%02d:%02d.000Z", second / 60, second % 60);
  return R"({"time":")" + std::string(time) + R"(","serial":")" + serial + R"(","outcome":")" + outcome +
         "\"}\n";
}

struct Merged {
  std::vector<std::string> lines;  // "serial@time"
  std::vector<SkippedLine> skipped;
  std::uint64_t copies = 0;
};

Merged MergeAll(const std::vector<std::string>& records) {
  std::vector<std::unique_ptr<RecordLineSource>> sources;
  for (const std::string& record : records) {
    sources.push_back(std::make_unique<TextRecord>(record));
  }
  RecordMerge merge(std::move(sources));
  Merged merged;
  while (const std::optional<MergedLine> line = merge.Next()) {
    merged.lines.push_back(line->line.serial + "@" +
                           (line->line.time.size() > 19 ? line->line.time.substr(14, 5) : ""));
  }
  merged.skipped = merge.Skipped();
  merged.copies = merge.Copies();
  return merged;
}

TEST(RecordMerge, InterleavesTheMachinesInTimeOrderWhicheverRecordComesFirst) {
  const std::string jig = Line("A", 1) + Line("B", 4) + Line("A", 6);
  const std::string laptop = Line("C", 2) + Line("C", 3) + Line("B", 5);
  const std::vector<std::string> expected = {"A@00:01", "C@00:02", "C@00:03",
                                             "B@00:04", "B@00:05", "A@00:06"};
  EXPECT_EQ(MergeAll({jig, laptop}).lines, expected);
  EXPECT_EQ(MergeAll({laptop, jig}).lines, expected);
}

// Two consoles that finished in the same millisecond on two machines: both lines, in one order.
TEST(RecordMerge, LinesOfTheSameMomentComeInTheSameOrderWhicheverRecordComesFirst) {
  const std::string one = Line("A", 7);
  const std::string other = Line("B", 7);
  const Merged forwards = MergeAll({one, other});
  EXPECT_EQ(forwards.lines.size(), 2U);
  EXPECT_EQ(forwards.lines, MergeAll({other, one}).lines);
}

// A copy of a record beside it (a shared folder that got it twice), a copy taken earlier (a prefix),
// the same record with CR LF line ends: each line once.
TEST(RecordMerge, TheSameLineReadTwiceComesOnce) {
  const std::string record = Line("A", 1) + Line("B", 2) + Line("A", 3, "console_gone") + Line("A", 4);
  std::string crlf;
  for (const char character : Line("A", 1) + Line("B", 2)) {
    crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
  }
  const Merged merged = MergeAll({record, record, Line("A", 1) + Line("B", 2), crlf});
  EXPECT_EQ(merged.lines, (std::vector<std::string>{"A@00:01", "B@00:02", "A@00:03", "A@00:04"}));
  EXPECT_EQ(merged.copies, 8U);
}

// Updaters that append to one record at once write their lines a little out of order.
TEST(RecordMerge, PutsARecordThatIsALittleOutOfOrderInOrder) {
  const std::string record = Line("B", 2) + Line("A", 1) + Line("D", 5) + Line("C", 3);
  EXPECT_EQ(MergeAll({record}).lines, (std::vector<std::string>{"A@00:01", "B@00:02", "C@00:03", "D@00:05"}));
}

// A clock set back: a line further out of order than the window comes late, and its copy in a copied
// record is still recognised.
// GCC 12 sees the letter put before each number overlap it (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
TEST(RecordMerge, ALineFarOutOfOrderComesLateAndOnceWithItsCopy) {
  std::string record;
  for (std::size_t index = 0; index <= RecordMerge::WINDOW; ++index) {
    record += Line("S" + std::to_string(index), 100 + static_cast<int>(index));
  }
  record += Line("LATE", 1);
  const Merged merged = MergeAll({record, record});
  ASSERT_EQ(merged.lines.size(), RecordMerge::WINDOW + 2);
  EXPECT_EQ(std::count(merged.lines.begin(), merged.lines.end(), "LATE@00:01"), 1);
  EXPECT_EQ(merged.copies, RecordMerge::WINDOW + 2);
}
TESSAVO_GCC_FALSE_POSITIVE_END

TEST(RecordMerge, SkipsATornLastLineAndForeignLinesNamingTheirLines) {
  const std::string first =
      Line("A", 1) + "\n  \n" + "not json at all\n" + Line("A", 2) + R"({"time":"2027-01)";
  const std::string second = Line("B", 3);
  const Merged merged = MergeAll({first, second});
  EXPECT_EQ(merged.lines, (std::vector<std::string>{"A@00:01", "A@00:02", "B@00:03"}));
  ASSERT_EQ(merged.skipped.size(), 2U);
  EXPECT_EQ(merged.skipped[0].source, 0U);
  EXPECT_EQ(merged.skipped[0].lineNumber, 4U);
  EXPECT_FALSE(merged.skipped[0].torn);
  EXPECT_EQ(merged.skipped[1].lineNumber, 6U);
  EXPECT_TRUE(merged.skipped[1].torn);
}

// A line without a readable time still counts; it stands before every line that has one.
TEST(RecordMerge, ALineWithoutATimeComesFirst) {
  const std::string record = Line("A", 1) + R"({"serial":"NOTIME","outcome":"completed"})" + "\n";
  const Merged merged = MergeAll({record});
  ASSERT_EQ(merged.lines.size(), 2U);
  EXPECT_TRUE(merged.lines[0].starts_with("NOTIME@")) << merged.lines[0];
}

}  // namespace
}  // namespace tessavo
