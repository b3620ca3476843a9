// SPDX-License-Identifier: MIT
#include "transfer/record_batcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/file/open_data_file.h"
#include "tests/core/one_byte_batcher.h"
#include "tests/support/srecord_generator.h"
#include "transfer/data_file.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Payload(const OutputReport& report, const RecordBatcher& batcher) {
  const auto bytes = report.Bytes();
  return {bytes.begin() + PAYLOAD_OFFSET, bytes.begin() + batcher.ReportPos()};
}

struct Fill {
  FillResult result;
  std::string payload;  // for ReportReady
  bool operator==(const Fill&) const = default;
};

void PrintTo(const Fill& fill, std::ostream* out) {
  static constexpr const char* NAMES[] = {"ReportReady", "EndOfFile", "LineTooLong"};
  *out << NAMES[static_cast<int>(fill.result)] << " \"" << fill.payload << "\"";
}

Fill Ready(std::string payload) {
  return {FillResult::ReportReady, std::move(payload)};
}
const Fill END_OF_FILE{FillResult::EndOfFile, ""};

// Fills until the end of the file, as a transfer would; a fill that never ends the file would be a
// batcher that loops, so the number of fills is bounded by the file's length.
std::vector<Fill> FillAll(DataFile& file, std::size_t reportLength = OUTPUT_REPORT_RESERVED) {
  OutputReport report;
  report.EnsureLength(reportLength);
  RecordBatcher batcher;
  std::vector<Fill> fills;
  for (std::uint64_t i = 0; i <= file.Length() + 1; ++i) {
    const FillResult result = batcher.FillNextReport(file, report, reportLength);
    fills.push_back({result, result == FillResult::ReportReady ? Payload(report, batcher) : ""});
    if (result == FillResult::EndOfFile) {
      break;
    }
  }
  return fills;
}

std::vector<Fill> FillAll(std::string_view text) {
  DataFile file;
  file.OpenMemory(AsBytes(text));
  return FillAll(file);
}

std::string WriteTemporary(const std::string& name, std::string_view text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string joined;
  for (std::size_t i = from; i < to; ++i) {
    joined += lines[i];
  }
  return joined;
}

std::string WithLineEnds(std::string_view crlfText, std::string_view lineEnd) {
  std::string text;
  for (std::size_t start = 0; start < crlfText.size();) {
    const std::size_t end = crlfText.find("\r\n", start);
    text.append(crlfText.substr(start, end - start));
    if (end == std::string_view::npos) {
      break;
    }
    text.append(lineEnd);
    start = end + 2;
  }
  return text;
}

struct BatcherCase {
  std::string name;
  std::string file;
  std::vector<Fill> fills;
};

void PrintTo(const BatcherCase& c, std::ostream* out) {
  *out << c.name;
}

class BatcherGrouping : public ::testing::TestWithParam<BatcherCase> {};

TEST_P(BatcherGrouping, FillsTheseReports) {
  EXPECT_EQ(FillAll(GetParam().file), GetParam().fills);
}

std::vector<BatcherCase> GroupingCases() {
  std::vector<BatcherCase> cases = {
      {"EmptyFile", "", {END_OF_FILE}},
      {"NoRecordStartByte", "hello, world\r\n\r\n0123 abc\r\n", {END_OF_FILE}},
      {"LinesBackToBackWithoutSeparator", "S3AAAA\r\nS7BBBB\r\n", {Ready("S3AAAAS7BBBB"), END_OF_FILE}},
      {"BlankLinesAndByteOrderMarkSkipped",
       "\xEF\xBB\xBF\r\n\r\nZHDR\r\n\r\n\r\nS0AB\r\n\r\n",
       {Ready("ZHDR"), Ready("S0AB"), END_OF_FILE}},
      {"EveryTypeButThreeClosesItsReport",
       "S1AA\r\nS3BB\r\nS2CC\r\nS5DD\r\n",
       {Ready("S1AA"), Ready("S3BBS2CC"), Ready("S5DD"), END_OF_FILE}},
      // After the header a 'Z' line is grouped by its second character like any record.
      {"SecondZLineIsAnOrdinaryRecord",
       "ZHDR\r\nS3AA\r\nZ3XX\r\nS3BB\r\nZHDR\r\nS3CC\r\nS7\r\n",
       {Ready("ZHDR"), Ready("S3AAZ3XXS3BBZHDR"), Ready("S3CCS7"), END_OF_FILE}},
      {"TrailingDataRecordsWithoutClosingRecordAreSent",
       "S3AA\r\nS3BB\r\n",
       {Ready("S3AAS3BB"), END_OF_FILE}},
      {"FileEndingInsideALineSendsWhatItHolds", "S3AA\r\nS7BB", {Ready("S3AAS7BB"), END_OF_FILE}},
      {"MixedLineEndsDropNoByteOfTheNextRecord",
       "S3AA\rS3BB\nS3CC\r\n\rS3DD\n\rS7\r",
       {Ready("S3AAS3BBS3CCS3DDS7"), END_OF_FILE}},
      // A LF inside the stray bytes before a record is only a blank line.
      {"StrayBytesBeforeARecordSkipped", "  \t#x\nS3AA\r\n;;S7\r\n", {Ready("S3AAS7"), END_OF_FILE}},
  };

  test_support::SRecordFileOptions options;
  options.dataRecords = 70;
  const std::vector<std::string> typical = Lines(test_support::SRecordFileText(options));
  cases.push_back({"HeaderS0SeventyDataRecordsS7",
                   test_support::SRecordFileText(options),
                   {Ready(typical[0]), Ready(typical[1]), Ready(Joined(typical, 2, 34)),
                    Ready(Joined(typical, 34, 66)), Ready(Joined(typical, 66, 73)), END_OF_FILE}});

  std::string exactly32;
  std::vector<std::string> records;
  for (int i = 0; i < 32; ++i) {
    records.push_back("S3" + std::to_string(100 + i));
    exactly32 += records.back() + "\r\n";
  }
  exactly32 += "S7END\r\n";
  cases.push_back({"Exactly32DataRecordsThenS7",
                   exactly32,
                   {Ready(Joined(records, 0, 32)), Ready("S7END"), END_OF_FILE}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, BatcherGrouping, ::testing::ValuesIn(GroupingCases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(RecordBatcher, CrOnlyAndLfOnlyFilesGiveTheReportsOfCrLf) {
  test_support::SRecordFileOptions options;
  options.dataRecords = 100;
  const std::string crlf = "\r\n" + test_support::SRecordFileText(options) + "\r\n";
  const std::vector<Fill> expected = FillAll(crlf);
  ASSERT_EQ(expected.size(), 7U);
  EXPECT_EQ(FillAll(WithLineEnds(crlf, "\r")), expected);
  EXPECT_EQ(FillAll(WithLineEnds(crlf, "\n")), expected);
}

// The line end that closes the first block: a CR LF split between two blocks, a lone CR whose next
// record starts the next block, a LF right at the end of the block.
TEST(RecordBatcher, LineEndAtTheEndOfABlockDropsNothing) {
  test_support::SRecordFileOptions options;
  options.dataRecords = 8000;
  const std::string crlf = test_support::SRecordFileText(options);
  const std::vector<Fill> expected = FillAll(crlf);
  for (const std::string_view lineEnd : {"\r\n", "\r", "\n"}) {
    std::string text = WithLineEnds(crlf, lineEnd);
    ASSERT_GT(text.size(), DataFile::BLOCK_SIZE);
    // Stray spaces before the first record move the last line end before the boundary onto it.
    const std::size_t last = text.find_last_of(lineEnd.front(), DataFile::BLOCK_SIZE - 1);
    text.insert(0, DataFile::BLOCK_SIZE - 1 - last, ' ');
    ASSERT_EQ(text[DataFile::BLOCK_SIZE - 1], lineEnd.front());

    const std::string path = WriteTemporary("block_end.dat", text);
    DataFile file;
    std::string error;
    ASSERT_TRUE(OpenDataFile(file, path, error)) << error;
    EXPECT_EQ(FillAll(file), expected) << "line end "
                                       << (lineEnd == "\n"   ? "LF"
                                           : lineEnd == "\r" ? "CR"
                                                             : "CR LF");
    file.Close();
    std::remove(path.c_str());
  }
}

TEST(RecordBatcher, HeaderLineClosesTheFirstReportOnly) {
  const std::string text = "ZHDR\r\nS0AB\r\nS3AA\r\nS7\r\n";
  DataFile file;
  file.OpenMemory(AsBytes(text));
  OutputReport report;
  RecordBatcher batcher;
  ASSERT_EQ(batcher.FillNextReport(file, report, OUTPUT_REPORT_RESERVED), FillResult::ReportReady);
  EXPECT_FALSE(batcher.AwaitingHeader());
  EXPECT_TRUE(batcher.HeaderJustSent());
  ASSERT_EQ(batcher.FillNextReport(file, report, OUTPUT_REPORT_RESERVED), FillResult::ReportReady);
  EXPECT_FALSE(batcher.HeaderJustSent());
}

// Without a 'Z' line nothing is the header: the flag from the previous transfer stays as it was.
TEST(RecordBatcher, FileWithoutHeaderLeavesBothFlagsAlone) {
  const std::string previous = "ZHDR\r\n";
  const std::string text = "S0AB\r\nS3AA\r\nS7\r\n";
  DataFile file;
  OutputReport report;
  RecordBatcher batcher;
  file.OpenMemory(AsBytes(previous));
  ASSERT_EQ(batcher.FillNextReport(file, report, OUTPUT_REPORT_RESERVED), FillResult::ReportReady);
  ASSERT_TRUE(batcher.HeaderJustSent());

  batcher.SetAwaitingHeader();
  file.OpenMemory(AsBytes(text));
  while (batcher.FillNextReport(file, report, OUTPUT_REPORT_RESERVED) == FillResult::ReportReady) {
    EXPECT_TRUE(batcher.AwaitingHeader());
    EXPECT_TRUE(batcher.HeaderJustSent());
  }
  EXPECT_TRUE(batcher.AwaitingHeader());
}

struct TooLongCase {
  std::string name;
  std::size_t reportLength;
  std::string file;
  FillResult first;
  std::uint64_t line;  // of the record that ended the first fill
};

void PrintTo(const TooLongCase& c, std::ostream* out) {
  *out << c.name;
}

class BatcherLimit : public ::testing::TestWithParam<TooLongCase> {};

// The report buffer is the reserve (2244 bytes) even for a console with short reports: everything
// behind the console's length must stay as it was.
TEST_P(BatcherLimit, NeverWritesPastTheConsolesReportLength) {
  const TooLongCase& c = GetParam();
  DataFile file;
  file.OpenMemory(AsBytes(c.file));
  OutputReport report;
  const auto bytes = report.Bytes();
  std::fill(bytes.begin(), bytes.end(), 0xAA);
  RecordBatcher batcher;

  EXPECT_EQ(batcher.FillNextReport(file, report, c.reportLength), c.first);
  EXPECT_EQ(batcher.LastLineNumber(), c.line);
  EXPECT_LE(batcher.ReportPos(), std::max(c.reportLength, PAYLOAD_OFFSET));
  const std::size_t untouchedFrom = std::max(c.reportLength, PAYLOAD_OFFSET);
  EXPECT_TRUE(std::all_of(bytes.begin() + untouchedFrom, bytes.end(), [](auto b) { return b == 0xAA; }));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + PAYLOAD_OFFSET, [](auto b) { return b == 0xAA; }));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, BatcherLimit,
    ::testing::Values(
        // 40-byte reports hold 37 payload bytes.
        TooLongCase{"LineOfExactlyTheRoomFits", 40, "S7" + std::string(35, 'A') + "\r\nS7\r\n",
                    FillResult::ReportReady, 1},
        TooLongCase{"LineOneByteTooLong", 40, "\r\nS3" + std::string(36, 'A') + "\r\nS7\r\n",
                    FillResult::LineTooLong, 2},
        TooLongCase{"LineFarTooLong", 40, "S3" + std::string(5000, 'A') + "\r\n", FillResult::LineTooLong, 1},
        TooLongCase{"GroupOverflowsAtItsSecondLine", 40,
                    "S3" + std::string(18, 'A') + "\r\nS3" + std::string(18, 'B') + "\r\n",
                    FillResult::LineTooLong, 2},
        TooLongCase{"NoRoomLeftForTheNextStartByte", 40, "S3" + std::string(35, 'A') + "\r\nS7\r\n",
                    FillResult::LineTooLong, 2},
        TooLongCase{"HeaderTooLong", 40, "Z" + std::string(40, 'H') + "\r\n", FillResult::LineTooLong, 1},
        TooLongCase{"ReportWithoutRoomForPayload", 3, "S7\r\n", FillResult::LineTooLong, 1},
        TooLongCase{"ReportShorterThanItsHeader", 1, "S7\r\n", FillResult::LineTooLong, 1}),
    [](const auto& testCase) { return testCase.param.name; });

// Random files shaped to stress the buffered reads: lines of many lengths, blank lines and stray
// bytes between records, 'Z' lines after the header, and block boundaries that fall on every part of
// a line (its start byte, its type, its middle, its CR, its LF).
class PlainGroupingFile {
 public:
  PlainGroupingFile(std::uint32_t seed, std::size_t maxBody) : m_random(seed), m_maxBody(maxBody) {}

  std::string Make(std::size_t size) {
    std::string text;
    if (Below(4) != 0) {
      text += "ZH" + Body(40) + "\r\n";
    }
    std::size_t boundary = DataFile::BLOCK_SIZE;
    while (text.size() < size) {
      std::string line = Line();
      if (text.size() + line.size() + 600 > boundary) {
        // Lay the next line across the block boundary at a chosen place within it.
        const std::size_t places[] = {0, 1, 2, line.size() / 2, line.size() - 2, line.size() - 1};
        const std::size_t at = places[m_boundaries++ % std::size(places)];
        text.append(boundary - at - text.size(), ' ');
        text += line;
        boundary += DataFile::BLOCK_SIZE;
        continue;
      }
      text += Gap();
      text += line;
    }
    return text + "S7" + Body(10) + "\r\n";
  }

 private:
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(m_random() % n); }

  // Printable bytes other than CR and LF; 'S' and 'Z' inside a line are data like any other.
  std::string Body(std::size_t maxLength) {
    static constexpr std::string_view CHARS = "0123456789ABCDEFSZ3 abc";
    std::string body(Below(maxLength + 1), ' ');
    for (char& c : body) {
      c = CHARS[Below(CHARS.size())];
    }
    return body;
  }

  std::string Line() {
    static constexpr std::string_view OTHER_TYPES = "012356789";
    const std::size_t kind = Below(100);
    if (kind < 80) {
      return "S3" + Body(m_maxBody) + "\r\n";
    }
    if (kind < 96) {
      const std::string line = {'S', OTHER_TYPES[Below(OTHER_TYPES.size())]};
      return line + Body(m_maxBody) + "\r\n";
    }
    // A 'Z' line has at least one character after the 'Z', as every record has its type.
    const std::string line = {'Z', "3H"[Below(2)]};
    return line + Body(m_maxBody) + "\r\n";
  }

  std::string Gap() {
    switch (Below(20)) {
      case 0:
        return "\r\n";
      case 1:
        return "\r\n\r\n";
      case 2:
        return " \t#";
      default:
        return "";
    }
  }

  std::mt19937 m_random;
  std::size_t m_maxBody;
  std::size_t m_boundaries = 0;
};

class BufferedMatchesOneByteReads : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(BufferedMatchesOneByteReads, OnRandomCrLfFilesEndingInAClosingRecord) {
  const std::uint32_t seed = GetParam();
  // Short lines with the usual reports, and long lines with reports large enough for 32 of them.
  const std::size_t maxBody = seed % 2 == 0 ? 66 : 240;
  const std::size_t reportLength = std::max<std::size_t>(OUTPUT_REPORT_RESERVED, 3 + 32 * (maxBody + 2));
  const std::string text = PlainGroupingFile(seed, maxBody).Make(1024 * 1024);
  const std::string path = WriteTemporary("batcher_property_" + std::to_string(seed) + ".dat", text);

  DataFile file;
  std::string error;
  ASSERT_TRUE(OpenDataFile(file, path, error)) << error;
  OutputReport report;
  report.EnsureLength(reportLength);
  RecordBatcher batcher;
  test_support::OneByteBatcher plain(text, report.Capacity());

  std::size_t fills = 0;
  for (;; ++fills) {
    const bool plainReady = plain.FillNextReport();
    const FillResult result = batcher.FillNextReport(file, report, reportLength);
    ASSERT_EQ(result, plainReady ? FillResult::ReportReady : FillResult::EndOfFile) << "fill " << fills;
    if (!plainReady) {
      break;
    }
    ASSERT_EQ(batcher.ReportPos(), plain.ReportPos()) << "fill " << fills;
    ASSERT_TRUE(std::equal(report.Bytes().begin(), report.Bytes().end(), plain.Report().begin()))
        << "fill " << fills;
    ASSERT_EQ(batcher.AwaitingHeader(), plain.awaitingHeader);
    ASSERT_EQ(batcher.HeaderJustSent(), plain.headerJustSent);
  }
  EXPECT_GT(fills, 1000U);
  file.Close();
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BufferedMatchesOneByteReads, ::testing::Range<std::uint32_t>(1, 17));

}  // namespace
}  // namespace tessavo
