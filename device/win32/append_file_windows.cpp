// SPDX-License-Identifier: MIT
#include <windows.h>

#include <string>

#include "device/append_file.h"

namespace tessavo {
namespace {

// Appends lines to a file through the Windows API. Open turns the UTF-8 path into wide text and
// hands the file handle to a Handle, which closes it when the AppendFile goes. Append reports
// success only once the whole line is written and flushed; failures come back as text in the
// caller's error string.
std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  }
  return wide;
}

std::string SystemMessage(DWORD code) {
  char* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own block in buffer, hence the cast;
  // the text is copied out before LocalFree releases it.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string message =
      length > 0 && buffer != nullptr ? std::string(buffer, length) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

struct AppendFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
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
  const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // OPEN_ALWAYS sets ERROR_ALREADY_EXISTS even when it succeeds on an existing file, so the handle
  // decides, not the error code.
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  return std::unique_ptr<AppendFile>(new AppendFile(std::move(handle)));
}

bool AppendFile::Append(std::string_view line, std::string& error) {
  DWORD written = 0;
  if (!WriteFile(m_handle->file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    error = SystemMessage(GetLastError());
    return false;
  }
  if (written != line.size()) {
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes were written";
    return false;
  }
  // A failure here comes after the bytes were handed over, so the line may be in the file although
  // Append returns false; calling again could add it twice.
  if (!FlushFileBuffers(m_handle->file)) {
    error = SystemMessage(GetLastError());
    return false;
  }
  return true;
}

}  // namespace tessavo
