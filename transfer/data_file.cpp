// SPDX-License-Identifier: MIT
#include "transfer/data_file.h"

#include <bit>
#include <cstring>
#include <utility>

#include "transfer/processor_features.h"

namespace tessavo {
namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t BOM[] = {0xEF, 0xBB, 0xBF};

// `at` holds the byte at `offset` of the file, and `bufferStart` the first byte of the buffer it is in.
// Only a whole mark at the very start counts, not a stray 0xBB that merely happens to sit at offset 1.
bool IsByteOrderMark(const std::uint8_t* bufferStart, const std::uint8_t* at, std::uint64_t offset) {
  if (offset >= sizeof BOM || static_cast<std::uint64_t>(at - bufferStart) < offset) {
    return false;
  }
  return std::memcmp(at - offset, BOM, static_cast<std::size_t>(offset) + 1) == 0;
}

constexpr std::uint64_t EVERY_BYTE_01 = 0x0101010101010101ULL;
constexpr std::uint64_t LOW_7_BITS = 0x7F7F7F7F7F7F7F7FULL;

// The top bit of each byte of `word` that is zero, and of no other byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & LOW_7_BITS) + LOW_7_BITS) | word | LOW_7_BITS);
}

#if TESSAVO_HAVE_SSE2
// Bit i set where byte i of `bytes` is a CR or a LF.
int LineEndMask(__m128i bytes) {
  const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
}
#endif

// The first CR or LF in [from, to), or nullptr. Lines are short and there are millions of them: one
// pass over many bytes at a time beats a library search for each of the two bytes. Sixteen at a time
// where the processor has SSE2 (every x86-64), else eight, and the last few one by one.
const std::uint8_t* FindLineEnd(const std::uint8_t* from, const std::uint8_t* to) {
#if TESSAVO_HAVE_SSE2
  constexpr std::size_t VECTOR = sizeof(__m128i);
  for (; static_cast<std::size_t>(to - from) >= VECTOR; from += VECTOR) {
    const int ends = LineEndMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    if (ends != 0) {
      return from + std::countr_zero(static_cast<unsigned>(ends));
    }
  }
#endif
  constexpr std::size_t WORD = sizeof(std::uint64_t);
  for (; static_cast<std::size_t>(to - from) >= WORD; from += WORD) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, WORD);
    const std::uint64_t ends =
        ZeroBytes(word ^ (CR * EVERY_BYTE_01)) | ZeroBytes(word ^ (LF * EVERY_BYTE_01));
    if (ends == 0) {
      continue;
    }
    const int bit =
        std::endian::native == std::endian::little ? std::countr_zero(ends) : std::countl_zero(ends);
    return from + bit / 8;
  }
  for (; from < to; ++from) {
    if (*from == CR || *from == LF) {
      return from;
    }
  }
  return nullptr;
}

// Copies exactly `count` bytes. A line is some tens of bytes: fixed-size moves that overlap where the
// count is not a multiple of their size beat a library call for each line, and write nothing outside
// [to, to + count), so the stale bytes behind a report's payload stay what they were.
void CopyLine(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  constexpr std::size_t CHUNK = 16;
  if (count >= CHUNK) {
    for (std::size_t done = 0; done + CHUNK <= count; done += CHUNK) {
      std::memcpy(to + done, from + done, CHUNK);
    }
    std::memcpy(to + count - CHUNK, from + count - CHUNK, CHUNK);
    return;
  }
  if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
    return;
  }
  if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = from[i];
  }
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

void DataFile::SetReadListener(ReadListener* listener) {
  m_listener = listener;
  // What is read already but not yet consumed counts as read from here on.
  if (m_listener != nullptr && m_pos != m_end) {
    m_listener->OnBytesRead({m_pos, m_end});
  }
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
  if (m_listener != nullptr) {
    m_listener->OnBytesRead({m_pos, m_end});
  }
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

DataFile::LineCopy DataFile::CopyRestOfLine(std::span<std::uint8_t> destination) {
  // Locals, not members: the copy writes through a byte pointer, which the compiler must assume may
  // change any member, and it would read them all again after the copy.
  const std::uint8_t* const start = m_pos;
  const std::uint8_t* const blockEnd = m_end;
  const std::uint8_t* const lineEnd = FindLineEnd(start, blockEnd);
  if (lineEnd != nullptr && blockEnd - lineEnd > 1) {
    const auto length = static_cast<std::size_t>(lineEnd - start);
    const std::size_t copied = length < destination.size() ? length : destination.size();
    CopyLine(destination.data(), start, copied);
    ++m_line;
    m_pos = lineEnd + (*lineEnd == CR && lineEnd[1] == LF ? 2 : 1);
    return {copied, length, false};
  }

  return CopyAcrossBlocks(destination);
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
