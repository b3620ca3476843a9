// SPDX-License-Identifier: MIT
// The Windows HID backend on the HID interfaces this system has. Under wine those are wine's own
// keyboard and mouse: they must be looked at and passed over, never taken for the console.

#include "device/win32/backend_win32.h"

#include <windows.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_access.h"
#include "device/interface_list.h"
#include "device/report_sink.h"
#include "transfer/shared_flags.h"

namespace tessavo::win32::test {
namespace {

using namespace std::chrono_literals;

class DroppingSink final : public ReportSink {
 public:
  bool PostDeviceReport(DeviceReport /*report*/) override { return false; }
};

class Win32BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedFlags();
    m_paths = m_backend->EnumerateInterfaces();
  }

  // An interface that this process may open for reading, for the tests of reads; nothing if none.
  HidHandle OpenAnyOverlapped() {
    for (const std::string& path : m_paths) {
      const HidHandle handle = m_backend->Open(path, OpenMode::Overlapped);
      if (handle != INVALID_HID_HANDLE) {
        return handle;
      }
    }
    return INVALID_HID_HANDLE;
  }

  std::unique_ptr<HidBackend> m_backend = MakeWin32Backend();
  std::vector<std::string> m_paths;
};

TEST_F(Win32BackendTest, InterfacesThatAreNotTheConsoleArePassedOverWithoutALogLine) {
  for (const InterfaceInfo& info : ListInterfaces(*m_backend)) {
    SCOPED_TRACE(info.path);
    EXPECT_FALSE(info.isConsole);
  }
  DroppingSink sink;
  DeviceAccess device(*m_backend, sink);
  EXPECT_FALSE(device.FindDevice(0x4242, 0xC003));
  EXPECT_FALSE(device.IsDevicePresent(0x4242, 0xC003));
  EXPECT_TRUE(device.Log().Lines().empty());
}

TEST_F(Win32BackendTest, EnumeratedInterfacesAreHidDevicePathsWithReadableIds) {
  if (m_paths.empty()) {
    GTEST_SKIP() << "no HID interfaces on this system";
  }
  for (const std::string& path : m_paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path.rfind("\\\\?\\", 0), 0u);
    const HidHandle handle = m_backend->Open(path, OpenMode::Synchronous);
    if (handle == INVALID_HID_HANDLE) {
      continue;  // a keyboard or mouse that refuses a read-write open, as Windows' own do
    }
    HidAttributes attributes;
    EXPECT_TRUE(m_backend->GetAttributes(handle, attributes)) << m_backend->LastError().message;
    HidCaps caps;
    EXPECT_TRUE(m_backend->GetCaps(handle, caps)) << m_backend->LastError().message;
    EXPECT_TRUE(m_backend->Close(handle));
  }
}

// Windows refuses read-write opens of keyboards and mice; their ids are still read, without access.
TEST_F(Win32BackendTest, IdsAreReadWithoutOpeningForReadAndWrite) {
  if (m_paths.empty()) {
    GTEST_SKIP() << "no HID interfaces on this system";
  }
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

TEST_F(Win32BackendTest, AFailedOpenLeavesTheSystemsMessageForItsError) {
  EXPECT_EQ(m_backend->Open("\\\\?\\hid#vid_4242&pid_c003#none", OpenMode::Synchronous), INVALID_HID_HANDLE);
  const HidError error = m_backend->LastError();
  EXPECT_TRUE(error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND) << error.code;
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(error.message.find_last_of("\r\n"), std::string::npos) << error.message;
  EXPECT_FALSE(error.permissionDenied);
}

TEST_F(Win32BackendTest, AReadWithNoReportTimesOutAndCancelEndsAPendingOne) {
  ASSERT_TRUE(m_backend->CreateReadEvent());
  const HidHandle handle = OpenAnyOverlapped();
  if (handle == INVALID_HID_HANDLE) {
    GTEST_SKIP() << "no HID interface here may be opened for reading";
  }
  std::vector<std::uint8_t> buffer(256, 0);
  std::size_t received = 0;
  // Nobody types on this keyboard or moves this mouse.
  EXPECT_EQ(m_backend->Read(handle, buffer, 200ms, received), ReadOutcome::TimedOut);

  // A cancellation made before the read ends it too.
  m_backend->Cancel(handle);
  EXPECT_EQ(m_backend->Read(handle, buffer, 10min, received), ReadOutcome::Cancelled);

  auto pending =
      std::async(std::launch::async, [&] { return m_backend->Read(handle, buffer, 10min, received); });
  EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
  m_backend->Cancel(handle);
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready) << "Cancel did not wake the pending read";
  EXPECT_EQ(pending.get(), ReadOutcome::Cancelled);
  EXPECT_TRUE(m_backend->Close(handle));
}

}  // namespace
}  // namespace tessavo::win32::test
