// SPDX-License-Identifier: MIT
// The update record's file: several processes append at once and every line stays whole, also when
// a writer is killed in the middle of its work.

#include "os/file/append_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace tessavo {
namespace {

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-append-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_file = (m_folder / "updates.jsonl").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Content() const {
    std::ifstream file(m_file, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // A process that appends `count` lines (0: until killed) of `writer`'s letter, each `length` long.
  pid_t StartWriter(char writer, std::size_t length, unsigned count) const {
    const pid_t pid = fork();
    if (pid == 0) {
      std::string error;
      const auto file = AppendFile::Open(m_file, error);
      if (!file) {
        _exit(2);
      }
      const std::string line = std::string(length - 1, writer) + "\n";
      for (unsigned written = 0; count == 0 || written < count; ++written) {
        if (!file->Append(line, error)) {
          _exit(3);
        }
      }
      _exit(0);
    }
    return pid;
  }

  // Every line: one writer's letter from end to end, and the line length of that writer.
  ::testing::AssertionResult AllLinesWhole(std::map<char, unsigned>& counts, std::size_t length) const {
    const std::string content = Content();
    if (!content.empty() && content.back() != '\n') {
      return ::testing::AssertionFailure() << "the file ends inside a line";
    }
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() != length - 1 || line.find_first_not_of(line.front()) != std::string::npos) {
        return ::testing::AssertionFailure() << "a broken line of " << line.size() << " bytes";
      }
      ++counts[line.front()];
    }
    return ::testing::AssertionSuccess();
  }

  std::filesystem::path m_folder;
  std::string m_file;
};

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(AppendFileTest, LinesOfWritersAtTheSameTimeNeverInterleave) {
  // Longer than a page, so that a write that is not one step would show.
  constexpr std::size_t LENGTH = 9000;
  constexpr unsigned LINES = 150;
  const pid_t a = StartWriter('a', LENGTH, LINES);
  const pid_t b = StartWriter('b', LENGTH, LINES);
  const pid_t c = StartWriter('c', LENGTH, LINES);
  EXPECT_EQ(ExitCode(a), 0);
  EXPECT_EQ(ExitCode(b), 0);
  EXPECT_EQ(ExitCode(c), 0);
  std::map<char, unsigned> counts;
  ASSERT_TRUE(AllLinesWhole(counts, LENGTH));
  EXPECT_EQ(counts, (std::map<char, unsigned>{{'a', LINES}, {'b', LINES}, {'c', LINES}}));
}

TEST_F(AppendFileTest, AWriterKilledWhileItWritesLeavesOnlyWholeLines) {
  constexpr std::size_t LENGTH = 700;  // about a record's line
  const pid_t writer = StartWriter('k', LENGTH, 0);
  // Until it has written a good many lines (bounded, for a loaded machine).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code error;
  while ((std::filesystem::file_size(m_file, error) < 500 * LENGTH || error) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(writer, SIGKILL);
  EXPECT_EQ(ExitCode(writer), 128 + SIGKILL);
  std::map<char, unsigned> counts;
  EXPECT_TRUE(AllLinesWhole(counts, LENGTH));
  EXPECT_GE(counts['k'], 500U);
}

TEST_F(AppendFileTest, ALineAfterABrokenOneStartsOnALineOfItsOwn) {
  std::ofstream(m_file, std::ios::binary) << "{\"time\":\"2026-12";  // what a writer cut off would leave
  std::string error;
  const auto file = AppendFile::Open(m_file, error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->Append("{\"whole\":true}\n", error)) << error;
  ASSERT_TRUE(file->Append("{\"whole\":2}\n", error)) << error;
  EXPECT_EQ(Content(), "{\"time\":\"2026-12\n{\"whole\":true}\n{\"whole\":2}\n");
}

// A disk that fills in the middle of a line (a file size limit stands in for it) leaves no part of
// it: the record ends with the last whole line, and the error says the part was taken out.
TEST_F(AppendFileTest, ALineCutShortByAFullDiskIsTakenOutAgain) {
  const std::string first = "{\"console\":1}\n";
  const pid_t writer = fork();
  if (writer == 0) {
    (void)signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails instead of ending the process
    std::string error;
    const auto file = AppendFile::Open(m_file, error);
    if (!file || !file->Append(first, error)) {
      _exit(2);
    }
    const rlimit limit{first.size() + 10, first.size() + 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(3);
    }
    if (file->Append("{\"console\":2,\"file\":\"a line longer than what is left of the disk\"}\n", error)) {
      _exit(4);
    }
    _exit(error.find("taken out again") == std::string::npos ? 5 : 0);
  }
  EXPECT_EQ(ExitCode(writer), 0);
  EXPECT_EQ(Content(), first);
}

// A pipe cannot be synced to a disk (EINVAL): the line went where it was sent, and that is no error.
TEST_F(AppendFileTest, APipeTakesTheLineAndThatIsNoError) {
  const std::string fifo = (m_folder / "record.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  const auto file = AppendFile::Open(fifo, error);
  ASSERT_TRUE(file) << error;
  const std::string line = "{\"whole\":true}\n";
  EXPECT_TRUE(file->Append(line, error)) << error;
  std::string received(line.size() + 1, '\0');
  const ssize_t got = read(reader, received.data(), received.size());
  close(reader);
  ASSERT_GT(got, 0);
  received.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(received, line);
}

TEST_F(AppendFileTest, AFileThatCannotBeOpenedSaysWhy) {
  std::string error;
  EXPECT_FALSE(AppendFile::Open((m_folder / "missing" / "updates.jsonl").string(), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tessavo
