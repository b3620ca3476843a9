// SPDX-License-Identifier: MIT
// The Windows HID backend: the HID interfaces this system has are looked at and passed over, never
// taken for the console (under wine there may be none at all; tessavo_win32_hid_tests looks at
// interfaces that are there). Writes and reads, and the system holding on to them, are played by
// a named pipe.

#include "device/win32/backend_win32.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_access.h"
#include "device/interface_list.h"
#include "device/report_sink.h"
#include "tests/support/time_bounds.h"
#include "transfer/shared_flags.h"
#include "transfer/wire_format.h"

namespace tessavo::win32::test {
namespace {

using namespace std::chrono_literals;

class DroppingSink final : public ReportSink {
 public:
  bool PostDeviceReport(DeviceReport /*report*/) override { return false; }
};

class Win32BackendTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedFlags(); }

  std::unique_ptr<HidBackend> m_backend = MakeWin32Backend();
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

TEST_F(Win32BackendTest, AFailedOpenLeavesTheSystemsMessageForItsError) {
  EXPECT_EQ(m_backend->Open("\\\\?\\hid#vid_4242&pid_c003#none", OpenMode::Synchronous), INVALID_HID_HANDLE);
  const HidError error = m_backend->LastError();
  EXPECT_TRUE(error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND) << error.code;
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(error.message.find_last_of("\r\n"), std::string::npos) << error.message;
  EXPECT_FALSE(error.permissionDenied);
}

// A console that the system holds on to, played by a named pipe: the backend has the client end, as
// it has a HID interface, and the test the server end. A write larger than the pipe's buffer stays
// pending until the server reads; a read stays pending until the server writes.
class PipeConsole {
 public:
  PipeConsole() {
    const std::string name = "\\\\.\\pipe\\tessavo-backend-test-" + std::to_string(::GetCurrentProcessId()) +
                             "-" + std::to_string(++s_count);
    m_server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 1, 1, 0, nullptr);
    m_client = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  }
  ~PipeConsole() {
    for (const HANDLE handle : {m_client, m_server}) {
      if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
      }
    }
  }
  PipeConsole(const PipeConsole&) = delete;
  PipeConsole& operator=(const PipeConsole&) = delete;

  bool Valid() const { return m_server != INVALID_HANDLE_VALUE && m_client != INVALID_HANDLE_VALUE; }
  HidHandle Client() const { return reinterpret_cast<HidHandle>(m_client); }
  // What the backend's writes have delivered so far.
  DWORD Waiting() const {
    DWORD available = 0;
    ::PeekNamedPipe(m_server, nullptr, 0, nullptr, &available, nullptr);
    return available;
  }
  // Reads `length` bytes, as the console takes a report.
  std::vector<std::uint8_t> Take(std::size_t length) const {
    std::vector<std::uint8_t> bytes(length, 0);
    std::size_t got = 0;
    while (got < length) {
      DWORD read = 0;
      if (!::ReadFile(m_server, bytes.data() + got, static_cast<DWORD>(length - got), &read, nullptr) ||
          read == 0) {
        break;
      }
      got += read;
    }
    bytes.resize(got);
    return bytes;
  }
  // Sends a report to the backend's pending read.
  bool Answer(const std::vector<std::uint8_t>& report) const {
    DWORD written = 0;
    return ::WriteFile(m_server, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) &&
           written == report.size();
  }

 private:
  static inline int s_count = 0;
  HANDLE m_server = INVALID_HANDLE_VALUE;
  HANDLE m_client = INVALID_HANDLE_VALUE;
};

TEST(Win32BackendStallTest, AReadWithNoReportTimesOutAndCancelEndsAPendingOne) {
  PipeConsole console;
  ASSERT_TRUE(console.Valid()) << ::GetLastError();
  const std::unique_ptr<HidBackend> backend = MakeWin32Backend();
  ASSERT_TRUE(backend->CreateReadEvent());
  std::vector<std::uint8_t> buffer(64, 0);
  std::size_t received = 0;
  // The console says nothing: the read ends when it was asked to.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(backend->Read(console.Client(), buffer, 500ms, received), ReadOutcome::TimedOut);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_TRUE(test_support::EndedAsAsked(waited, waited, 500ms));
  EXPECT_EQ(received, 0U);

  // A cancellation made before the read ends it too.
  backend->Cancel(console.Client());
  EXPECT_EQ(backend->Read(console.Client(), buffer, 10min, received), ReadOutcome::Cancelled);

  auto pending = std::async(std::launch::async,
                            [&] { return backend->Read(console.Client(), buffer, 10min, received); });
  EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
  backend->Cancel(console.Client());
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready) << "Cancel did not wake the pending read";
  EXPECT_EQ(pending.get(), ReadOutcome::Cancelled);

  // Nothing of the cancelled reads is left over: the console's next report is the next read's.
  const std::vector<std::uint8_t> report = {0x00, STATUS_ACK, 0x00, 0x00, 0x00};
  auto next =
      std::async(std::launch::async, [&] { return backend->Read(console.Client(), buffer, 60s, received); });
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(console.Answer(report));  // the pipe holds one byte: the answer waits for the read
  ASSERT_EQ(next.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(next.get(), ReadOutcome::Report);
  ASSERT_EQ(received, report.size());
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5), report);
}

TEST(Win32BackendStallTest, AWriteThatDoesNotFinishInTimeFailsAndIsCancelled) {
  PipeConsole console;
  ASSERT_TRUE(console.Valid()) << ::GetLastError();
  const std::unique_ptr<HidBackend> backend = MakeWin32Backend();
  const std::vector<std::uint8_t> held(2244, 0x11);

  // Nobody takes the report: the write gives up after its bound, with a time-out for its error.
  EXPECT_FALSE(backend->Write(console.Client(), held));
  EXPECT_EQ(backend->LastError().code, static_cast<DWORD>(ERROR_TIMEOUT)) << backend->LastError().message;
  EXPECT_EQ(console.Waiting(), 0U) << "part of the given-up report arrived";

  // The console takes reports again: the next write goes through, and what arrives is that report,
  // not the one given up.
  const std::vector<std::uint8_t> next(2244, 0x22);
  auto taken = std::async(std::launch::async, [&] { return console.Take(next.size()); });
  EXPECT_TRUE(backend->Write(console.Client(), next)) << backend->LastError().message;
  ASSERT_EQ(taken.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(taken.get(), next);
}

// The console's report comes in just as the read is cancelled, by its time-out or by Cancel from
// the thread that closes the handles: the driver completes the read instead of cancelling it, and
// the report is the read's outcome, not a time-out or a cancellation.
enum class EndOfRead { TimeOut, Cancel };

class Win32BackendCancelRaceTest : public ::testing::TestWithParam<EndOfRead> {};

TEST_P(Win32BackendCancelRaceTest, AReportThatCompletesWhileItsReadIsCancelledIsDelivered) {
  const bool byCancel = GetParam() == EndOfRead::Cancel;
  const std::vector<std::uint8_t> report = {0x00, STATUS_ACK, 0x01, 0x02, 0x03};
  // A Cancel that comes before the read is pending ends it at once, with nothing to race: such an
  // attempt is made again, until the Cancel meets a pending read.
  for (int attempt = 1;; ++attempt) {
    PipeConsole console;
    ASSERT_TRUE(console.Valid()) << ::GetLastError();
    std::atomic<int> cancels{0};
    std::atomic<bool> answered{false};
    const std::unique_ptr<HidBackend> backend =
        MakeWin32Backend([&](HidHandle handle, OVERLAPPED* operation) {
          if (++cancels == 1) {
            answered = console.Answer(report);
            // The read has finished before the cancellation reaches it.
            EXPECT_EQ(::WaitForSingleObject(operation->hEvent, 60000), WAIT_OBJECT_0);
          }
          return ::CancelIoEx(reinterpret_cast<HANDLE>(handle), operation) != FALSE;
        });
    ASSERT_TRUE(backend->CreateReadEvent());

    std::vector<std::uint8_t> buffer(64, 0xEE);
    std::size_t received = 0;
    auto read = std::async(std::launch::async, [&] {
      return backend->Read(console.Client(), buffer, byCancel ? 60000ms : 200ms, received);
    });
    if (byCancel) {
      std::this_thread::sleep_for(100ms);
      backend->Cancel(console.Client());
    }
    ASSERT_EQ(read.wait_for(60s), std::future_status::ready);
    const ReadOutcome outcome = read.get();
    if (byCancel && cancels == 0 && outcome == ReadOutcome::Cancelled && attempt < 5) {
      continue;
    }
    EXPECT_EQ(outcome, ReadOutcome::Report);
    EXPECT_TRUE(answered);
    ASSERT_EQ(received, report.size());
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5), report);

    // The next read, with no report to come, times out as any other.
    EXPECT_EQ(backend->Read(console.Client(), buffer, 200ms, received), ReadOutcome::TimedOut);
    EXPECT_EQ(received, 0U);
    EXPECT_EQ(cancels, 2);
    return;
  }
}

std::string EndOfReadName(const ::testing::TestParamInfo<EndOfRead>& end) {
  return end.param == EndOfRead::TimeOut ? "ByItsTimeOut" : "ByCancel";
}

INSTANTIATE_TEST_SUITE_P(Win32BackendStallTest, Win32BackendCancelRaceTest,
                         ::testing::Values(EndOfRead::TimeOut, EndOfRead::Cancel), EndOfReadName);

}  // namespace
}  // namespace tessavo::win32::test
