// SPDX-License-Identifier: MIT
#include "os/file/open_data_file.h"
#include "transfer/ui_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "os/file/file_stamp_posix.h"
#include "os/posix/system_error_text.h"

namespace tessavo {
namespace {

// Why a file of this kind cannot be sent, or nothing for a regular file.
const char* RefusalFor(const struct stat& status) {
  if (S_ISREG(status.st_mode)) {
    return nullptr;
  }
  return S_ISDIR(status.st_mode) ? UiText("is a directory").data() : UiText("is not a regular file").data();
}

class PosixDataFileSource final : public DataFileSource {
 public:
  PosixDataFileSource(int descriptor, std::string path) : m_descriptor(descriptor), m_path(std::move(path)) {}
  ~PosixDataFileSource() override { (void)::close(m_descriptor); }
  PosixDataFileSource(const PosixDataFileSource&) = delete;
  PosixDataFileSource& operator=(const PosixDataFileSource&) = delete;

  std::ptrdiff_t Read(std::span<std::uint8_t> destination) override {
    for (;;) {
      const ssize_t got = ::read(m_descriptor, destination.data(), destination.size());
      if (got >= 0 || errno != EINTR) {
        return got;
      }
    }
  }

  bool Rewind() override { return ::lseek(m_descriptor, 0, SEEK_SET) == 0; }

  std::optional<FileStamp> Stamp() override {
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0) {
      return std::nullopt;
    }
    return StampOf(status);
  }

  std::optional<FileStamp> StampAtPath() override {
    struct stat status {};
    if (::stat(m_path.c_str(), &status) != 0) {
      return std::nullopt;
    }
    return StampOf(status);
  }

 private:
  int m_descriptor;
  std::string m_path;
};

}  // namespace

std::unique_ptr<DataFileSource> OpenDataFileSource(const std::string& path, std::string& error) {
  // Looked at before it is opened: opening a device can already do something (a terminal, a tape).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error = SystemErrorText(errno);
    return nullptr;
  }
  if (const char* refusal = RefusalFor(status)) {
    error = refusal;
    return nullptr;
  }
  // Without waiting: what the path names may have become a named pipe since, and opening a pipe for
  // reading waits for a writer. What was opened is then looked at once more.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error = SystemErrorText(errno);
    return nullptr;
  }
  std::string refusal;
  if (::fstat(descriptor, &status) != 0) {
    refusal = SystemErrorText(errno);
  } else if (const char* kind = RefusalFor(status)) {
    refusal = kind;
  } else if (const int flags = ::fcntl(descriptor, F_GETFL);
             flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    refusal = SystemErrorText(errno);
  }
  if (!refusal.empty()) {
    error = std::move(refusal);
    (void)::close(descriptor);
    return nullptr;
  }
  return std::make_unique<PosixDataFileSource>(descriptor, path);
}

}  // namespace tessavo
