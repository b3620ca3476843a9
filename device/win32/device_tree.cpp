// SPDX-License-Identifier: MIT
#include "device/win32/device_tree.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
// The property keys are defined here, not only declared (there is no library that holds them).
#include <initguid.h>
// initguid.h must come first.
#include <devpkey.h>

// mingw's HID headers declare C functions without a C++ guard of their own; hidsdi.h brings
// hidusage.h and hidpi.h in the order they need.
extern "C" {
#include <hidsdi.h>
}

#include <array>
#include <cwchar>
#include <utility>

#include "device/win32/wide_text.h"

namespace tessavo {
namespace {

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(const GUID& interfaceClass)
      : m_set(
            SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~DeviceInfoSet() {
    if (Valid()) {
      SetupDiDestroyDeviceInfoList(m_set);
    }
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

  bool Valid() const { return m_set != INVALID_HANDLE_VALUE; }
  HDEVINFO Get() const { return m_set; }

 private:
  HDEVINFO m_set;
};

// The DevicePath of one interface: a size query, then the detail block of that size.
// `device`, when given, receives the device the interface belongs to.
bool InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData, std::string& path,
                   SP_DEVINFO_DATA* device = nullptr) {
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    return false;
  }
  // DWORD elements keep the block aligned for the structure's cbSize.
  std::vector<DWORD> block((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
  // The structure's own size (5 in the 32-bit build, 8 in the 64-bit one), not the block's.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, device)) {
    return false;
  }
  path = detail->DevicePath;
  return true;
}

// A string the HID class driver keeps for the device (product, serial number), asked through a
// handle opened with no access rights. The driver allows at most 126 characters and a terminator.
template <typename Query>
std::string HidString(HANDLE handle, Query query) {
  std::array<wchar_t, 128> text{};
  if (!query(handle, text.data(), static_cast<ULONG>(text.size() * sizeof(wchar_t)))) {
    return {};
  }
  text.back() = L'\0';
  return Utf8(text.data(), std::wcslen(text.data()));
}

std::wstring DeviceId(DEVINST node) {
  std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> id{};
  if (CM_Get_Device_IDW(node, id.data(), static_cast<ULONG>(id.size()), 0) != CR_SUCCESS) {
    return {};
  }
  id.back() = L'\0';
  return id.data();
}

// The USB device a HID interface belongs to: the first ancestor that is a USB device itself, not
// one interface of a composite device (whose ids carry "&MI_").
std::optional<DEVINST> UsbDeviceOf(DEVINST node) {
  for (int level = 0; level < 4; ++level) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
      return std::nullopt;
    }
    node = parent;
    const std::wstring id = DeviceId(node);
    if (id.rfind(L"USB\\", 0) == 0 && id.find(L"&MI_") == std::wstring::npos) {
      return node;
    }
  }
  return std::nullopt;
}

// Where a device is plugged in. The location path (such as
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)") names the controller and every hub port on the
// way, and so stays the same across power cycles and restarts; the location text ("Port_#0003.
// Hub_#0002") is the fallback, as hub numbers follow the order in which hubs were found.
std::string LocationOf(DEVINST node) {
  DEVPROPTYPE type = 0;
  std::vector<wchar_t> paths(512);
  ULONG bytes = static_cast<ULONG>(paths.size() * sizeof(wchar_t));
  if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type,
                               reinterpret_cast<PBYTE>(paths.data()), &bytes, 0) == CR_SUCCESS &&
      type == DEVPROP_TYPE_STRING_LIST) {
    paths.back() = L'\0';
    if (paths.front() != L'\0') {
      return Utf8(paths.data(), std::wcslen(paths.data()));  // the first of the list
    }
  }
  std::array<wchar_t, 256> text{};
  ULONG textBytes = static_cast<ULONG>(text.size() * sizeof(wchar_t));
  ULONG dataType = 0;
  if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_INFORMATION, &dataType, text.data(), &textBytes,
                                        0) == CR_SUCCESS &&
      dataType == REG_SZ) {
    text.back() = L'\0';
    return Utf8(text.data(), std::wcslen(text.data()));
  }
  return {};
}

// The port of the HID interface at `path`; empty when it is not on USB (or the system does not say).
std::string PortOf(const std::string& path) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  const HDEVINFO set = SetupDiCreateDeviceInfoList(&hidGuid, nullptr);
  if (set == INVALID_HANDLE_VALUE) {
    return {};
  }
  std::string port;
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof(interfaceData);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  std::string found;
  if (SetupDiOpenDeviceInterfaceA(set, path.c_str(), 0, &interfaceData) &&
      InterfacePath(set, interfaceData, found, &device)) {
    if (const std::optional<DEVINST> usb = UsbDeviceOf(device.DevInst)) {
      port = LocationOf(*usb);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return port;
}

}  // namespace

std::optional<std::vector<std::string>> PresentHidInterfaces(unsigned long& error) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  const DeviceInfoSet set(hidGuid);
  if (!set.Valid()) {
    error = GetLastError();
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &hidGuid, index, &interfaceData)) {
      break;  // past the last interface
    }
    std::string path;
    if (InterfacePath(set.Get(), interfaceData, path)) {
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

// Through an open without access rights, which any HID interface allows; the port from the system's
// device tree.
HidIdentity IdentifyHidInterface(const std::string& path) {
  HidIdentity identity;
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    identity.productName = HidString(handle, HidD_GetProductString);
    identity.serialNumber = HidString(handle, HidD_GetSerialNumberString);
    CloseHandle(handle);
  }
  identity.port = PortOf(path);
  return identity;
}

}  // namespace tessavo
