// SPDX-License-Identifier: MIT
#include "transfer/data_file.h"

#include <cstring>
#include <utility>

namespace tessavo {
namespace {

using line_scan::CR;
using line_scan::LF;
constexpr std::uint8_t BOM[] = {0xEF, 0xBB, 0xBF};

// `at` holds the byte at `offset` of the file, and `bufferStart` the first byte of the buffer it is in.
// Only a whole mark at the very start counts, not a stray 0xBB that merely happens to sit at offset 1.
bool IsByteOrderMark(const std::uint8_t* bufferStart, const std::uint8_t* at, std::uint64_t offset) {
  if (offset >= sizeof BOM || static_cast<std::uint64_t>(at - bufferStart) < offset) {
    return false;
  }
  return std::memcmp(at - offset, BOM, static_cast<std::size_t>(offset) + 1) == 0;
}

}  // namespace

DataFile::~DataFile() {
  Close();
}

void DataFile::Attach(std::unique_ptr<DataFileSource> source) {
  Close();
  m_file = std::move(source);
  m_block.resize(BLOCK_SIZE);
  m_openedStamp = m_file->Stamp();
  m_length = m_openedStamp ? m_openedStamp->size : 0;
  m_open = true;
  m_pos = m_end = m_block.data();
}

bool DataFile::Changed() {
  if (m_file == nullptr) {
    return false;
  }
  const std::optional<FileStamp> now = m_file->Stamp();
  if (!m_openedStamp || now != m_openedStamp) {
    m_changeSeen = true;
    return true;
  }
  const std::optional<FileStamp> atPath = m_file->StampAtPath();
  if (!atPath || !atPath->SameFile(*now)) {
    m_changeSeen = true;
  }
  return m_changeSeen;
}

void DataFile::OpenMemory(std::span<const std::uint8_t> bytes) {
  Close();
  m_memory = bytes;
  m_length = bytes.size();
  m_open = true;
  Rewind();
}

void DataFile::Close() {
  m_file.reset();
  m_openedStamp.reset();
  m_open = false;
  m_readFailed = false;
  m_cancelled = false;
  m_changeSeen = false;
  m_memory = {};
  m_pos = m_end = nullptr;
  m_offset = 0;
  m_length = 0;
  m_line = 1;
}

bool DataFile::Rewind() {
  m_line = 1;
  m_readFailed = false;
  m_cancelled = false;
  if (m_file == nullptr) {
    m_pos = m_memory.data();
    m_end = m_memory.data() + m_memory.size();
    m_offset = m_memory.size();
    return m_open;
  }
  m_pos = m_end = m_block.data();
  m_offset = 0;
  return m_file->Rewind();
}

bool DataFile::Refill() {
  if (m_file == nullptr || m_readFailed || m_cancelled) {
    return false;
  }
  if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
    m_cancelled = true;
    return false;
  }
  const std::ptrdiff_t got = m_file->Read(m_block);
  if (got <= 0) {
    m_readFailed = got < 0;
    return false;
  }
  m_pos = m_block.data();
  m_end = m_block.data() + got;
  m_offset += static_cast<std::uint64_t>(got);
  // Once a block, never once a line: what was read is still the file that was opened.
  if (!m_changeSeen) {
    (void)Changed();
  }
  return true;
}

int DataFile::SkipStrayBytes(std::size_t& strayBytes) {
  strayBytes = 0;
  // A line end met here ends a blank line or one of stray bytes; CR LF is one line end, as after a record.
  for (;;) {
    if (m_pos == m_end && !Refill()) {
      return -1;
    }
    const std::uint8_t byte = *m_pos++;
    if (byte == 'S' || byte == 'Z') {
      return byte;
    }
    if (byte == LF) {
      ++m_line;
      continue;
    }
    if (byte == CR) {
      // A CR ends a (blank) line; a LF right after it belongs to the same line end.
      ++m_line;
      if (m_pos == m_end && !Refill()) {
        return -1;
      }
      if (*m_pos == LF) {
        ++m_pos;
      }
      continue;
    }
    const std::uint64_t offset = m_offset - static_cast<std::uint64_t>(m_end - m_pos) - 1;
    if (!IsByteOrderMark(m_file != nullptr ? m_block.data() : m_memory.data(), m_pos - 1, offset)) {
      ++strayBytes;
    }
  }
}

// The line runs into the next block (or to the end of the file), or its CR is the last byte of the
// block and a LF may follow in the next: at most once a block, so byte by byte.
DataFile::LineCopy DataFile::CopyAcrossBlocks(std::span<std::uint8_t> destination) {
  LineCopy copy;
  for (;;) {
    if (m_pos == m_end && !Refill()) {
      copy.endedByEof = true;
      return copy;
    }
    const std::uint8_t byte = *m_pos++;
    if (byte == CR || byte == LF) {
      ++m_line;
      if (byte == CR && (m_pos != m_end || Refill()) && *m_pos == LF) {
        ++m_pos;
      }
      return copy;
    }
    if (copy.copied < destination.size()) {
      destination[copy.copied++] = byte;
    }
    ++copy.length;
  }
}

bool DataFile::EndedInsideLine() const {
  const std::uint8_t* start = m_file != nullptr ? m_block.data() : m_memory.data();
  if (m_pos == nullptr || m_pos == start) {
    return false;
  }
  // At the end m_pos rests behind the last byte read; a refill that found nothing left it there.
  const std::uint8_t last = m_pos[-1];
  return last != CR && last != LF;
}

}  // namespace tessavo
