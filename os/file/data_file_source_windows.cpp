// SPDX-License-Identifier: MIT
#include "os/file/open_data_file.h"
#include "transfer/ui_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "os/file/file_stamp_windows.h"
#include "os/win32/system_error_text.h"

namespace tessavo {
namespace {

// Opens a disk file by its path on Windows and hands it out as a DataFileSource.
// OpenDataFileSource turns down what cannot be read as a regular file, then gives the open handle
// and the path to a WindowsDataFileSource. Read and Rewind share that handle's file position,
// while Stamp asks the same handle which file it is. StampAtPath opens the path anew, so comparing
// the two stamps shows whether the name has come to mean another file.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WindowsDataFileSource final : public DataFileSource {
 public:
  WindowsDataFileSource(HANDLE handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
  // The object owns the handle from construction on; copying is deleted because two owners would
  // close it twice.
  ~WindowsDataFileSource() override { (void)::CloseHandle(m_handle); }
  WindowsDataFileSource(const WindowsDataFileSource&) = delete;
  WindowsDataFileSource& operator=(const WindowsDataFileSource&) = delete;

  std::ptrdiff_t Read(std::span<std::uint8_t> destination) override {
    // ReadFile counts in a 32-bit DWORD, so a request is capped at 1 GiB. Uncapped, a span of
    // exactly 4 GiB would be cast to 0 and the empty read would look like the end of the file.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(destination.size(), 1U << 30));
    DWORD got = 0;
    if (::ReadFile(m_handle, destination.data(), wanted, &got, nullptr) == 0) {
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  bool Rewind() override {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN) != 0;
  }

  std::optional<FileStamp> Stamp() override { return StampOf(m_handle); }

  std::optional<FileStamp> StampAtPath() override {
    // No access asked for: only what the path names now is wanted, not its content.
    const HANDLE handle = ::CreateFileA(m_path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    const std::optional<FileStamp> stamp = StampOf(handle);
    (void)::CloseHandle(handle);
    return stamp;
  }

 private:
  HANDLE m_handle;
  std::string m_path;
};

}  // namespace

std::unique_ptr<DataFileSource> OpenDataFileSource(const std::string& path, std::string& error) {
  // Asked before opening, so that a directory gets its own reason: CreateFileA without
  // FILE_FLAG_BACKUP_SEMANTICS would fail on it with a plain system error.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = SystemErrorText(::GetLastError());
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = UiText("is a directory");
    return nullptr;
  }
  // Others may go on reading and writing it, as before; a change is seen by its stamp.
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemErrorText(::GetLastError());
    return nullptr;
  }
  // A pipe, the console or a device such as NUL is no file on a disk.
  if (::GetFileType(handle) != FILE_TYPE_DISK || !StampOf(handle)) {
    error = UiText("is not a regular file");
    (void)::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsDataFileSource>(handle, path);
}

}  // namespace tessavo
