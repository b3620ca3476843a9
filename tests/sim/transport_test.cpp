// SPDX-License-Identifier: MIT
// What every transport of the simulated console does the same, seen from the host through the HID
// backend the updater uses: the in-process console, and (where Unix sockets exist) the console on a
// virtual bus. One suite, run once per transport.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/in_process_backend.h"
#include "tests/sim/reports.h"
#include "tests/support/wait_bound.h"
#ifndef _WIN32
#include "device/bus/bus_backend.h"
#include "sim/bus_device.h"
#include "tests/sim/bus_host.h"
#endif

namespace tessavo::sim::test {
namespace {

using test_support::GENEROUS;
using test_support::QUIET;

class InProcessTransport {
 public:
  void Start(const SimOptions& options) {
    m_console = std::make_unique<InProcessConsole>(options);
    m_backend = m_console->MakeBackend();
  }
  HidBackend& Backend() { return *m_backend; }
  std::string Path() const { return m_console->Path(); }
  bool WaitForConsole(unsigned number) const { return m_console->WaitForConsole(number, GENEROUS); }
  bool WaitUntilDone(std::chrono::milliseconds timeout = GENEROUS) const {
    return m_console->WaitUntilDone(timeout);
  }
  SimRecord Record() const { return m_console->Record(); }
  void Unplug() { m_console->Unplug(); }
  // The console stops with the last handle on it.
  void Stop() {
    m_backend.reset();
    m_console.reset();
  }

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
  bool WaitForConsole(unsigned number) const { return m_device->WaitForConsole(number, GENEROUS); }
  bool WaitUntilDone(std::chrono::milliseconds timeout = GENEROUS) const {
    return m_device->WaitUntilDone(timeout);
  }
  SimRecord Record() const { return m_device->Record(); }
  void Unplug() { m_device->Unplug(); }
  void Stop() {
    m_backend.reset();
    m_device->Stop();
  }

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
                                                std::chrono::milliseconds timeout = GENEROUS) {
    std::vector<std::uint8_t> buffer(11, 0);
    std::size_t received = 0;
    if (m_transport.Backend().Read(handle, buffer, timeout, received) != ReadOutcome::Report) {
      return std::nullopt;
    }
    EXPECT_EQ(received, 11u);
    return buffer;
  }
  // Reads what came before the console left (at most `left` reports), then what ended the reading.
  ReadOutcome ReadUntilNoReport(HidHandle handle, int left) {
    std::vector<std::uint8_t> buffer(11, 0);
    std::size_t received = 0;
    ReadOutcome outcome = ReadOutcome::Report;
    while (outcome == ReadOutcome::Report && left-- > 0) {
      outcome = m_transport.Backend().Read(handle, buffer, GENEROUS, received);
    }
    return outcome;
  }
  std::uint8_t ReadStatus(HidHandle handle, std::chrono::milliseconds timeout = GENEROUS) {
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
  EXPECT_EQ(this->m_transport.Backend().Read(handle, buffer, GENEROUS, received), ReadOutcome::Gone);
  EXPECT_FALSE(this->Write(handle, DataReport({"S9030000FC"})));
}

// Unplugged from outside, the console appears again as the next one: the handle on the one that left
// fails, and a handle on the new one starts the dialogue afresh.
TYPED_TEST(TransportTest, AHandleOnAnUnpluggedConsoleStaysGoneWhenTheNextAppears) {
  SimOptions options;
  options.consoles = 2;
  this->Start(options);
  const HidHandle first = this->Open();
  ASSERT_TRUE(this->Write(first, WakeUpReport()));
  ASSERT_EQ(this->ReadStatus(first), STATUS_TEXT_FIRST);
  this->m_transport.Unplug();
  ASSERT_TRUE(this->m_transport.WaitForConsole(2));
  // The rest of the model text may still be read, as from a driver's ring; nothing after it.
  EXPECT_EQ(this->ReadUntilNoReport(first, 3), ReadOutcome::Gone);
  EXPECT_FALSE(this->Write(first, WakeUpReport()));
  const HidHandle second = this->Open();
  ASSERT_TRUE(this->Write(second, WakeUpReport()));
  EXPECT_EQ(this->ReadStatus(second), STATUS_TEXT_FIRST);
  EXPECT_EQ(this->m_transport.Record().consolesServed, 2u);
  EXPECT_EQ(this->m_transport.Record().outputReports.size(), 2u);
}

// Stopped while it waits to appear (for a host's first look, or for its delay after it), the
// console ends at once rather than when the delay is over.
TYPED_TEST(TransportTest, StopEndsTheWaitToAppear) {
  for (const bool searched : {false, true}) {
    SCOPED_TRACE(searched ? "after a host's first look" : "before any host looked");
    SimOptions options;
    options.appearDelay = std::chrono::hours(1);
    this->m_transport.Start(options);
    if (searched) {
      EXPECT_TRUE(this->m_transport.Backend().EnumerateInterfaces().empty());
    }
    auto stopped = std::async(std::launch::async, [this] { this->m_transport.Stop(); });
    EXPECT_EQ(stopped.wait_for(GENEROUS), std::future_status::ready);
  }
}

// After its transfer (taken whole, or ended with ERROR) the console waits to be switched off. A host
// that still holds it and looks whether it is there, with a second handle opened and closed again as
// the presence watch does, has not let go of it: the console goes only with the host's last handle.
TYPED_TEST(TransportTest, AfterItsTransferALookWithASecondHandleDoesNotSwitchItOff) {
  const std::vector<std::vector<std::string>> reports = SmallFileReports();
  for (const std::optional<unsigned> errorAt : {std::optional<unsigned>(), std::optional<unsigned>(3)}) {
    SCOPED_TRACE(errorAt ? "ended with ERROR" : "taken whole");
    SimOptions options;
    options.errorAt = errorAt;
    this->Start(options);
    const HidHandle host = this->Open();
    ASSERT_TRUE(this->Write(host, WakeUpReport()));
    for (int fragment = 0; fragment < 3; ++fragment) {
      ASSERT_NE(this->ReadStatus(host), STATUS_NONE);
    }
    ASSERT_TRUE(this->Write(host, WakeUpReport()));
    ASSERT_EQ(this->ReadStatus(host), STATUS_ACK);
    std::uint8_t answer = STATUS_ACK;
    for (std::size_t i = 0; i < reports.size() && answer == STATUS_ACK; ++i) {
      ASSERT_TRUE(this->Write(host, DataReport(reports[i])));
      answer = this->ReadStatus(host);
    }
    ASSERT_EQ(answer, errorAt ? STATUS_ERROR : STATUS_ACK);

    HidBackend& backend = this->m_transport.Backend();
    for (int look = 0; look < 3; ++look) {
      const HidHandle probe = backend.Open(this->m_transport.Path(), OpenMode::Synchronous);
      ASSERT_NE(probe, INVALID_HID_HANDLE) << "look " << look << ": " << backend.LastError().message;
      backend.Close(probe);
    }
    EXPECT_FALSE(this->m_transport.WaitUntilDone(QUIET));
    EXPECT_THAT(backend.EnumerateInterfaces(), ::testing::Contains(this->m_transport.Path()));
    HidAttributes attributes;
    EXPECT_TRUE(backend.GetAttributes(host, attributes)) << backend.LastError().message;

    backend.Close(host);
    EXPECT_TRUE(this->m_transport.WaitUntilDone());
    this->m_transport.Stop();
  }
}

}  // namespace
}  // namespace tessavo::sim::test
