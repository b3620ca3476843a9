// SPDX-License-Identifier: MIT
#pragma once

// Data files in memory for the controller, opened through its opener as the platform's files are: the
// test changes a file (its bytes, its modification time, what its path names, where reading stops)
// while the controller holds it open, and sees whether what goes out is still what was checked.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "transfer/data_file_source.h"
#include "transfer/update_controller.h"

namespace tessavo::testing {

// One file, however many paths or open handles name it.
struct FakeFile {
  std::string bytes;
  std::int64_t modified = 1;
  std::uint64_t id = 1;
  // Reading stops here, as on a file system that ends a file early (nothing: at its end).
  std::optional<std::size_t> readableUpTo;
  // A read that starts here or later fails, as on a disk that gives an error (nothing: none fails).
  std::optional<std::size_t> failsFrom;
  // The stamp the file had when it was frozen, whatever happens to it since (a change the system's
  // size and time do not show).
  std::optional<FileStamp> frozenStamp;

  FileStamp Stamp() const {
    return frozenStamp.value_or(
        FileStamp{.size = bytes.size(), .modified = modified, .volume = 7, .file = id});
  }
};

class FakeFileSystem {
 public:
  std::map<std::string, std::shared_ptr<FakeFile>> paths;
  // Small reads, so that the transfer reads the file report by report, as it does a large one.
  std::size_t readSize = 64;
  int opens = 0;
  // Called before each read of any open file (1-based count of all reads), to change files meanwhile.
  std::function<void(int reads)> beforeRead;

  std::shared_ptr<FakeFile> Add(const std::string& path, std::string bytes) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = std::move(bytes);
    paths[path] = file;
    return file;
  }

  DataFileOpener Opener() {
    return [this](const std::string& path, std::string& error) -> std::unique_ptr<DataFileSource> {
      ++opens;
      const auto found = paths.find(path);
      if (found == paths.end()) {
        error = "No such file or directory";
        return nullptr;
      }
      return std::make_unique<Source>(*this, path, found->second);
    };
  }

 private:
  class Source final : public DataFileSource {
   public:
    Source(FakeFileSystem& files, std::string path, std::shared_ptr<FakeFile> file)
        : m_files(files), m_path(std::move(path)), m_file(std::move(file)) {}

    std::ptrdiff_t Read(std::span<std::uint8_t> destination) override {
      if (m_files.beforeRead) {
        m_files.beforeRead(++m_files.m_reads);
      }
      if (m_file->failsFrom && m_offset >= *m_file->failsFrom) {
        return -1;
      }
      const std::size_t end = std::min(m_file->bytes.size(), m_file->readableUpTo.value_or(SIZE_MAX));
      const std::size_t count =
          m_offset >= end ? 0 : std::min({destination.size(), m_files.readSize, end - m_offset});
      std::memcpy(destination.data(), m_file->bytes.data() + m_offset, count);
      m_offset += count;
      return static_cast<std::ptrdiff_t>(count);
    }
    bool Rewind() override {
      m_offset = 0;
      return true;
    }
    std::optional<FileStamp> Stamp() override { return m_file->Stamp(); }
    std::optional<FileStamp> StampAtPath() override {
      const auto found = m_files.paths.find(m_path);
      if (found == m_files.paths.end()) {
        return std::nullopt;
      }
      return found->second->Stamp();
    }

   private:
    FakeFileSystem& m_files;
    std::string m_path;
    std::shared_ptr<FakeFile> m_file;  // the file opened, also after another is renamed over the path
    std::size_t m_offset = 0;
  };

  int m_reads = 0;
};

}  // namespace tessavo::testing
