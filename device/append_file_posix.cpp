#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/append_file.h"

namespace tessavo {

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
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): only read at once, on this thread
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->fd = fd;
  return std::unique_ptr<AppendFile>(new AppendFile(std::move(handle)));
}

bool AppendFile::Append(std::string_view line, std::string& error) {
  ssize_t written = -1;
  do {
    written = ::write(m_handle->fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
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
