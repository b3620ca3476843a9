// SPDX-License-Identifier: MIT
// What the record says of each console before it is updated again: read once, then only what was
// appended since; a record replaced under its name is read anew, and one that cannot be read stops
// nothing.

#include "os/file/record_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace tessavo {
namespace {

namespace fs = std::filesystem;

std::string Line(const std::string& serial, const std::string& outcome) {
  return R"({"time":"2026-12-18T20:00:00.000Z","serial":")" + serial + R"(","file":"fw.dat","outcome":")" +
         outcome + R"(","reports_sent":2,"reports_total":9})" + "\n";
}

class RecordHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() /
               ("tessavo-history-" + std::to_string(std::random_device{}()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ASSERT_TRUE(fs::create_directories(m_folder));
    m_file = m_folder / "updates.jsonl";
  }
  void TearDown() override { fs::remove_all(m_folder); }

  void Append(const fs::path& file, const std::string& text) const {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
  }
  std::string FileName() const {
    const std::u8string name = m_file.u8string();
    return std::string(name.begin(), name.end());
  }

  fs::path m_folder;
  fs::path m_file;
};

TEST_F(RecordHistoryTest, ReadsWhatWasAppendedSinceAndAnewWhenTheRecordWasReplaced) {
  RecordHistory history(FileName());
  // Not written yet: no failure, and nobody needs anything.
  EXPECT_EQ(history.Refresh(), std::nullopt);
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-1"));

  Append(m_file, Line("TSV-1", "console_gone") + Line("TSV-2", "completed"));
  EXPECT_EQ(history.Refresh(), std::nullopt);
  ASSERT_TRUE(history.UpdateNeededAgain("TSV-1"));
  EXPECT_EQ(history.UpdateNeededAgain("TSV-1")->outcome, "console_gone");
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-2"));

  // Another updater appends, one line whole and one it is still writing.
  const std::string next = Line("TSV-2", "interrupted");
  Append(m_file, Line("TSV-1", "completed") + next.substr(0, 20));
  EXPECT_EQ(history.Refresh(), std::nullopt);
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-1"));
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-2"));
  Append(m_file, next.substr(20));
  EXPECT_EQ(history.Refresh(), std::nullopt);
  ASSERT_TRUE(history.UpdateNeededAgain("TSV-2"));
  EXPECT_EQ(history.UpdateNeededAgain("TSV-2")->outcome, "interrupted");

  // Moved aside and begun anew: what the old one said is no longer the record's.
  const fs::path fresh = m_folder / "fresh.jsonl";
  Append(fresh, Line("TSV-3", "no_answer"));
  fs::rename(fresh, m_file);
  EXPECT_EQ(history.Refresh(), std::nullopt);
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-2"));
  ASSERT_TRUE(history.UpdateNeededAgain("TSV-3"));

  // Gone: nothing is known any more.
  fs::remove(m_file);
  EXPECT_EQ(history.Refresh(), std::nullopt);
  EXPECT_FALSE(history.UpdateNeededAgain("TSV-3"));
}

TEST_F(RecordHistoryTest, ARecordThatIsNoRegularFileIsNotReadAndSaysWhy) {
  fs::create_directories(m_file);
  RecordHistory folder(FileName());
  const std::optional<std::string> problem = folder.Refresh();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find(FileName() + ": "), std::string::npos) << *problem;
#if !defined(_WIN32)
  // A named pipe nobody writes to: opening it must not wait for a writer.
  const fs::path pipe = m_folder / "pipe.jsonl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  RecordHistory fifo(pipe.string());
  EXPECT_EQ(fifo.Refresh(), pipe.string() + ": is not a regular file");
#endif
}

}  // namespace
}  // namespace tessavo
