#include "transfer/data_file.h"

#include <cerrno>
#include <cstring>

namespace tessavo {
namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t BOM[] = {0xEF, 0xBB, 0xBF};

}  // namespace

DataFile::~DataFile() { Close(); }

bool DataFile::Open(const std::string& path, std::string& error) {
  Close();
  m_file = std::fopen(path.c_str(), "rb");
  if (m_file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  // The block is our buffer: the C library's own would only add a second copy.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  m_block.resize(BLOCK_SIZE);
  if (std::fseek(m_file, 0, SEEK_END) == 0) {
    const long length = std::ftell(m_file);
    m_length = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  }
  m_open = true;
  if (!Rewind()) {
    error = std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void DataFile::OpenMemory(std::span<const std::uint8_t> bytes) {
  Close();
  m_memory = bytes;
  m_length = bytes.size();
  m_open = true;
  Rewind();
}

void DataFile::Close() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_open = false;
  m_readFailed = false;
  m_memory = {};
  m_pos = m_end = nullptr;
  m_offset = 0;
  m_line = 1;
}

bool DataFile::Rewind() {
  m_line = 1;
  m_readFailed = false;
  if (m_file == nullptr) {
    m_pos = m_memory.data();
    m_end = m_memory.data() + m_memory.size();
    m_offset = m_memory.size();
    return m_open;
  }
  m_pos = m_end = m_block.data();
  m_offset = 0;
  return std::fseek(m_file, 0, SEEK_SET) == 0;
}

bool DataFile::Refill() {
  if (m_file == nullptr || m_readFailed) {
    return false;
  }
  const std::size_t got = std::fread(m_block.data(), 1, m_block.size(), m_file);
  if (got == 0) {
    m_readFailed = std::ferror(m_file) != 0;
    return false;
  }
  m_pos = m_block.data();
  m_end = m_block.data() + got;
  m_offset += got;
  return true;
}

int DataFile::SkipToRecordStart(std::size_t& strayBytes) {
  strayBytes = 0;
  // The CR of a CR LF pair was consumed with its line; a lone LF after a lone CR would be a blank line.
  for (;;) {
    if (m_pos == m_end && !Refill()) {
      return -1;
    }
    const std::uint8_t byte = *m_pos;
    const std::uint64_t offset = m_offset - static_cast<std::uint64_t>(m_end - m_pos);
    ++m_pos;
    if (byte == 'S' || byte == 'Z') {
      return byte;
    }
    if (byte == LF) {
      ++m_line;
    } else if (byte == CR) {
      // A CR ends a (blank) line; a LF right after it belongs to the same line end.
      ++m_line;
      if (m_pos == m_end && !Refill()) {
        return -1;
      }
      if (*m_pos == LF) {
        ++m_pos;
      }
    } else if (!(offset < sizeof BOM && byte == BOM[offset])) {
      ++strayBytes;
    }
  }
}

DataFile::LineCopy DataFile::CopyRestOfLine(std::span<std::uint8_t> destination) {
  LineCopy copy;
  for (;;) {
    if (m_pos == m_end && !Refill()) {
      copy.endedByEof = true;
      return copy;
    }
    const auto available = static_cast<std::size_t>(m_end - m_pos);
    // memchr is far faster than a byte loop; a line rarely holds a LF before its CR.
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(m_pos, CR, available));
    const std::size_t untilCr = cr != nullptr ? static_cast<std::size_t>(cr - m_pos) : available;
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(m_pos, LF, untilCr));
    const std::uint8_t* lineEnd = lf != nullptr ? lf : cr;
    const std::size_t take = lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - m_pos) : available;

    const std::size_t room = destination.size() - copy.copied;
    const std::size_t fits = take < room ? take : room;
    if (fits > 0) {
      std::memcpy(destination.data() + copy.copied, m_pos, fits);
      copy.copied += fits;
    }
    copy.length += take;
    m_pos += take;
    if (lineEnd == nullptr) {
      continue;  // the line goes on in the next block
    }
    ++m_line;
    const std::uint8_t ending = *m_pos++;
    if (ending == CR) {
      if (m_pos == m_end && !Refill()) {
        return copy;
      }
      if (*m_pos == LF) {
        ++m_pos;
      }
    }
    return copy;
  }
}

}  // namespace tessavo
