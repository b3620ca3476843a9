// SPDX-License-Identifier: MIT
#include "cli/record_files.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <system_error>

namespace tessavo::cli {
namespace {

namespace fs = std::filesystem;

// Turns the names given for records into a list of files, and reads such a file line by line.
// RecordFiles expands folders and drops duplicates; OpenRecordLines then wraps an opened file in a
// FileLines, which owns the stream. NextLine hands out lines from a fixed buffer and refills it
// when no line end is left in it.
class FileLines final : public RecordLineSource {
 public:
  explicit FileLines(std::ifstream file) : m_file(std::move(file)) {}

  Result NextLine(std::string& line, bool& ended) override {
    line.clear();
    while (true) {
      const char* begin = m_buffer.data() + m_at;
      const char* end = m_buffer.data() + m_filled;
      const char* lineEnd = std::find(begin, end, '\n');
      // Appends, because a line may span several refills: its first piece is already in `line`
      // when the next one is read.
      line.append(begin, lineEnd);
      if (lineEnd != end) {
        m_at = static_cast<std::size_t>(lineEnd - m_buffer.data()) + 1;
        ended = true;
        return Result::Line;
      }
      m_at = m_filled = 0;
      if (m_atEnd) {
        // The last line had no '\n': "ab\ncd" gives "ab" with `ended` true, "cd" with `ended`
        // false, then End.
        ended = false;
        return line.empty() ? Result::End : Result::Line;
      }
      m_file.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
      m_filled = static_cast<std::size_t>(m_file.gcount());
      // Only bad() means failure: a short last read also sets the stream's fail bit, with valid
      // bytes in the buffer.
      if (m_file.bad()) {
        return Result::Failed;
      }
      m_atEnd = m_file.eof();
    }
  }

 private:
  std::ifstream m_file;
  std::array<char, 1 << 15> m_buffer{};
  std::size_t m_at = 0;
  std::size_t m_filled = 0;
  bool m_atEnd = false;
};

std::string Named(const fs::path& path) {
  return path.string();
}

}  // namespace

std::optional<std::vector<fs::path>> RecordFiles(const std::vector<std::string>& records,
                                                 std::string& problem) {
  std::vector<fs::path> files;
  for (const std::string& record : records) {
    const fs::path path(record);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
      problem = Fill(UiText("{}: no such file or folder"), {record});
      return std::nullopt;
    }
    if (fs::is_regular_file(status)) {
      files.push_back(path);
      continue;
    }
    if (!fs::is_directory(status)) {
      // A pipe would be read to its end only once, and a device never ends.
      problem = Fill(UiText("{}: not a record file or a folder of them"), {record});
      return std::nullopt;
    }
    std::vector<fs::path> inFolder;
    fs::directory_iterator entries(path, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::path& entry = entries->path();
      // The extension counts only inside a folder; a file named directly is taken whatever it is
      // called. A subfolder called x.jsonl is left out.
      if (entry.extension() == ".jsonl" && fs::is_regular_file(entries->status())) {
        inFolder.push_back(entry);
      }
    }
    if (error) {
      problem = Fill(UiText("{}: the folder cannot be listed: {}"), {record, error.message()});
      return std::nullopt;
    }
    // Directory iteration has no specified order; sorting makes it repeatable. Only this folder's
    // files are sorted, so the order of `records` stands.
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  // A file named twice (itself and in its folder) is read once: its lines would count once anyway,
  // but its warnings would come twice.
  std::set<fs::path> seen;
  // `seen` is captured by reference because the algorithm may copy the predicate. A file whose
  // canonical path cannot be found is kept.
  std::erase_if(files, [&seen](const fs::path& file) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(file, error);
    return !error && !seen.insert(canonical).second;
  });
  return files;
}

std::unique_ptr<RecordLineSource> OpenRecordLines(const fs::path& file, std::string& problem) {
  // Binary, so the bytes arrive untranslated: a CR before the '\n' stays in the line.
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    problem = Fill(UiText("{}: cannot be opened"), {Named(file)});
    return nullptr;
  }
  return std::make_unique<FileLines>(std::move(stream));
}

}  // namespace tessavo::cli
