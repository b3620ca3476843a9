// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "os/file/append_file.h"
#include "os/file/record_reader.h"
#include "os/win32/system_error_text.h"
#include "os/win32/wide_text.h"
#include "transfer/ui_text.h"

namespace tessavo {
namespace {

// Cuts the part of a line that was written (`written` bytes, the last in the file) off again, so that
// the record holds whole lines only; what to add to the error to say how that went.
std::string TakeBack(HANDLE file, const std::wstring& path, DWORD written) {
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < written) {
    return "";
  }
  const HANDLE cutter = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (cutter == INVALID_HANDLE_VALUE) {
    return " (the part that was written could not be taken out again: " + SystemErrorText(GetLastError()) +
           ")";
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size.QuadPart - written;
  const bool cut = SetFileInformationByHandle(cutter, FileEndOfFileInfo, &end, sizeof end) != 0;
  const DWORD code = GetLastError();
  CloseHandle(cutter);
  return cut ? " (the part that was written was taken out again)"
             : " (the part that was written could not be taken out again: " + SystemErrorText(code) + ")";
}

}  // namespace

struct AppendFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring path;  // to cut a part of a line off again, which the append-only handle cannot
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
  }
};

AppendFile::AppendFile(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
AppendFile::~AppendFile() = default;

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string& error) {
  // Append access only: every write goes to the end of the file in one step, whoever else appends.
  // The attributes tell where a part of a line that was written ends.
  const std::wstring wide = WideFromUtf8(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemErrorText(GetLastError());
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  handle->path = wide;
  return std::unique_ptr<AppendFile>(new AppendFile(std::move(handle)));
}

bool AppendFile::Append(std::string_view line, std::string& error) {
  DWORD written = 0;
  if (!WriteFile(m_handle->file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    error = SystemErrorText(GetLastError());
  } else if (written != line.size()) {
    // A full disk took part of the line; the rest is never written apart from it.
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes were written";
  } else if (!FlushFileBuffers(m_handle->file)) {
    const DWORD code = GetLastError();
    if (GetFileType(m_handle->file) != FILE_TYPE_DISK) {
      return true;  // a pipe or the console has nothing to put on a disk: the line went where it was sent
    }
    error = SystemErrorText(code);
  } else {
    return true;
  }
  if (written > 0) {
    error += TakeBack(m_handle->file, m_handle->path, written);
  }
  return false;
}

}  // namespace tessavo

namespace tessavo {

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
    const DWORD code = GetLastError();
    error =
        code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::string() : SystemErrorText(code);
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  // A pipe, the console or a device such as NUL is no file on a disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = UiText("is not a regular file");
    return nullptr;
  }
  return std::unique_ptr<RecordReader>(new RecordReader(std::move(handle)));
}

std::optional<FileStamp> RecordReader::Stamp() {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(m_handle->file, &info)) {
    return std::nullopt;
  }
  FileStamp stamp;
  stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return stamp;
}

bool RecordReader::Seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(m_handle->file, to, nullptr, FILE_BEGIN) != 0;
}

std::ptrdiff_t RecordReader::Read(std::span<char> destination) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(destination.size(), 1U << 30));
  DWORD got = 0;
  if (!ReadFile(m_handle->file, destination.data(), wanted, &got, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace tessavo
