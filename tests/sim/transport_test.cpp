// SPDX-License-Identifier: MIT
// What every transport of the simulated console does the same, seen from the host through the HID
// backend the updater uses: the in-process console, and (where Unix sockets exist) the console on a
// virtual bus. One suite, run once per transport.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/in_process_backend.h"
#include "tests/sim/reports.h"
#ifndef _WIN32
#include "device/bus/bus_backend.h"
#include "sim/bus_device.h"
#include "tests/sim/bus_host.h"
#endif

namespace tessavo::sim::test {
namespace {

constexpr std::chrono::milliseconds TRANSPORT_GENEROUS{10000};

class InProcessTransport {
 public:
  void Start(const SimOptions& options) {
    m_console = std::make_unique<InProcessConsole>(options);
    m_backend = m_console->MakeBackend();
  }
  HidBackend& Backend() { return *m_backend; }
  std::string Path() const { return m_console->Path(); }
  bool WaitForConsole(unsigned number) const { return m_console->WaitForConsole(number, TRANSPORT_GENEROUS); }
  bool WaitUntilDone() const { return m_console->WaitUntilDone(TRANSPORT_GENEROUS); }
  SimRecord Record() const { return m_console->Record(); }

 private:
  std::unique_ptr<InProcessConsole> m_console;
  std::unique_ptr<HidBackend> m_backend;
};

#ifndef _WIN32
class BusTransport {
 public:
  void Start(const SimOptions& options) {
    m_device = std::make_unique<BusDevice>(m_bus.Path(), options);
    m_device->Start();
    m_backend = MakeVirtualBusBackend(m_bus.Path());
  }
  HidBackend& Backend() { return *m_backend; }
  std::string Path() const { return m_device->SocketPath().string(); }
  bool WaitForConsole(unsigned number) const { return m_device->WaitForConsole(number, TRANSPORT_GENEROUS); }
  bool WaitUntilDone() const { return m_device->WaitUntilDone(TRANSPORT_GENEROUS); }
  SimRecord Record() const { return m_device->Record(); }

 private:
  TempBus m_bus;
  std::unique_ptr<BusDevice> m_device;
  std::unique_ptr<HidBackend> m_backend;  // closed before the device goes
};
#endif

template <typename Transport>
class TransportTest : public ::testing::Test {
 protected:
  void Start(const SimOptions& options) {
    m_transport.Start(options);
    ASSERT_TRUE(m_transport.WaitForConsole(1));
  }

  HidHandle Open() {
    const HidHandle handle = m_transport.Backend().Open(m_transport.Path(), OpenMode::Overlapped);
    EXPECT_NE(handle, INVALID_HID_HANDLE) << m_transport.Backend().LastError().message;
    return handle;
  }

  // The next input report, nothing when none came in time.
  std::optional<std::vector<std::uint8_t>> Read(HidHandle handle,
                                                std::chrono::milliseconds timeout = TRANSPORT_GENEROUS) {
    std::vector<std::uint8_t> buffer(11, 0);
    std::size_t received = 0;
    if (m_transport.Backend().Read(handle, buffer, timeout, received) != ReadOutcome::Report) {
      return std::nullopt;
    }
    EXPECT_EQ(received, 11u);
    return buffer;
  }
  std::uint8_t ReadStatus(HidHandle handle, std::chrono::milliseconds timeout = TRANSPORT_GENEROUS) {
    const auto report = Read(handle, timeout);
    return report ? (*report)[STATUS_OFFSET] : STATUS_NONE;
  }
  bool Write(HidHandle handle, const std::vector<std::uint8_t>& report) {
    return m_transport.Backend().Write(handle, report);
  }

  Transport m_transport;
};

#ifndef _WIN32
using Transports = ::testing::Types<InProcessTransport, BusTransport>;
#else
using Transports = ::testing::Types<InProcessTransport>;
#endif
TYPED_TEST_SUITE(TransportTest, Transports);

// After going away the console appears again and starts its dialogue afresh; every console's lines
// are kept.
TYPED_TEST(TransportTest, AppearsAgainWithAFreshConversation) {
  SimOptions options;
  options.consoles = 2;
  this->Start(options);
  const auto reports = SmallFileReports(3);
  for (unsigned console = 1; console <= 2; ++console) {
    ASSERT_TRUE(this->m_transport.WaitForConsole(console));
    const HidHandle handle = this->Open();
    ASSERT_TRUE(this->Write(handle, WakeUpReport()));
    EXPECT_EQ(this->ReadStatus(handle), STATUS_TEXT_FIRST) << "console " << console;
    EXPECT_EQ(this->ReadStatus(handle), STATUS_TEXT_MORE) << "console " << console;
    EXPECT_EQ(this->ReadStatus(handle), STATUS_TEXT_END) << "console " << console;
    ASSERT_TRUE(this->Write(handle, WakeUpReport()));
    ASSERT_EQ(this->ReadStatus(handle), STATUS_ACK);
    for (const auto& lines : reports) {
      ASSERT_TRUE(this->Write(handle, DataReport(lines)));
      ASSERT_EQ(this->ReadStatus(handle), STATUS_ACK);
    }
    this->m_transport.Backend().Close(handle);
  }
  ASSERT_TRUE(this->m_transport.WaitUntilDone());
  const SimRecord record = this->m_transport.Record();
  EXPECT_EQ(record.consolesServed, 2u);
  EXPECT_EQ(record.consolesFinished, 2u);
  const std::vector<std::string> once = Flatten(reports);
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_THAT(record.acceptedLines, ::testing::ElementsAreArray(twice));
}

// A console unplugged on receiving data report N: the host's reads and writes on it fail from then
// on, as on a device pulled from the port.
TYPED_TEST(TransportTest, UnpluggedAtReportNReadsAndWritesFail) {
  SimOptions options;
  options.unplugAt = 2;
  this->Start(options);
  const HidHandle handle = this->Open();
  ASSERT_TRUE(this->Write(handle, WakeUpReport()));
  for (int fragment = 0; fragment < 3; ++fragment) {
    ASSERT_NE(this->ReadStatus(handle), STATUS_NONE);
  }
  ASSERT_TRUE(this->Write(handle, WakeUpReport()));
  ASSERT_EQ(this->ReadStatus(handle), STATUS_ACK);
  ASSERT_TRUE(this->Write(handle, DataReport({"ZTESSAVO SOFTWARE V2"})));
  ASSERT_EQ(this->ReadStatus(handle), STATUS_ACK);
  (void)this->Write(handle, DataReport({"S9030000FC"}));  // taken or refused: the console leaves on it
  std::vector<std::uint8_t> buffer(11, 0);
  std::size_t received = 0;
  EXPECT_EQ(this->m_transport.Backend().Read(handle, buffer, TRANSPORT_GENEROUS, received),
            ReadOutcome::Gone);
  EXPECT_FALSE(this->Write(handle, DataReport({"S9030000FC"})));
}

}  // namespace
}  // namespace tessavo::sim::test
