// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "os/file/append_file.h"
#include "os/win32/system_error_text.h"
#include "os/win32/wide_text.h"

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
