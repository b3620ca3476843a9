// SPDX-License-Identifier: MIT
// Finding the console among several devices, the diagnostic log, writes, and handles that must never
// pile up, on a temporary virtual bus.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/device/bus_fixture.h"

namespace tessavo::testing {
namespace {

// Runs DeviceAccess against scripted devices on a temporary virtual bus and checks both ends: the
// return values and log lines on the host side, the connections and output reports on the device
// side. The tests add their devices, search with FindDevice, then write, unplug or close, and
// compare the log with what the device saw. A found console holds two connections, one for the
// device handle and one for the read handle, and many of the expected counts rest on that. What
// the device sees can lag behind the host, so such checks often wait up to PATIENCE.
std::size_t CountOpenFileDescriptors() {
  std::size_t count = 0;
  // Listing the directory needs a descriptor of its own, which is counted too. It adds the same
  // one to each count, so comparing two results stays exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A socket file whose device has gone without removing it: connecting is refused.
void MakeStaleSocket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the array, and the address was zeroed above, so the path
  // stays terminated even if it had to be cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding creates the socket file, and without a listen nothing can ever connect to it.
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor does not remove the file, which is what leaves the stale entry behind.
  close(fd);
}

class DeviceAccessTest : public BusTest {};

// The first search logs five lines: three for the capabilities, one for the read handle and one
// for the event. The second logs two closes and then only four lines, as the event is not created
// again.
TEST_F(DeviceAccessTest, FirstSearchLogsCapabilitiesReadHandleAndEventThenLaterOnesNoEvent) {
  AddDevice();
  DeviceAccess& access = Access();
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(access.Log().Lines(),
            (std::vector<std::string>{"HidD_GetPreparsedData: Success", "HidP_GetCaps: Success",
                                      "HidD_FreePreparsedData: Success", "CreateFile (ReadHandle): Success",
                                      "CreateEvent: Success"}));
  EXPECT_EQ(access.Caps().inputReportByteLength, 11);
  EXPECT_EQ(access.Caps().outputReportByteLength, 2244);

  // A search while the console is open closes the old handles first.
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  // Skips the five lines of the first search, so that only those of the second are compared.
  const std::vector<std::string> second(access.Log().Lines().begin() + 5, access.Log().Lines().end());
  EXPECT_EQ(second, (std::vector<std::string>{
                        "CloseHandle(DeviceHandle)Success", "CloseHandle(ReadHandle)Success",
                        "HidD_GetPreparsedData: Success", "HidP_GetCaps: Success",
                        "HidD_FreePreparsedData: Success", "CreateFile (ReadHandle): Success"}));

  access.CloseDevice();
  access.CloseDevice();  // nothing left to close: nothing to log
  // 5 lines from the first search, 6 from the second and 2 from the first CloseDevice make 13.
  EXPECT_EQ(access.Log().Lines().size(), 13U);
}

// The listener gets the text with its position in the log, counted from 0, once for each line and
// in logging order.
TEST_F(DeviceAccessTest, LogListenerIsShownEachNewLastLine) {
  DeviceAccess& access = Access();
  std::vector<std::pair<std::string, std::size_t>> shown;
  access.Log().SetListener(
      [&shown](const std::string& line, std::size_t index) { shown.emplace_back(line, index); });
  access.LogText("first");
  access.LogText("second");
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::size_t>>{{"first", 0}, {"second", 1}}));
}

// A bus with a dead socket, a keyboard and two consoles. The leading characters of the names (0,
// a, b, c) set their order, and the tests expect the search to follow it, so a renamed device can
// change which console is found.
class SeveralDevicesTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // Sorted first, so a search has to get past a refused connection before it reaches a live
    // device.
    MakeStaleSocket(m_busDirectory / "0-stale.sock");
    ScriptedBusDevice::Options keyboard;
    keyboard.name = "a-keyboard";
    keyboard.description.vendorId = 0x046D;
    keyboard.description.productId = 0xC31C;
    m_keyboard = &AddDevice(keyboard);
    m_first = &AddDevice({.name = "b-console"});
    m_second = &AddDevice({.name = "c-console"});
  }

  ScriptedBusDevice* m_keyboard = nullptr;
  ScriptedBusDevice* m_first = nullptr;
  ScriptedBusDevice* m_second = nullptr;
};

TEST_F(SeveralDevicesTest, OnlyTheFirstConsoleStaysOpenAndOthersOpenedOnTheWayAreClosed) {
  DeviceAccess& access = Access();
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));

  EXPECT_EQ(m_keyboard->ConnectionsAccepted(), 1U);
  EXPECT_TRUE(m_keyboard->WaitForOpenConnections(0, GENEROUS));
  EXPECT_EQ(m_first->OpenConnections(), 2U);
  EXPECT_EQ(m_second->ConnectionsAccepted(), 0U);
  // The stale socket and the keyboard are skipped without a word.
  EXPECT_EQ(access.Log().Lines().size(), 5U);

  ASSERT_TRUE(access.WriteReport(m_report));
  ASSERT_TRUE(m_first->WaitForOutputs(1, GENEROUS));
  EXPECT_TRUE(m_second->OutputReports().empty());
}

// With a devicePath set, the other interfaces are not opened at all, not even to read their ids.
// That is why the accept counts stay at 0 here, while a plain search connects to the keyboard.
TEST_F(SeveralDevicesTest, DevicePathTakesOnlyThatInterface) {
  DeviceAccess& access = Access({.devicePath = (m_busDirectory / "c-console.sock").string()});
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_EQ(m_keyboard->ConnectionsAccepted(), 0U);
  EXPECT_EQ(m_first->ConnectionsAccepted(), 0U);
  EXPECT_EQ(m_second->OpenConnections(), 2U);
  EXPECT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));

  m_second->Unplug();
  // The other console is still plugged in, but it must not stand in for the chosen path, neither
  // for the presence test nor for the search.
  EXPECT_FALSE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_FALSE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID)) << "another console is not that one";
}

TEST_F(DeviceAccessTest, PresenceTestLeavesNothingOpenAndKeepsTheOpenConsole) {
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access();
  EXPECT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
  EXPECT_EQ(access.OutputReportByteLength(), 0U);

  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  EXPECT_TRUE(device.WaitForOpenConnections(2, GENEROUS));
  EXPECT_EQ(access.OutputReportByteLength(), 2244U);
  EXPECT_EQ(access.Log().Lines().size(), 5U) << "the presence test is not logged";
}

// The length counts the report ID byte, so it is the exact size of what the device receives.
struct WriteLengthCase {
  std::uint16_t outputReportByteLength;
};

class WriteLengthTest : public BusTest, public ::testing::WithParamInterface<WriteLengthCase> {};

// Whatever the payload says (a wake-up says 3), the whole report goes, report ID 0 first; also when
// the console's reports are longer than the buffer the controller started with.
TEST_P(WriteLengthTest, WritesExactlyTheConsolesOutputLength) {
  ScriptedBusDevice::Options options;
  options.description.outputReportByteLength = GetParam().outputReportByteLength;
  ScriptedBusDevice& device = AddDevice(options);
  DeviceAccess& access = Access();
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));

  OutputReport report;
  report.Bytes()[0] = 0x55;
  report.SetWakeUp();
  ASSERT_TRUE(access.WriteReport(report));
  ASSERT_TRUE(device.WaitForOutputs(1, GENEROUS));
  const Frame written = device.OutputReports()[0];
  ASSERT_EQ(written.size(), GetParam().outputReportByteLength);
  EXPECT_EQ(written[0], 0x00);
  EXPECT_EQ(written[1], 0x03);
  EXPECT_EQ(written[2], 0x00);
  EXPECT_EQ(access.Log().Lines().back(), "WriteFile: Success");
}

// 2244 is the length the other tests expect by default; 64 makes the report shorter than that and
// 4000 makes it longer.
INSTANTIATE_TEST_SUITE_P(Lengths, WriteLengthTest,
                         ::testing::Values(WriteLengthCase{2244}, WriteLengthCase{64},
                                           WriteLengthCase{4000}));

// Closing the handles must not replace the error of the write, so the last line has to carry the
// write's failure and not the success of a later close.
TEST_F(DeviceAccessTest, FailedWriteClosesBothHandlesAndLogsTheWritesOwnError) {
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access();
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  device.Unplug();

  EXPECT_FALSE(access.WriteReport(m_report));
  const auto& lines = access.Log().Lines();
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines[lines.size() - 2], "Can't write to device");
  EXPECT_TRUE(lines.back().starts_with("WriteFile: ")) << lines.back();
  EXPECT_NE(lines.back(), "WriteFile: Success");
  // Back to 0, the value for no open console.
  EXPECT_EQ(access.OutputReportByteLength(), 0U);

  // The handles are marked closed: CloseDevice finds nothing and logs nothing.
  const std::size_t logged = lines.size();
  access.CloseDevice();
  EXPECT_EQ(access.Log().Lines().size(), logged);
}

// Reports far longer than the socket takes at once go out in pieces (header and report side by side):
// every one arrives whole, byte for byte, and in order.
TEST_F(DeviceAccessTest, LongReportsWrittenInABurstArriveWhole) {
  constexpr std::uint16_t LENGTH = 60000;
  constexpr std::size_t REPORTS = 24;
  ScriptedBusDevice::Options options;
  options.description.outputReportByteLength = LENGTH;
  ScriptedBusDevice& device = AddDevice(options);
  DeviceAccess& access = Access(DeviceOptions{.logSuccessfulWrites = false});
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  OutputReport report;
  report.EnsureLength(LENGTH);
  for (std::size_t i = 0; i < REPORTS; ++i) {
    for (std::size_t at = PAYLOAD_OFFSET; at < LENGTH; ++at) {
      report.Bytes()[at] = static_cast<std::uint8_t>(i * 7 + at);
    }
    report.SetPayloadLength(static_cast<std::uint16_t>(LENGTH - PAYLOAD_OFFSET));
    ASSERT_TRUE(access.WriteReport(report));
  }
  ASSERT_TRUE(device.WaitForOutputs(REPORTS, GENEROUS));
  const std::vector<Frame> written = device.OutputReports();
  ASSERT_EQ(written.size(), REPORTS);
  for (std::size_t i = 0; i < REPORTS; ++i) {
    ASSERT_EQ(written[i].size(), LENGTH);
    EXPECT_EQ(written[i][0], 0x00);
    for (std::size_t at = PAYLOAD_OFFSET; at < LENGTH; ++at) {
      ASSERT_EQ(written[i][at], static_cast<std::uint8_t>(i * 7 + at)) << "report " << i << " byte " << at;
    }
  }
}

// The terminal's device layer: a line for a write that failed, none for one that worked.
TEST_F(DeviceAccessTest, WithoutSuccessLinesOnlyAFailedWriteIsLogged) {
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access(DeviceOptions{.logSuccessfulWrites = false});
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  m_report.SetWakeUp();
  const std::size_t afterSearch = access.Log().Lines().size();
  ASSERT_TRUE(access.WriteReport(m_report));
  ASSERT_TRUE(access.WriteReport(m_report));
  ASSERT_TRUE(device.WaitForOutputs(2, GENEROUS));
  EXPECT_EQ(access.Log().Lines().size(), afterSearch);

  device.Unplug();
  EXPECT_FALSE(access.WriteReport(m_report));
  const auto& lines = access.Log().Lines();
  ASSERT_EQ(lines.size(), afterSearch + 2);
  EXPECT_EQ(lines[afterSearch], "Can't write to device");
  EXPECT_TRUE(lines.back().starts_with("WriteFile: ")) << lines.back();
  EXPECT_NE(lines.back(), "WriteFile: Success");
}

TEST_F(DeviceAccessTest, NoHandleLeftAfterAThousandConnectAndCloseCycles) {
  ScriptedBusDevice& device = AddDevice();
  DeviceAccess& access = Access();
  // Once first, so that whatever is made once per process already exists when counting starts.
  ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
  access.CloseDevice();
  ASSERT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
  const std::size_t before = CountOpenFileDescriptors();

  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    g_connState = ConnState::Connected;
    access.StartReader();
    ASSERT_TRUE(access.IsDevicePresent(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    // The search in AwaitRemoval finds the console again: its earlier handles go first.
    ASSERT_TRUE(access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID));
    access.CloseDevice();
    g_connState = ConnState::Searching;
  }
  access.Shutdown();

  ASSERT_TRUE(device.WaitForOpenConnections(0, GENEROUS));
  EXPECT_EQ(CountOpenFileDescriptors(), before);
  EXPECT_EQ(device.ConnectionsAccepted(), 2U + 1000U * 5U);
}

}  // namespace
}  // namespace tessavo::testing
