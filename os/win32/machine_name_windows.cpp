// SPDX-License-Identifier: MIT
#include "os/machine_name.h"

#include <windows.h>

#include <vector>

namespace tessavo {

std::string MachineName() {
  // The DNS host name, as the Unix updaters name their computer; the NetBIOS name is cut to 15
  // characters and upper case.
  DWORD length = 0;
  (void)::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
  if (length == 0) {
    return {};
  }
  std::vector<wchar_t> name(length);
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length)) {
    return {};
  }
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(length), utf8.data(), bytes, nullptr,
                          nullptr);
  }
  return utf8;
}

}  // namespace tessavo
