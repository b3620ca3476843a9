// SPDX-License-Identifier: MIT
#pragma once

// Buffered reading of a data file (or of bytes in memory) for the batcher and the check: the file is
// read in large blocks, never one system call per byte, and memory stays flat with the file's size.
// It knows the line structure: CR LF, CR alone and LF alone each end a line, and lines are counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transfer/data_file_source.h"

namespace tessavo {

class DataFile {
 public:
  static constexpr std::size_t BLOCK_SIZE = 256 * 1024;

  DataFile() = default;
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Reads from `source` (a file opened in os/file/, or the tests' fake); its stamp now is the one
  // Changed() compares with.
  void Attach(std::unique_ptr<DataFileSource> source);
  // Reads from `bytes`, which must outlive this object (tests and fuzzing).
  void OpenMemory(std::span<const std::uint8_t> bytes);
  void Close();
  bool IsOpen() const { return m_open; }

  // Back to the first byte and line 1.
  bool Rewind();
  // The file's length in bytes when it was opened (0 when it cannot be told).
  std::uint64_t Length() const { return m_length; }
  // Bytes read from the file so far; at its end, every byte it held.
  std::uint64_t BytesRead() const { return m_offset; }
  // The file is no longer what was opened: its size or modification time differs, it can no longer be
  // told, or the path now names another file (or none). Bytes in memory never change. Asks the system
  // now, and the answer counts for ChangeSeen() too.
  bool Changed();
  // Changed() was true when it was last asked: each block read asks it once, so a change is seen at the
  // next block (or at the end), without asking the system once per line or report.
  bool ChangeSeen() const { return m_changeSeen; }
  // Reading stops, as at the end of the file, once `*cancel` is true: looked at before every block.
  void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  bool Cancelled() const { return m_cancelled; }

  // Is handed every byte read from the current position on, once and in order, as it is read: what the
  // check reads is what its fingerprint is made of, in the same pass. Nothing: none is handed on.
  class ReadListener {
   public:
    virtual void OnBytesRead(std::span<const std::uint8_t> bytes) = 0;

   protected:
    ~ReadListener() = default;
  };
  void SetReadListener(ReadListener* listener);

  // Skips bytes up to the next 'S' or 'Z' and consumes it; returns it, or -1 at the end of the file.
  // `strayBytes` counts the skipped bytes that are neither line ends nor a leading byte-order mark.
  int SkipToRecordStart(std::size_t& strayBytes) {
    // Nearly every record starts right where the line before it ended: that case costs no call.
    if (m_pos != m_end && (*m_pos == 'S' || *m_pos == 'Z')) {
      strayBytes = 0;
      return *m_pos++;
    }
    return SkipStrayBytes(strayBytes);
  }

  struct LineCopy {
    std::size_t copied = 0;   // bytes placed in the destination
    std::size_t length = 0;   // bytes of the line in all (more than copied when it did not fit)
    bool endedByEof = false;  // the file ended before the line's end
  };
  // Copies the rest of the current line, up to (not including) its line end, which is consumed.
  // Bytes that do not fit in `destination` are skipped but counted in `length`.
  LineCopy CopyRestOfLine(std::span<std::uint8_t> destination);

  // Line number of the current position (1-based).
  std::uint64_t LineNumber() const { return m_line; }
  // At the end of the file: its last byte is not a line end, so its last line has no line end either.
  bool EndedInsideLine() const;
  // A read error other than the end of the file.
  bool ReadFailed() const { return m_readFailed; }

 private:
  bool Refill();
  int SkipStrayBytes(std::size_t& strayBytes);
  LineCopy CopyAcrossBlocks(std::span<std::uint8_t> destination);

  std::unique_ptr<DataFileSource> m_file;
  std::optional<FileStamp> m_openedStamp;
  const std::atomic<bool>* m_cancel = nullptr;
  ReadListener* m_listener = nullptr;
  bool m_open = false;
  bool m_readFailed = false;
  bool m_cancelled = false;
  bool m_changeSeen = false;
  std::span<const std::uint8_t> m_memory;
  std::vector<std::uint8_t> m_block;
  const std::uint8_t* m_pos = nullptr;
  const std::uint8_t* m_end = nullptr;
  std::uint64_t m_length = 0;
  std::uint64_t m_line = 1;
  std::uint64_t m_offset = 0;  // of m_end in the file; used to recognise a byte-order mark at offset 0
};

}  // namespace tessavo
