// SPDX-License-Identifier: MIT
// A write that the system holds (a console that stops taking output reports, until the backend's
// bound gives it up) must not hold the device layer's lock: the reader goes on reading and posting
// meanwhile, and the UI thread's write comes back only when the backend's does.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "tests/device/recording_sink.h"
#include "tests/support/wait_bound.h"
#include "transfer/shared_flags.h"
#include "transfer/wire_format.h"

namespace tessavo::testing {
namespace {

using namespace std::chrono_literals;

using test_support::GENEROUS;
constexpr HidCaps CONSOLE_CAPS{11, 2244};

// One console whose writes can be held until the test lets them go, and whose reads answer with an
// ACK when the test queues one.
class StallingBackend final : public HidBackend {
 public:
  std::vector<std::string> EnumerateInterfaces() override { return {"console"}; }
  std::optional<HidAttributes> PeekAttributes(const std::string&) override {
    return HidAttributes{DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID};
  }
  HidHandle Open(const std::string&, OpenMode) override {
    std::lock_guard lock(m_mutex);
    return ++m_lastHandle;
  }
  bool GetAttributes(HidHandle, HidAttributes& attributes) override {
    attributes = {DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID};
    return true;
  }
  bool GetCaps(HidHandle, HidCaps& caps) override {
    caps = CONSOLE_CAPS;
    return true;
  }

  bool Write(HidHandle, std::span<const std::uint8_t>) override {
    std::unique_lock lock(m_mutex);
    if (!m_holdWrites) {
      return true;
    }
    m_writeHeld = true;
    m_changed.notify_all();
    // Bounded, as the real backend's wait is: a test that fails does not hang.
    const bool released = m_changed.wait_for(lock, GENEROUS, [this] { return !m_holdWrites; });
    m_writeHeld = false;
    return released;
  }

  ReadOutcome Read(HidHandle, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                   std::size_t& received) override {
    std::unique_lock lock(m_mutex);
    received = 0;
    m_changed.wait_for(lock, timeout, [this] { return m_acksQueued > 0 || m_cancelled; });
    if (m_cancelled) {
      m_cancelled = false;
      return ReadOutcome::Cancelled;
    }
    if (m_acksQueued == 0) {
      return ReadOutcome::TimedOut;
    }
    --m_acksQueued;
    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[STATUS_OFFSET] = STATUS_ACK;
    received = buffer.size();
    return ReadOutcome::Report;
  }
  void Cancel(HidHandle) override {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
  }
  bool Close(HidHandle) override { return true; }
  HidError LastError() override { return HidError{0, "Success", false}; }
  ClaimOutcome Claim(HidHandle) override { return ClaimOutcome::Claimed; }
  bool ClaimedElsewhere(const std::string&) override { return false; }

  void HoldWrites(bool hold) {
    std::lock_guard lock(m_mutex);
    m_holdWrites = hold;
    m_changed.notify_all();
  }
  bool WaitUntilAWriteIsHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, GENEROUS, [this] { return m_writeHeld; });
  }
  bool WriteHeld() {
    std::lock_guard lock(m_mutex);
    return m_writeHeld;
  }
  void QueueAck() {
    std::lock_guard lock(m_mutex);
    ++m_acksQueued;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  HidHandle m_lastHandle = 0;
  bool m_holdWrites = false;
  bool m_writeHeld = false;
  bool m_cancelled = false;
  int m_acksQueued = 0;
};

class StalledWriteTest : public ::testing::Test {
 protected:
  StalledWriteTest() { ResetSharedFlags(); }
  ~StalledWriteTest() override {
    m_backend.HoldWrites(false);
    m_access.Shutdown();
    ResetSharedFlags();
  }

  StallingBackend m_backend;
  RecordingSink m_sink;
  DeviceAccess m_access{m_backend, m_sink};
};

TEST_F(StalledWriteTest, TheReaderPostsWhileAWriteIsHeld) {
  m_sink.SetProbe([this] { return m_backend.WriteHeld() ? 1U : 0U; });
  ASSERT_TRUE(m_access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  g_connState = ConnState::Connected;
  m_access.StartReader();

  OutputReport report;
  report.EnsureLength(m_access.OutputReportByteLength());
  report.SetWakeUp();
  m_backend.HoldWrites(true);
  auto write = std::async(std::launch::async, [this, &report] { return m_access.WriteReport(report); });
  ASSERT_TRUE(m_backend.WaitUntilAWriteIsHeld());

  // The console's answer to an earlier report comes in while this write is held.
  m_backend.QueueAck();
  g_readerArmed = true;
  ASSERT_TRUE(m_sink.WaitForPosts(1, GENEROUS)) << "the reader could not read while a write was held";
  const std::vector<Post> posts = m_sink.Posts();
  EXPECT_EQ(posts[0].report.status, STATUS_ACK);
  EXPECT_EQ(posts[0].probeAtPost, 1U) << "posted only after the write was let go";
  EXPECT_EQ(write.wait_for(0s), std::future_status::timeout) << "the write came back while still held";

  m_backend.HoldWrites(false);
  ASSERT_EQ(write.wait_for(GENEROUS), std::future_status::ready);
  EXPECT_TRUE(write.get());
}

}  // namespace
}  // namespace tessavo::testing
