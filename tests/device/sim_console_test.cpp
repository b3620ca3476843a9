// SPDX-License-Identifier: MIT
// The device layer with the simulated console on the bus: a well-behaved console identifies itself
// through the real reader thread and answers the second wake-up with an ACK.

#include "sim/bus_device.h"
#include "tests/device/bus_fixture.h"

namespace tessavo::testing {
namespace {

class SimConsoleTest : public BusTest {};

TEST_F(SimConsoleTest, IdentifiesItselfAndAcknowledgesTheSecondWakeUp) {
  sim::BusDevice console(m_busDirectory, sim::SimOptions{.modelText = "Marvek TESSAVO B4"});
  console.Start();
  ASSERT_TRUE(console.WaitForConsole(1, GENEROUS));
  DeviceAccess& access = Access();
  Connect(access);

  ASSERT_TRUE(m_sink.WaitForPosts(1));
  EXPECT_EQ(m_sink.Posts()[0].report.text, "Marvek TESSAVO B4");
  ASSERT_TRUE(WaitUntil([] { return !g_readerArmed; }));
  m_report.SetWakeUp();
  ASSERT_TRUE(access.WriteReport(m_report));
  g_readerArmed = true;
  ASSERT_TRUE(m_sink.WaitForPosts(2));
  EXPECT_EQ(m_sink.Posts()[1].report.status, STATUS_ACK);

  const sim::SimRecord record = console.Record();
  ASSERT_EQ(record.outputReports.size(), 2U);
  EXPECT_EQ(record.outputReports[0].size(), 2244U);
  access.Shutdown();
  console.Stop();
}

}  // namespace
}  // namespace tessavo::testing
