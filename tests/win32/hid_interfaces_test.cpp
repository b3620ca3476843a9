// SPDX-License-Identifier: MIT
// The Windows HID backend on the HID interfaces this system has: each is a device path whose ids
// can be read, with or without opening it for reading and writing. These need interfaces to look
// at, so they are not part of the suite under wine, which has none; they run where there are some:
// in the wine guest of tests/kernel/wine_run, where the console is one, and on Windows.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/win32/backend_win32.h"

namespace tessavo::win32::test {
namespace {

// A device plugged in just before reaches wine's HID bus a few seconds later, through udev.
constexpr std::chrono::seconds APPEAR_WITHIN{90};

class HidInterfacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto deadline = std::chrono::steady_clock::now() + APPEAR_WITHIN;
    for (;;) {
      m_paths = m_backend->EnumerateInterfaces();
      if (!m_paths.empty() || std::chrono::steady_clock::now() > deadline) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_FALSE(m_paths.empty()) << "no HID interface on this system within " << APPEAR_WITHIN.count()
                                  << " s: these tests need one";
  }

  std::unique_ptr<HidBackend> m_backend = MakeWin32Backend();
  std::vector<std::string> m_paths;
};

TEST_F(HidInterfacesTest, EnumeratedInterfacesAreHidDevicePathsWithReadableIds) {
  unsigned opened = 0;
  for (const std::string& path : m_paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path.rfind("\\\\?\\", 0), 0u);
    const HidHandle handle = m_backend->Open(path, OpenMode::Synchronous);
    if (handle == INVALID_HID_HANDLE) {
      continue;  // a keyboard or mouse that refuses a read-write open, as Windows' own do
    }
    ++opened;
    HidAttributes attributes;
    EXPECT_TRUE(m_backend->GetAttributes(handle, attributes)) << m_backend->LastError().message;
    HidCaps caps;
    EXPECT_TRUE(m_backend->GetCaps(handle, caps)) << m_backend->LastError().message;
    EXPECT_TRUE(m_backend->Close(handle));
  }
  std::printf("%zu HID interfaces, %u of them opened for reading and writing\n", m_paths.size(), opened);
}

// Windows refuses read-write opens of keyboards and mice; their ids are still read, without access.
TEST_F(HidInterfacesTest, IdsAreReadWithoutOpeningForReadAndWrite) {
  for (const std::string& path : m_paths) {
    SCOPED_TRACE(path);
    const std::optional<HidAttributes> peeked = m_backend->PeekAttributes(path);
    ASSERT_TRUE(peeked.has_value()) << m_backend->LastError().message;
    const HidHandle handle = m_backend->Open(path, OpenMode::Synchronous);
    if (handle == INVALID_HID_HANDLE) {
      continue;
    }
    HidAttributes opened;
    EXPECT_TRUE(m_backend->GetAttributes(handle, opened));
    EXPECT_EQ(peeked->vendorId, opened.vendorId);
    EXPECT_EQ(peeked->productId, opened.productId);
    m_backend->Close(handle);
  }
}

}  // namespace
}  // namespace tessavo::win32::test
