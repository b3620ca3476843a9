// SPDX-License-Identifier: MIT
// A data file that changes while the controller holds it: whatever the change, what goes out is what
// the check saw, and the report the change touches is never sent.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/doubles/fake_data_file.h"
#include "tests/doubles/fake_ports.h"
#include "tests/support/srecord_generator.h"
#include "transfer/shared_flags.h"
#include "transfer/update_controller.h"

namespace tessavo {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeFile;
using testing::FakeFileSystem;
using testing::FakeWindow;

constexpr const char* PATH = "/data/update.dat";

// Header, S0, 100 S3 records and S7: six reports (the header, S0, three groups of 32, and 4 with S7).
// Report 4 starts at line 35 (index 34).
const std::string ORIGINAL = test_support::SRecordFileText({.dataRecords = 100});
constexpr std::size_t REPORTS = 6;
constexpr std::size_t FIRST_LINE_OF_REPORT_4 = 34;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::size_t OffsetOfLine(std::size_t index) {
  std::size_t offset = 0;
  for (std::size_t line = 0; line < index; ++line) {
    offset = ORIGINAL.find("\r\n", offset) + 2;
  }
  return offset;
}

std::string Payload(const Bytes& report) {
  const std::uint16_t length = LoadU16Le(&report[LENGTH_OFFSET]);
  return {report.begin() + PAYLOAD_OFFSET, report.begin() + PAYLOAD_OFFSET + length};
}

// The same record with a checksum that no longer holds.
std::string WithBadChecksum(std::string line) {
  const char last = line.back();
  line.back() = last == '0' ? '1' : '0';
  return line;
}

// The file as it is changed after the console took report 3.
struct ChangeCase {
  std::string name;
  std::function<void(FakeFileSystem& files, FakeFile& file)> change;
  std::size_t reportsSent;  // all of them the checked reports, in order
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

void Touch(FakeFile& file) {
  ++file.modified;
}
// A change that the size and the time the system keeps do not show.
void Unnoticed(FakeFile& file) {
  file.frozenStamp = file.Stamp();
}

class FileChangeTest : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    ResetSharedFlags();
    m_file = m_files.Add(PATH, ORIGINAL);
    window.fileToChoose = PATH;
    device.onWrite = [this](const Bytes& report) { Answer(report); };
    controller.SetDataFileOpener(m_files.Opener());
    controller.ResetCycle();
  }

  // The console's answers: its model to the first wake-up, ACK to everything else.
  void Answer(const Bytes& report) {
    if (++m_writes == 1) {
      m_reader.answers.push_back({.status = STATUS_TEXT_ONLY, .text = std::string("Marvek TESSAVO A4")});
      return;
    }
    if (m_writes > 2) {
      dataReports.push_back(report);
      if (dataReports.size() == changeAfterReport && change) {
        change(m_files, *m_file);
      }
    }
    m_reader.answers.push_back({.status = STATUS_ACK});
  }

  void Run() {
    controller.OnTimer();
    device.present = true;
    controller.OnTimer();
    controller.OnTimer();
    m_reader.Run(controller, window);
  }

  void ExpectAbortedAfterCheckedReports(std::size_t reportsSent) {
    ASSERT_EQ(window.outcomes.size(), 1U);
    EXPECT_EQ(window.outcomes[0].first, TransferOutcome::FileChanged);
    EXPECT_EQ(window.outcomes[0].second, REASON_FILE_CHANGED);
    EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
    EXPECT_NE(window.shown.transferLog.find(std::string(REASON_FILE_CHANGED) + "\r\n"), std::string::npos);
    EXPECT_FALSE(g_transferActive);
    EXPECT_TRUE(window.exitEnabled);
    ExpectCheckedReports(reportsSent);
  }

  // The reports sent are the first of those the unchanged file makes, byte for byte.
  void ExpectCheckedReports(std::size_t count) {
    const std::vector<std::string> lines = Lines(ORIGINAL);
    std::vector<std::string> expected = {lines[0], lines[1]};
    for (std::size_t first = 2; first < lines.size(); first += 32) {
      std::string group;
      for (std::size_t i = first; i < std::min(first + 32, lines.size()); ++i) {
        group += lines[i];
      }
      expected.push_back(group);
    }
    ASSERT_EQ(expected.size(), REPORTS);
    ASSERT_EQ(dataReports.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(Payload(dataReports[i]), expected[i]) << "report " << i + 1;
    }
    // Checked and sent through one open file: the path was opened once.
    EXPECT_EQ(m_files.opens, 1);
  }

  FakeDevice device;
  FakeWindow window;
  UpdateController controller{device, window};
  std::vector<Bytes> dataReports;
  std::size_t changeAfterReport = 3;
  std::function<void(FakeFileSystem&, FakeFile&)> change;
  FakeFileSystem m_files;
  std::shared_ptr<FakeFile> m_file;

 private:
  int m_writes = 0;
  testing::ReaderPump m_reader;
};

TEST_F(FileChangeTest, AnUnchangedFileIsSentWholeThroughTheFake) {
  Run();
  ASSERT_EQ(window.outcomes.size(), 1U);
  EXPECT_EQ(window.outcomes[0].first, TransferOutcome::Completed);
  ExpectCheckedReports(REPORTS);
}

TEST_P(FileChangeTest, AbortsWithNothingOfTheChangedReportSent) {
  change = GetParam().change;
  Run();
  ExpectAbortedAfterCheckedReports(GetParam().reportsSent);
}

std::vector<ChangeCase> ChangeCases() {
  const std::size_t report4 = OffsetOfLine(FIRST_LINE_OF_REPORT_4);
  const std::size_t insideLine40 = OffsetOfLine(40) + 20;
  const auto rewriteLine = [](FakeFile& file, std::size_t index, const std::string& line) {
    file.bytes.replace(OffsetOfLine(index), line.size(), line);
  };
  return {
      {"Shrinks",
       [=](FakeFileSystem&, FakeFile& file) {
         file.bytes.resize(insideLine40);
         Touch(file);
       },
       3},
      {"ShrinksUnnoticedByItsStamp",
       [=](FakeFileSystem&, FakeFile& file) {
         Unnoticed(file);
         file.bytes.resize(insideLine40);
       },
       3},
      {"GrowsByLinesWithBadChecksums",
       [](FakeFileSystem&, FakeFile& file) {
         file.bytes +=
             WithBadChecksum(Lines(ORIGINAL)[5]) + "\r\n" + WithBadChecksum(Lines(ORIGINAL)[6]) + "\r\n";
         Touch(file);
       },
       3},
      // Only the end of the file shows lines the check never saw: every checked report goes out first.
      {"GrowsUnnoticedByItsStamp",
       [](FakeFileSystem&, FakeFile& file) {
         Unnoticed(file);
         file.bytes += Lines(ORIGINAL)[5] + "\r\n" + Lines(ORIGINAL)[6] + "\r\n";
       },
       REPORTS},
      {"TailRewrittenInPlaceWithBadChecksums",
       [=](FakeFileSystem&, FakeFile& file) {
         Unnoticed(file);
         for (std::size_t line = FIRST_LINE_OF_REPORT_4; line < Lines(ORIGINAL).size() - 1; ++line) {
           rewriteLine(file, line, WithBadChecksum(Lines(ORIGINAL)[line]));
         }
       },
       3},
      // Sound records in place of others of the same length: only the check's digest tells.
      {"RewrittenInPlaceWithOtherSoundRecords",
       [=](FakeFileSystem&, FakeFile& file) {
         Unnoticed(file);
         rewriteLine(file, 50, Lines(ORIGINAL)[51]);
       },
       3},
      {"AnotherFileRenamedOverThePath",
       [](FakeFileSystem& files, FakeFile& file) {
         std::string replacement = ORIGINAL;
         replacement.replace(replacement.size() - 3, 1, "0");  // the S7 record's checksum no longer holds
         files.Add(PATH, replacement)->id = file.id + 1;
       },
       3},
      {"TheFileEndsEarlyAtALineEnd", [=](FakeFileSystem&, FakeFile& file) { file.readableUpTo = report4; },
       3},
      {"TheFileEndsEarlyInsideALine",
       [=](FakeFileSystem&, FakeFile& file) { file.readableUpTo = insideLine40; }, 3},
  };
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChangeTest, ::testing::ValuesIn(ChangeCases()),
                         [](const auto& param) { return param.param.name; });

// The disk fails after the console took report 3: the transfer aborts as unreadable, never as
// completed, with only checked reports sent.
class ReadErrorTest : public FileChangeTest {
 protected:
  void RunFailingFrom(std::size_t offset) {
    changeAfterReport = 3;
    change = [offset](FakeFileSystem&, FakeFile& file) { file.failsFrom = offset; };
    Run();
    ASSERT_EQ(window.outcomes.size(), 1U);
    EXPECT_EQ(window.outcomes[0].first, TransferOutcome::FileUnreadable);
    EXPECT_EQ(window.outcomes[0].second, REASON_FILE_UNREADABLE_AT_END);
    EXPECT_EQ(window.shown.transferText, TEXT_ABORTED);
    EXPECT_NE(window.shown.transferLog.find(std::string(REASON_FILE_UNREADABLE_AT_END) + "\r\n"),
              std::string::npos);
    EXPECT_FALSE(g_transferActive);
    EXPECT_TRUE(window.exitEnabled);
  }
};

TEST_F(ReadErrorTest, AtTheEndOfTheFileAbortsAsUnreadable) {
  RunFailingFrom(ORIGINAL.size());
  // Every line went out; only the end of the file could not be confirmed.
  ExpectCheckedReports(REPORTS);
}

// Not mistaken for a change: the report the failed read cut short is not sent.
TEST_F(ReadErrorTest, BeforeTheNextReportAbortsAsUnreadable) {
  RunFailingFrom(OffsetOfLine(FIRST_LINE_OF_REPORT_4));
  ExpectCheckedReports(3);
}

// Changed while it is being checked: refused before the wake-up that starts the transfer, with
// nothing of it sent.
class ChangedWhileCheckedTest : public FileChangeTest {
 protected:
  void RunChangingAtTheTenthRead(std::function<void()> changeNow) {
    m_files.beforeRead = [changeNow](int reads) {
      if (reads == 10) {
        changeNow();
      }
    };
    Run();
    ASSERT_EQ(window.outcomes.size(), 1U);
    EXPECT_EQ(window.outcomes[0].first, TransferOutcome::FileRefused);
    EXPECT_NE(window.shown.transferLog.find("the data file changed while it was being checked"),
              std::string::npos);
    EXPECT_TRUE(dataReports.empty());
    EXPECT_EQ(device.writes.size(), 1U);  // the first wake-up only
    EXPECT_EQ(m_files.opens, 1);
  }
};

TEST_F(ChangedWhileCheckedTest, AnotherFileRenamedOverIt) {
  RunChangingAtTheTenthRead([this] { m_files.Add(PATH, ORIGINAL)->id = 99; });
}

TEST_F(ChangedWhileCheckedTest, ItsBytesRewritten) {
  RunChangingAtTheTenthRead([this] {
    m_file->bytes[OffsetOfLine(60)] = 'X';
    Touch(*m_file);
  });
}

}  // namespace
}  // namespace tessavo
