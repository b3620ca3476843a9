// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "device/append_file.h"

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
    error = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): only read at once, on this thread
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->fd = fd;
  return std::unique_ptr<AppendFile>(new AppendFile(std::move(handle)));
}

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
  if (locked) {
    ::flock(m_handle->fd, LOCK_UN);
  }
  line = text;
  if (written < 0) {
    error = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
    return false;
  }
  // Never a second write for the rest: another process may have appended in between, and the rest
  // would then stand alone as a broken line.
  if (static_cast<std::size_t>(written) != line.size()) {
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes were written";
    return false;
  }
  if (::fdatasync(m_handle->fd) != 0) {
    error = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
    return false;
  }
  return true;
}

}  // namespace tessavo
