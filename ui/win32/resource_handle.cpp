// SPDX-License-Identifier: MIT
#include "ui/win32/resource_handle.h"

namespace tessavo::win32 {
namespace {

HINSTANCE g_resourceHandle = nullptr;

}  // namespace

HINSTANCE GetResourceHandle() {
  return g_resourceHandle != nullptr ? g_resourceHandle : ::GetModuleHandleA(nullptr);
}

void SetResourceHandle(HINSTANCE module) {
  g_resourceHandle = module;
}

std::string LoadResourceString(UINT id) {
  // Strings are stored as UTF-16; asking for a read-only pointer to it avoids guessing a length.
  const wchar_t* text = nullptr;
  const int length = ::LoadStringW(GetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) {
    return {};
  }
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, length, converted.data(), bytes, nullptr, nullptr);
  return converted;
}

}  // namespace tessavo::win32
