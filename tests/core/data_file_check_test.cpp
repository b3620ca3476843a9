// SPDX-License-Identifier: MIT
#include "transfer/data_file_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/file/open_data_file.h"
#include "tests/doubles/fake_data_file.h"
#include "tests/support/srecord_generator.h"
#include "transfer/data_file.h"
#include "transfer/gcc_false_positive.h"
#include "transfer/wire_format.h"

namespace tessavo {
namespace {

using test_support::MakeSRecord;

// Builds small S-record files as text, runs the check over them and compares what it reports:
// problems with their line numbers, counts, and whether the file is refused. Small helpers make
// single records and join them with a chosen line end; the text is then checked from memory and
// its problems are flattened to strings that a table can state. Later tests go through real files
// and a fake file system, for the summary, the bounded problem list, open and read failures, and
// cancellation.
const std::string HEADER = "ZTESSAVO-FW 4.2.1 A4";
// A termination record without data: S7, two count digits, eight address digits and two checksum
// digits, 14 characters.
const std::string S7 = MakeSRecord('7', 0x1000, {});

std::string S0() {
  const std::string name = "tessavo";
  return MakeSRecord('0', 0, std::vector<std::uint8_t>(name.begin(), name.end()));
}

// The i-th data record, with `bytes` data bytes.
std::string Data(std::uint32_t i, std::size_t bytes = 16) {
  // The address steps by 16 whatever the size, so records of the default size follow on without a
  // gap. Record 1 lies at 0x1010 and holds the bytes 31 to 46; larger values wrap at 256 through
  // the cast.
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t k = 0; k < bytes; ++k) {
    data[k] = static_cast<std::uint8_t>(i * 31 + k);
  }
  return MakeSRecord('3', 0x1000 + i * 16, data);
}

// The line must come without its line end, since the last two characters are what is replaced.
// Type, byte count and data stay intact, so a wrong checksum is the record's one defect.
std::string WithChecksum(std::string line, std::string_view checksum) {
  return line.replace(line.size() - 2, 2, checksum);
}

// The last line gets a line end too; a case that needs a file cut off inside its last line appends
// that line outside this call. An empty string in the list makes a blank line.
std::string File(const std::vector<std::string>& lines, std::string_view lineEnd = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += lineEnd;
  }
  return text;
}

// The report length can be set so that a case reaches the limit with short records instead of
// needing very long ones.
CheckResult Check(std::string_view text, std::size_t reportLength = OUTPUT_REPORT_RESERVED) {
  DataFile file;
  file.OpenMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return CheckData(file, reportLength);
}

// Keeps the order of the result, so comparing the list also checks the order of the problems and
// that none is extra.
std::vector<std::string> Listed(const CheckResult& result) {
  std::vector<std::string> listed;
  for (const CheckProblem& problem : result.problems) {
    listed.push_back((problem.severity == Severity::Refusal ? "refused: " : "warning: ") + problem.Text());
  }
  return listed;
}

// The expected problems carry the severity prefix that Listed puts before each text. The report
// length comes last with a default, so that just the cases about length need to give it.
struct CheckCase {
  std::string name;
  std::string file;
  std::vector<std::string> problems;
  std::size_t reportLength = OUTPUT_REPORT_RESERVED;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of CheckCase. A failure then shows the case's name.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

// The plain tests below can use the same suite name, because the parameterized ones are registered
// as Files/DataFileCheck.
class DataFileCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(DataFileCheck, ListsTheseProblems) {
  const CheckCase& c = GetParam();
  const CheckResult result = Check(c.file, c.reportLength);
  EXPECT_EQ(Listed(result), c.problems);
  // Whether the file must be refused follows from the expected texts: one refusal among warnings
  // is enough, and warnings alone must let the file pass.
  const bool refusal = std::any_of(c.problems.begin(), c.problems.end(),
                                   [](const std::string& p) { return p.starts_with("refused"); });
  EXPECT_EQ(result.Refused(), refusal);
  EXPECT_TRUE(result.opened);
}

// A report length of 40 leaves 37 payload bytes, and 60 leaves 57. A record with 16 data bytes has
// 2 + 2 + 8 + 32 + 2 = 46 characters and breaks the first limit; the 20-character header with 40
// dots makes 60 and breaks the second. Line ends do not count.
std::vector<CheckCase> CheckCases() {
  const std::string badChecksum = WithChecksum(Data(1), "FF");
  // The right checksum is taken from the intact record. For record 1 the bytes add up to 21 + 32 +
  // 616 = 669, or 0x29D; the complement of the low byte 9D is 62, so FF is surely wrong.
  const std::string expected = Data(1).substr(Data(1).size() - 2);
  // Count records carry their number in the address field. S5 has two bytes for it, so 65536 is
  // the first number that needs the three bytes of an S6. Several records after the termination
  // record give one warning, at the first of them.
  return {
      {"TypicalFileIsClean", File({HEADER, S0(), Data(0), Data(1), S7}), {}},
      // Refusals.
      {"EmptyFile", "", {"refused: the file holds no data record"}},
      {"OnlyBlankLinesAndStrayBytes", "\r\n\r\n  # notes\r\n\n", {"refused: the file holds no data record"}},
      {"HeaderOnly", File({HEADER}), {"refused: the file holds no data record"}},
      {"HeaderLinesOnly",
       File({HEADER, HEADER}),
       {"warning: line 2: second header line (the first is line 1), sent as an ordinary record",
        "refused: the file holds no data record"}},
      {"S0Only", File({S0()}), {"refused: the file holds no data record"}},
      {"HeaderS0AndTerminationOnly", File({HEADER, S0(), S7}), {"refused: the file holds no data record"}},
      {"ChecksumMismatchNamesItsLine",
       File({HEADER, S0(), Data(0), badChecksum, S7}),
       {"refused: line 4: checksum mismatch (expected " + expected + ", got FF)"}},
      {"EveryBadLineIsListed",
       File({HEADER, "S4030000FC", Data(0), "S3" + Data(1).substr(2, 10), S7}),
       {"refused: line 2: record type S4 is reserved",
        "refused: line 4: byte count 15 says 21 bytes follow, the record holds 4"}},
      {"FileEndsInsideTheLastLine",
       File({HEADER, S0(), Data(0)}) + S7,
       {"refused: line 4: the file ends inside this line (no line end after the last record)"}},
      {"LineLongerThanAReport",
       File({HEADER, S0(), Data(0), S7}),
       {"refused: line 3: line too long (46 bytes, a report holds at most 37)"},
       40},
      // Two data records of 30 bytes each fit alone in 57 payload bytes, not together.
      {"GroupLongerThanAReport",
       File({HEADER, Data(0, 8), Data(1, 8), S7}),
       {"refused: line 3: report too long: this line makes its report 60 bytes, a report holds at most 57"},
       60},
      {"HeaderLongerThanAReport",
       File({HEADER + std::string(40, '.'), Data(0, 0), S7}),
       {"refused: line 1: line too long (60 bytes, a report holds at most 57)"},
       60},
      // Warnings.
      {"NoHeaderLine", File({S0(), Data(0), S7}), {"warning: no header line (a line starting with 'Z')"}},
      {"NoTerminationRecord",
       File({HEADER, S0(), Data(0)}),
       {"warning: no termination record (S7, S8 or S9)"}},
      {"CountRecordDisagrees",
       File({HEADER, Data(0), Data(1), MakeSRecord('5', 3, {}), S7}),
       {"warning: line 4: count record says 3 data records, 2 come before it"}},
      {"CountRecordAgrees", File({HEADER, Data(0), Data(1), MakeSRecord('5', 2, {}), S7}), {}},
      {"ThreeByteCountRecordDisagrees",
       File({HEADER, Data(0), MakeSRecord('6', 0x010000, {}), S7}),
       {"warning: line 3: count record says 65536 data records, 1 come before it"}},
      {"StrayBytesBeforeARecord",
       File({HEADER, "  xx" + Data(0), S7}),
       {"warning: line 2: 4 stray bytes skipped before this record"}},
      {"ByteOrderMarkIsNoStrayByte", "\xEF\xBB\xBF" + File({HEADER, Data(0), S7}), {}},
      {"PartOfAByteOrderMarkIs",
       "\xBB\xBF" + File({HEADER, Data(0), S7}),
       {"warning: line 1: 2 stray bytes skipped before this record"}},
      {"SecondHeaderLine",
       File({HEADER, Data(0), HEADER, S7}),
       {"warning: line 3: second header line (the first is line 1), sent as an ordinary record"}},
      {"RecordsAfterTheTerminationRecord",
       File({HEADER, Data(0), S7, Data(1), Data(2), S7}),
       {"warning: line 4: record after the termination record of line 3"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, DataFileCheck, ::testing::ValuesIn(CheckCases()),
                         [](const auto& testCase) { return testCase.param.name; });

class CheckLineEnds : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckLineEnds, NameTheSameLine) {
  const std::string text = File({HEADER, "", S0(), Data(0), WithChecksum(Data(1), "00"), S7}, GetParam());
  const CheckResult result = Check(text);
  ASSERT_NE(result.FirstRefusal(), nullptr);
  EXPECT_TRUE(result.FirstRefusal()->Text().starts_with("line 5: checksum mismatch"))
      << result.FirstRefusal()->Text();
  EXPECT_EQ(result.lines, 6U);
  EXPECT_EQ(result.terminationLine, 6U);
}

INSTANTIATE_TEST_SUITE_P(Ends, CheckLineEnds, ::testing::Values("\r\n", "\r", "\n"));

TEST(DataFileCheck, SummaryOfATypicalFile) {
  test_support::SRecordFileOptions options;
  options.dataRecords = 400;
  const std::string text = test_support::SRecordFileText(options);
  const std::string path = ::testing::TempDir() + "/check_summary.dat";
  // Binary mode keeps CR LF from being translated on Windows. The unnamed stream is closed at the
  // end of this statement, so the whole text is on disk before the check opens it.
  std::ofstream(path, std::ios::binary) << text;

  const CheckResult result = CheckDataFile(path, OUTPUT_REPORT_RESERVED);
  std::remove(path.c_str());
  EXPECT_FALSE(result.Refused());
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.fileLength, text.size());
  EXPECT_EQ(result.lines, 403U);
  EXPECT_EQ(result.records, 403U);
  // The index is the digit after the S. These add up to 402, one less than the records above,
  // because the header line has no such digit.
  EXPECT_EQ(result.recordsByType, (std::array<std::uint64_t, 10>{1, 0, 0, 400, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(result.headerLines, 1U);
  EXPECT_EQ(result.headerLine, 1U);
  EXPECT_EQ(result.terminationType, '7');
  EXPECT_EQ(result.terminationLine, 403U);
  // The header alone, S0 alone, 12 groups of 32, then 16 data records with the S7.
  EXPECT_EQ(result.reports, 15U);
  // Each of the 403 lines ends in CR LF, two bytes that are not sent.
  EXPECT_EQ(result.payloadBytes, text.size() - 2 * 403);
}

// Git must not have touched its CR LF line ends, and every checksum must hold.
TEST(DataFileCheck, ShippedExampleIsAccepted) {
  const CheckResult result = CheckDataFile(std::string(TESSAVO_SOURCE_DIR) + "/examples/firmware-example.dat",
                                           OUTPUT_REPORT_RESERVED);
  EXPECT_TRUE(result.opened) << result.openError;
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.headerLine, 1U);
  EXPECT_EQ(result.recordsByType[3], 400U);
  EXPECT_EQ(result.terminationType, '7');
  // Holds when every line end is two bytes; with bare LF ends the left side would be larger than
  // the file.
  EXPECT_EQ(result.payloadBytes + 2 * result.lines, result.fileLength);
}

// GCC 12 sees the space put before each record overlap it (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
TEST(DataFileCheck, ListIsBoundedButARefusalIsNeverCrowdedOut) {
  std::vector<std::string> lines = {HEADER};
  // The leading space earns each record a stray-byte warning, five more than the list can hold.
  // The refusal comes after them and takes a listed warning's place, which leaves 5 + 1 = 6
  // unlisted.
  for (std::uint32_t i = 0; i < CheckResult::MAX_LISTED_PROBLEMS + 5; ++i) {
    lines.push_back(" " + Data(i));
  }
  lines.push_back(WithChecksum(Data(9999), "00"));
  lines.push_back(S7);
  const CheckResult result = Check(File(lines));

  EXPECT_EQ(result.problems.size(), CheckResult::MAX_LISTED_PROBLEMS);
  EXPECT_EQ(result.problemsNotListed, 6U);
  EXPECT_TRUE(result.Refused());
  ASSERT_NE(result.FirstRefusal(), nullptr);
  // Lines are numbered from 1 and the S7 is last, so the bad record's number is one less than the
  // size.
  EXPECT_EQ(result.FirstRefusal()->line, lines.size() - 1);
  EXPECT_EQ(&result.problems.back(), result.FirstRefusal());
}
TESSAVO_GCC_FALSE_POSITIVE_END

TEST(DataFileCheck, FileThatCannotBeOpenedIsRefused) {
  const CheckResult result =
      CheckDataFile(::testing::TempDir() + "/no-such-file.dat", OUTPUT_REPORT_RESERVED);
  EXPECT_FALSE(result.opened);
  EXPECT_TRUE(result.Refused());
  EXPECT_FALSE(result.openError.empty());
}

// A directory opens on Linux but fails on the first read: that is a read error, not an empty file.
TEST(DataFileCheck, ReadErrorIsRefused) {
  const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "check_read_error";
  std::filesystem::create_directories(directory);
  const CheckResult result = CheckDataFile(directory.string(), OUTPUT_REPORT_RESERVED);
  std::filesystem::remove(directory);
  // Whether a directory opens depends on the platform, so opened is not tested; either way the
  // file is refused with an error text.
  EXPECT_TRUE(result.Refused());
  EXPECT_FALSE(result.openError.empty());
}

// Ctrl-C during the check of a large file: it ends at the next block, not at the end of the file.
TEST(DataFileCheckCancel, StopsAtTheNextBlockOnceCancelled) {
  testing::FakeFileSystem files;
  files.Add("/data/large.dat", test_support::SRecordFileText({.dataRecords = 2000}));
  // The file gets this flag's address, so the flag is declared first and outlives it.
  std::atomic<bool> cancel{false};
  int reads = 0;
  files.beforeRead = [&](int count) {
    reads = count;
    // Raised just before the third read goes ahead; the check must notice it before asking for a
    // fourth.
    cancel = count == 3;
  };
  std::string error;
  DataFile file;
  file.SetCancel(&cancel);
  file.Attach(files.Opener()("/data/large.dat", error));
  const CheckResult result = CheckData(file, OUTPUT_REPORT_RESERVED);
  EXPECT_TRUE(result.interrupted);
  EXPECT_TRUE(result.Refused());
  ASSERT_NE(result.FirstRefusal(), nullptr);
  EXPECT_EQ(result.FirstRefusal()->Text(), "the check was interrupted");
  // Holds the number of the latest read, so 3 shows that none followed the cancellation.
  EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace tessavo
