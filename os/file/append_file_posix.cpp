// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "os/file/append_file.h"
#include "os/posix/system_error_text.h"
#include "transfer/gcc_false_positive.h"

namespace tessavo {

namespace {

// Appenders hold the file's lock only for one write; one that hangs on to it (a stopped process) is
// waited for this long, and then the line goes out without it (O_APPEND still keeps it whole).
constexpr std::chrono::seconds LOCK_BOUND{5};
constexpr std::chrono::milliseconds LOCK_RETRY{5};

bool LockWithBound(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + LOCK_BOUND;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(LOCK_RETRY);
  }
  return true;
}

// Whether the file ends inside a line: one left by a writer the system killed in the middle of its
// write (or a file that was not a record to begin with).
bool EndsInsideALine(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_size == 0) {
    return false;
  }
  char last = '\n';
  return ::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n';
}

// Whether what was written is on the disk. A pipe, a terminal or another device that cannot be
// synced (/dev/stdout, EINVAL) has nothing to put on a disk: the line went where it was sent.
bool Synced(int fd, std::string& error) {
  if (::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS) {
    return true;
  }
  error = SystemErrorText(errno);
  return false;
}

// Cuts the part of a line that was written (`written` bytes, the last in the file) off again, so
// that the record holds whole lines only; what to add to the error to say how that went. Only a
// regular file can be cut, and only while nobody has appended behind the part.
std::string TakeBack(int fd, std::size_t written) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return "";
  }
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  const auto length = static_cast<off_t>(written);
  if (end < length || status.st_size != end) {
    return " (another process appended after the part that was written, which is left as it is)";
  }
  if (::ftruncate(fd, end - length) != 0) {
    return " (the part that was written could not be taken out again: " + SystemErrorText(errno) + ")";
  }
  return " (the part that was written was taken out again)";
}

}  // namespace

struct AppendFile::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

AppendFile::AppendFile(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
AppendFile::~AppendFile() = default;

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string& error) {
  // O_APPEND: the kernel moves to the end and writes in one step, whoever else appends.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = SystemErrorText(errno);
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->fd = fd;
  return std::unique_ptr<AppendFile>(new AppendFile(std::move(handle)));
}

// GCC 12 sees the line appended to "\n" overlap it (transfer/gcc_false_positive.h).
TESSAVO_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
bool AppendFile::Append(std::string_view line, std::string& error) {
  // The lock keeps the look at the file's end and the write together; O_APPEND alone already keeps
  // lines of several writers whole.
  const bool locked = LockWithBound(m_handle->fd);
  std::string text;
  if (EndsInsideALine(m_handle->fd)) {
    // Never glued to a broken line: ours starts on a line of its own.
    text = "\n";
  }
  text += line;
  ssize_t written = -1;
  do {
    written = ::write(m_handle->fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  const int writeError = errno;
  bool whole = written >= 0 && static_cast<std::size_t>(written) == text.size();
  if (written < 0) {
    error = SystemErrorText(writeError);
  } else if (!whole) {
    // A full disk (or a file size limit) took part of the line. Never a second write for the rest:
    // another process may have appended in between, and the rest would then stand alone.
    error = "only " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes were written";
  } else if (!Synced(m_handle->fd, error)) {
    whole = false;
  }
  if (written > 0 && !whole) {
    error += TakeBack(m_handle->fd, static_cast<std::size_t>(written));
  }
  if (locked) {
    ::flock(m_handle->fd, LOCK_UN);
  }
  return whole;
}
TESSAVO_GCC_FALSE_POSITIVE_END

}  // namespace tessavo
