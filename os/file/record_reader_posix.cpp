// SPDX-License-Identifier: MIT
#include "os/file/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "os/file/file_stamp_posix.h"
#include "os/posix/system_error_text.h"
#include "transfer/ui_text.h"

namespace tessavo {

// Reads the update record through a POSIX descriptor. Open refuses what is not a regular file and
// wraps the descriptor in a Handle, whose destructor closes it; Stamp, Seek and Read then work on
// that one descriptor and its file position.
struct RecordReader::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) {
      (void)::close(fd);
    }
  }
};

RecordReader::RecordReader(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
// Defined here, where Handle is complete, as the unique_ptr must be able to delete it.
RecordReader::~RecordReader() = default;

std::unique_ptr<RecordReader> RecordReader::Open(const std::string& path, std::string& error) {
  // Without waiting: opening a named pipe for reading waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file leaves the error empty, which RecordHistory takes as a record not written
    // yet.
    error = errno == ENOENT ? std::string() : SystemErrorText(errno);
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  // From here on the Handle closes the descriptor on each early return.
  handle->fd = fd;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = SystemErrorText(errno);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    error = UiText("is not a regular file");
    return nullptr;
  }
  // O_NONBLOCK was needed for the open alone; it is cleared without touching the other status
  // flags.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = SystemErrorText(errno);
    return nullptr;
  }
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<RecordReader>(new RecordReader(std::move(handle)));
}

std::optional<FileStamp> RecordReader::Stamp() {
  struct stat status {};
  if (::fstat(m_handle->fd, &status) != 0) {
    return std::nullopt;
  }
  return StampOf(status);
}

bool RecordReader::Seek(std::uint64_t offset) {
  return ::lseek(m_handle->fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::ptrdiff_t RecordReader::Read(std::span<char> destination) {
  for (;;) {
    const ssize_t got = ::read(m_handle->fd, destination.data(), destination.size());
    // A read interrupted by a signal before it got any bytes is tried again; other errors return
    // the negative count.
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

}  // namespace tessavo
