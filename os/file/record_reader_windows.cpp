// SPDX-License-Identifier: MIT
#include "os/file/record_reader.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "os/file/file_stamp_windows.h"
#include "os/win32/system_error_text.h"
#include "os/win32/wide_text.h"
#include "transfer/ui_text.h"

namespace tessavo {

// Reads the update record through a Windows file handle. Open accepts disk files and wraps the
// handle in a Handle, whose destructor closes it; Stamp, Seek and Read then share that handle and
// its file position.
struct RecordReader::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
  }
};

RecordReader::RecordReader(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
RecordReader::~RecordReader() = default;

std::unique_ptr<RecordReader> RecordReader::Open(const std::string& path, std::string& error) {
  // Every appender may go on appending while it is read.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Taken at once, before another system call can replace the thread's last error.
    const DWORD code = GetLastError();
    // A missing file or folder leaves the error empty, which RecordHistory takes as a record not
    // written yet.
    error =
        code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::string() : SystemErrorText(code);
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  // From here on the Handle closes the file on each early return.
  handle->file = file;
  // A pipe, the console or a device such as NUL is no file on a disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = UiText("is not a regular file");
    return nullptr;
  }
  return std::unique_ptr<RecordReader>(new RecordReader(std::move(handle)));
}

std::optional<FileStamp> RecordReader::Stamp() {
  return StampOf(m_handle->file);
}

bool RecordReader::Seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  // Moving beyond the end succeeds too, so the caller compares the offset with the stamp's size
  // beforehand, as RecordHistory::Refresh does.
  return SetFilePointerEx(m_handle->file, to, nullptr, FILE_BEGIN) != 0;
}

std::ptrdiff_t RecordReader::Read(std::span<char> destination) {
  // ReadFile takes a 32-bit count, so one call asks for 1 GiB at most; a larger span is filled in
  // part and the caller reads on.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(destination.size(), 1U << 30));
  DWORD got = 0;
  if (!ReadFile(m_handle->file, destination.data(), wanted, &got, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace tessavo
