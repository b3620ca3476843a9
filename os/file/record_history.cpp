// SPDX-License-Identifier: MIT
#include "os/file/record_history.h"

#include <memory>
#include <utility>

#include "os/file/record_reader.h"

namespace tessavo {
namespace {

constexpr std::size_t READ_SIZE = 256 * 1024;

}  // namespace

RecordHistory::RecordHistory(std::string recordFile) : m_file(std::move(recordFile)) {}

std::optional<std::string> RecordHistory::Refresh() {
  std::string error;
  const std::unique_ptr<RecordReader> reader = RecordReader::Open(m_file, error);
  if (!reader) {
    if (error.empty()) {
      // Not there (yet, or any more): nothing in it needs the update again.
      m_attempts.Clear();
      m_read.reset();
      return std::nullopt;
    }
    return m_file + ": " + error;
  }
  const std::optional<FileStamp> stamp = reader->Stamp();
  if (!stamp) {
    return m_file + ": the system does not tell what it is";
  }
  // Another file under the name (a record moved aside and begun anew), or one cut shorter than what
  // was read of it: what was read says nothing of it.
  if (!m_read || !stamp->SameFile(*m_read) || stamp->size < m_attempts.Taken()) {
    m_attempts.Clear();
  }
  m_read = stamp;
  m_attempts.DropUnendedLine();
  if (!reader->Seek(m_attempts.Taken())) {
    return m_file + ": cannot read on where the last reading stopped";
  }
  m_buffer.resize(READ_SIZE);
  for (;;) {
    const std::ptrdiff_t got = reader->Read(m_buffer);
    if (got < 0) {
      return m_file + ": cannot be read to its end";
    }
    if (got == 0) {
      return std::nullopt;
    }
    m_attempts.Add(std::string_view(m_buffer.data(), static_cast<std::size_t>(got)));
  }
}

std::optional<RecordedLine> RecordHistory::UpdateNeededAgain(const std::string& serial) const {
  if (serial.empty()) {
    return std::nullopt;
  }
  std::optional<RecordedLine> last = m_attempts.Of(serial);
  if (!last || !NeedsUpdateAgain(*last)) {
    return std::nullopt;
  }
  return last;
}

}  // namespace tessavo
