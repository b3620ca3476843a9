// SPDX-License-Identifier: MIT
#include "sim/bus_device.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/bus_host.h"
#include "tests/sim/reports.h"

namespace tessavo::sim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs a simulated console behind a socket and checks what its hosts see: the answers to their
// reports, the closing of connections and the removal of the socket. The fixture starts the device
// and waits for its first console before a test connects through SocketPath(). Data transfers
// begin with WakeUp(), which takes the model text off the connection so that the next status read
// belongs to the next report. From then on a test reads the answers to one report before it sends
// another, and finally compares Record() with what it sent.
struct Fragment {
  std::uint8_t status;
  std::string text;
};

// Reads text reports until one completes the text.
std::vector<Fragment> ReadText(BusHost& host) {
  std::vector<Fragment> fragments;
  while (auto report = host.ReadInput()) {
    const std::uint8_t status = (*report)[STATUS_OFFSET];
    const std::size_t length = (*report)[TEXT_LENGTH_OFFSET];
    fragments.push_back(
        {status, std::string(report->begin() + TEXT_OFFSET,
                             report->begin() + static_cast<std::ptrdiff_t>(TEXT_OFFSET + length))});
    // A report that is not text also ends the loop but stays in the result, so a caller that
    // expected text sees its status. A read that yields no report ends it too, with an empty or
    // partial result, which is why callers check the size.
    if (!IsTextStatus(status) || CompletesText(status)) {
      break;
    }
  }
  return fragments;
}

std::uint8_t ReadStatus(BusHost& host) {
  const auto report = host.ReadInput();
  // STATUS_NONE stands for a missing answer, so a silent device shows up as a failed comparison
  // instead of a dereferenced empty optional.
  return report ? (*report)[STATUS_OFFSET] : STATUS_NONE;
}

// Wakes the console twice, as the updater does before it sends the file.
void WakeUp(BusHost& host) {
  host.SendReport(WakeUpReport());
  // The first wake-up is answered with several text reports. Left unread, they would be taken for
  // the answer to the second wake-up, which is a single ACK.
  ReadText(host);
  host.SendReport(WakeUpReport());
  ASSERT_EQ(ReadStatus(host), STATUS_ACK);
}

// Owns the device under test. Nothing runs until a test calls Start(), so that each test can
// choose its options first.
class BusDeviceTest : public ::testing::Test {
 protected:
  // The returned reference stays valid until the fixture goes or Start() is called again, as that
  // replaces the device.
  BusDevice& Start(SimOptions options = {}) {
    m_device = std::make_unique<BusDevice>(m_bus.Path(), std::move(options));
    m_device->Start();
    // Waits for console 1 so that a test can connect at once. This is an EXPECT because the ASSERT
    // macros need a function returning void.
    EXPECT_TRUE(m_device->WaitForConsole(1, GENEROUS));
    return *m_device;
  }

  // Declared before m_device, so it is destroyed after it: the device never outlives the bus whose
  // path it was given.
  TempBus m_bus;
  std::unique_ptr<BusDevice> m_device;
};

TEST_F(BusDeviceTest, EveryConnectionStartsWithTheDescription) {
  SimOptions options;
  options.inputReportByteLength = 65;
  options.outputReportByteLength = 1025;
  BusDevice& device = Start(options);
  BusHost first(device.SocketPath());
  BusHost second(device.SocketPath());
  // Iterates over pointers because a braced list of the hosts themselves would have to copy them.
  for (const BusHost* host : {&first, &second}) {
    EXPECT_EQ(host->Description().vendorId, 0x4242);
    EXPECT_EQ(host->Description().productId, 0xC003);
    EXPECT_EQ(host->Description().inputReportByteLength, 65);
    EXPECT_EQ(host->Description().outputReportByteLength, 1025);
    EXPECT_EQ(host->Description().productName, "Tessavo (simulated)");
  }
  EXPECT_EQ(device.SocketPath(), m_bus.Path() / "console.sock");
}

// One way to cut the 17 characters of "Marvek TESSAVO A4" into reports.
struct TextCase {
  std::size_t fragmentSize;
  std::uint16_t inputLength;
  // When set, it fixes the number of fragments and fragmentSize no longer decides: with size 8 the
  // text takes 3 fragments, but with 4 asked for it takes 4.
  std::optional<unsigned> modelFragments;
  std::vector<std::string> fragments;  // the texts of FIRST, MORE..., END (or ONLY when one)
};

class ModelTextTest : public BusDeviceTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ModelTextTest, FirstWakeUpIsAnsweredWithTheModelTextInFragments) {
  SimOptions options;
  options.fragmentSize = GetParam().fragmentSize;
  options.inputReportByteLength = GetParam().inputLength;
  options.modelFragments = GetParam().modelFragments;
  BusHost host(Start(options).SocketPath());
  host.SendReport(WakeUpReport());

  const std::vector<Fragment> fragments = ReadText(host);
  const std::vector<std::string>& expected = GetParam().fragments;
  ASSERT_EQ(fragments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::uint8_t status = STATUS_TEXT_MORE;
    // The single fragment has to be tested first, because index 0 is then both the first and the
    // last and would otherwise be expected as FIRST.
    if (expected.size() == 1) {
      status = STATUS_TEXT_ONLY;
    } else if (i == 0) {
      status = STATUS_TEXT_FIRST;
    } else if (i + 1 == expected.size()) {
      status = STATUS_TEXT_END;
    }
    EXPECT_EQ(fragments[i].status, status) << "fragment " << i;
    EXPECT_EQ(fragments[i].text, expected[i]) << "fragment " << i;
  }
}

// An input report of 11 bytes carries at most 8 characters, so fragment sizes 8 and 100 give the
// same 8 + 8 + 1. A fixed count spreads the text evenly with the longer pieces first: 17 over 4
// gives 5, 4, 4, 4, and 17 over 19 gives 17 single characters and two empty fragments that are
// still sent.
INSTANTIATE_TEST_SUITE_P(Sizes, ModelTextTest,
                         ::testing::Values(TextCase{8, 11, {}, {"Marvek T", "ESSAVO A", "4"}},
                                           TextCase{5, 11, {}, {"Marve", "k TES", "SAVO ", "A4"}},
                                           // Bounded by what an input report holds.
                                           TextCase{100, 11, {}, {"Marvek T", "ESSAVO A", "4"}},
                                           TextCase{17, 64, {}, {"Marvek TESSAVO A4"}},
                                           TextCase{8, 11, 4u, {"Marve", "k TE", "SSAV", "O A4"}},
                                           TextCase{8,
                                                    11,
                                                    19u,
                                                    {"M", "a", "r", "v", "e", "k", " ", "T", "E", "S", "S",
                                                     "A", "V", "O", " ", "A", "4", "", ""}}));

TEST_F(BusDeviceTest, AcceptsAWholeTransferAndGoesAwayWhenTheHostCloses) {
  BusDevice& device = Start();
  BusHost host(device.SocketPath());
  WakeUp(host);
  const auto reports = SmallFileReports();
  // Starts with the two reports sent by WakeUp(), since the device records wake-ups along with
  // data reports.
  std::vector<std::vector<std::uint8_t>> sent{WakeUpReport(), WakeUpReport()};
  for (const auto& lines : reports) {
    sent.push_back(DataReport(lines));
    host.SendReport(sent.back());
    ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  }
  // A finished transfer alone does not remove the console. It is still present here and goes only
  // after the host closes.
  EXPECT_TRUE(device.Present());
  EXPECT_TRUE(device.Record().transferFinished);

  host.Close();
  // The removal happens while the test runs on, so the socket and the final counts are checked
  // only after this wait.
  ASSERT_TRUE(device.WaitUntilDone(GENEROUS));
  EXPECT_FALSE(Exists(device.SocketPath()));
  const SimRecord record = device.Record();
  EXPECT_EQ(record.acceptedLines, Flatten(reports));
  EXPECT_EQ(record.outputReports, sent);
  EXPECT_EQ(record.consolesServed, 1u);
  EXPECT_EQ(record.consolesFinished, 1u);
}

TEST_F(BusDeviceTest, StaysWhenTheHostClosesBeforeTheTransferIsFinished) {
  BusDevice& device = Start();
  {
    // The inner block ends the host's life after one data report, which leaves the transfer
    // unfinished.
    BusHost host(device.SocketPath());
    WakeUp(host);
    host.SendReport(DataReport({"ZHEADER"}));
    ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  }
  // Expected to time out: the device must not become done during the whole of QUIET.
  EXPECT_FALSE(device.WaitUntilDone(QUIET));
  BusHost again(device.SocketPath());
  // Sent without another wake-up. The ACK shows that the console carries on over a new connection
  // where the old one stopped.
  again.SendReport(DataReport({"S00600004844521B"}));
  EXPECT_EQ(ReadStatus(again), STATUS_ACK);
}

// One fault setting with the conversation it must produce. There may be no more answers entries
// than SmallFileReports() has reports, because the test uses the same index for both.
struct FaultCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters GoogleTest accepts there.
  const char* name;
  SimOptions options;
  // Per data report of SmallFileReports(): the statuses that answer it; a REPEAT is followed by
  // the resend's answers.
  std::vector<std::vector<std::uint8_t>> answers;
  std::vector<std::size_t> acceptedReports;  // indices into SmallFileReports()
};

// Lets a FaultCase set single options inside an expression. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
SimOptions With(void (*set)(SimOptions&)) {
  SimOptions options;
  set(options);
  return options;
}

class FaultTest : public BusDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, AnswersEachDataReportAsTold) {
  const FaultCase& fault = GetParam();
  BusHost host(Start(fault.options).SocketPath());
  WakeUp(host);
  const auto reports = SmallFileReports();
  for (std::size_t i = 0; i < fault.answers.size(); ++i) {
    host.SendReport(DataReport(reports[i]));
    for (const std::uint8_t expected : fault.answers[i]) {
      // Reads the report itself rather than calling ReadStatus(), so that a missing answer and a
      // wrong one fail with different messages.
      const auto report = host.ReadInput();
      ASSERT_TRUE(report) << "no answer to data report " << i + 1;
      ASSERT_EQ((*report)[STATUS_OFFSET], expected) << "data report " << i + 1;
      // The resend goes out before the next expected status is read, as that status answers the
      // resend. {REPEAT, ACK} therefore means two sends of the same report.
      if (expected == STATUS_REPEAT) {
        host.SendReport(DataReport(reports[i]));
      }
    }
  }
  // A report that was repeated counts once and one answered with ERROR not at all, however often
  // it was sent.
  std::vector<std::string> expectedLines;
  for (const std::size_t index : fault.acceptedReports) {
    expectedLines.insert(expectedLines.end(), reports[index].begin(), reports[index].end());
  }
  EXPECT_EQ(m_device->Record().acceptedLines, expectedLines);
}

// Report numbers start at 1 and count data reports, not wake-ups. Resends do not count either:
// with repeatEvery = 2 the sends are 1, 2, 2, 3, 4, 4, and the third report still gets a plain
// ACK. ERROR persists from its report on, so report 3 fails as well, while an injected text or
// status comes before the ACK and leaves the report accepted.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"RepeatAt",
                  With([](SimOptions& o) { o.repeatAt = 2; }),
                  {{STATUS_ACK}, {STATUS_REPEAT, STATUS_ACK}, {STATUS_ACK}},
                  {0, 1, 2}},
        FaultCase{"RepeatEvery",
                  With([](SimOptions& o) { o.repeatEvery = 2; }),
                  {{STATUS_ACK}, {STATUS_REPEAT, STATUS_ACK}, {STATUS_ACK}, {STATUS_REPEAT, STATUS_ACK}},
                  {0, 1, 2, 3}},
        // Every resend is asked for again until the count is reached, and the next report is new.
        FaultCase{"RepeatTimes",
                  With([](SimOptions& o) {
                    // Reports 2 and 4 are each sent four times: three sends are answered with
                    // REPEAT and the fourth with ACK.
                    o.repeatEvery = 2;
                    o.repeatTimes = 3;
                  }),
                  {{STATUS_ACK},
                   {STATUS_REPEAT, STATUS_REPEAT, STATUS_REPEAT, STATUS_ACK},
                   {STATUS_ACK},
                   {STATUS_REPEAT, STATUS_REPEAT, STATUS_REPEAT, STATUS_ACK}},
                  {0, 1, 2, 3}},
        FaultCase{"ErrorAt",
                  With([](SimOptions& o) { o.errorAt = 2; }),
                  {{STATUS_ACK}, {STATUS_ERROR}, {STATUS_ERROR}},
                  {0}},
        FaultCase{"TextAt",
                  With([](SimOptions& o) { o.textAt = 2; }),
                  {{STATUS_ACK}, {STATUS_TEXT_FIRST, STATUS_TEXT_END, STATUS_ACK}, {STATUS_ACK}},
                  {0, 1, 2}},
        FaultCase{"StatusAt",
                  With([](SimOptions& o) {
                    o.statusAt = StatusInjection{1, 0x42};
                  }),
                  {{0x42, STATUS_ACK}, {STATUS_ACK}},
                  {0, 1}}),
    [](const ::testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

TEST_F(BusDeviceTest, RepeatOfTheHeaderReportCountsTheNextReportAsNew) {
  // The updater takes a REPEAT of the header's report as an ACK and sends the next report instead.
  SimOptions options;
  options.repeatAt = 1;
  BusDevice& device = Start(options);
  BusHost host(device.SocketPath());
  WakeUp(host);
  host.SendReport(DataReport({"ZHEADER"}));
  ASSERT_EQ(ReadStatus(host), STATUS_REPEAT);
  host.SendReport(DataReport({"S00600004844521B"}));
  EXPECT_EQ(ReadStatus(host), STATUS_ACK);
  // The header's line is missing because the only send of it was answered with REPEAT. The
  // following report is accepted as new and not taken for the resend.
  EXPECT_THAT(device.Record().acceptedLines, ElementsAre("S00600004844521B"));
}

TEST_F(BusDeviceTest, SilentFromReportNOn) {
  SimOptions options;
  options.silentAt = 2;
  BusHost host(Start(options).SocketPath());
  WakeUp(host);
  host.SendReport(DataReport({"ZHEADER"}));
  ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  host.SendReport(DataReport({"S00600004844521B"}));
  EXPECT_FALSE(host.ReadInput(QUIET));
  // A second send shows that the silence lasts beyond report 2 itself.
  host.SendReport(DataReport({"S00600004844521B"}));
  EXPECT_FALSE(host.ReadInput(QUIET));
}

TEST_F(BusDeviceTest, UnplugsOnReceivingReportN) {
  SimOptions options;
  options.unplugAt = 2;
  BusDevice& device = Start(options);
  BusHost host(device.SocketPath());
  // Sends nothing. It is there to show that unplugging closes every connection, not just the one
  // whose report triggered it.
  BusHost bystander(device.SocketPath());
  WakeUp(host);
  host.SendReport(DataReport({"ZHEADER"}));
  ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  host.SendReport(DataReport({"S00600004844521B"}));

  EXPECT_TRUE(host.WaitClosed());
  EXPECT_TRUE(bystander.WaitClosed());
  ASSERT_TRUE(device.WaitUntilDone(GENEROUS));
  EXPECT_FALSE(Exists(device.SocketPath()));
  // Two wake-ups and two data reports: the report that triggers the unplugging is still recorded
  // as received, though its line is not accepted.
  EXPECT_EQ(device.Record().outputReports.size(), 4u);
  EXPECT_THAT(device.Record().acceptedLines, ElementsAre("ZHEADER"));
}

TEST_F(BusDeviceTest, UnplugFromOutsideClosesTheConnections) {
  BusDevice& device = Start();
  BusHost host(device.SocketPath());
  // No wake-up or transfer has taken place, so the device becomes done through the unplugging
  // alone.
  device.Unplug();
  EXPECT_TRUE(host.WaitClosed());
  EXPECT_TRUE(device.WaitUntilDone(GENEROUS));
  EXPECT_FALSE(Exists(device.SocketPath()));
}

TEST_F(BusDeviceTest, InputReportsGoToEveryConnection) {
  BusDevice& device = Start();
  BusHost writer(device.SocketPath());
  BusHost listener(device.SocketPath());
  writer.SendReport(WakeUpReport());
  const std::vector<Fragment> seenByWriter = ReadText(writer);
  // The listener has sent nothing, yet it must find the same fragments waiting in the same order.
  const std::vector<Fragment> seenByListener = ReadText(listener);
  ASSERT_EQ(seenByListener.size(), 3u);
  for (std::size_t i = 0; i < seenByWriter.size(); ++i) {
    EXPECT_EQ(seenByListener[i].status, seenByWriter[i].status);
    EXPECT_EQ(seenByListener[i].text, seenByWriter[i].text);
  }
}

TEST_F(BusDeviceTest, AConnectionNobodyReadsNeitherBlocksTheDeviceNorGrowsWithoutBound) {
  BusDevice& device = Start();
  BusHost idle(device.SocketPath());
  BusHost host(device.SocketPath());
  WakeUp(host);
  // Each answer also goes to the idle connection, far more than it may hold.
  constexpr unsigned REPORTS = 2000;
  for (unsigned i = 0; i < REPORTS; ++i) {
    host.SendReport(DataReport({S3Line(16 * i)}));
    // Reading each ACK before the next send keeps the active host's backlog short, so only the
    // idle connection can fill up.
    ASSERT_EQ(ReadStatus(host), STATUS_ACK) << "data report " << i + 1;
  }

  // The idle connection gets the oldest reports in order, the text first, then ACKs only, and far
  // fewer than were sent: the rest was dropped for it alone.
  const std::vector<Fragment> text = ReadText(idle);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text.back().status, STATUS_TEXT_END);
  std::size_t received = text.size();
  // A pause of QUIET marks the end of what was kept. Without dropping, the idle connection would
  // get 2004 reports: 3 of text, the ACK of the second wake-up and 2000 for data.
  while (auto report = idle.ReadInput(QUIET)) {
    ASSERT_EQ((*report)[STATUS_OFFSET], STATUS_ACK);
    ++received;
  }
  EXPECT_GE(received, 64u);
  // The socket buffer holds a few frames beyond the device's own queue (about a dozen here).
  EXPECT_LE(received, 64u + 64u);
}

// The console sends no faster than its host reads: a text far longer than a connection's queue
// reaches a host that keeps reading whole, while a connection nobody reads still gets only the
// oldest reports and holds nobody up.
TEST_F(BusDeviceTest, ALongTextReachesAHostThatKeepsReadingWhole) {
  SimOptions options;
  // Far more fragments than characters, so nearly all of them are empty and the joined text must
  // still come out whole.
  options.modelFragments = 10000;
  BusDevice& device = Start(options);
  BusHost idle(device.SocketPath());
  BusHost host(device.SocketPath());
  host.SendReport(WakeUpReport());

  const std::vector<Fragment> fragments = ReadText(host);
  ASSERT_EQ(fragments.size(), 10000u);
  EXPECT_EQ(fragments.front().status, STATUS_TEXT_FIRST);
  EXPECT_EQ(fragments.back().status, STATUS_TEXT_END);
  std::string text;
  for (const Fragment& fragment : fragments) {
    text += fragment.text;
  }
  EXPECT_EQ(text, "Marvek TESSAVO A4");
  // The ACK must be the very next report, which shows that nothing of the long text is left over
  // after its END.
  host.SendReport(WakeUpReport());
  EXPECT_EQ(ReadStatus(host), STATUS_ACK);

  std::size_t received = 0;
  // Counts reports without looking for the end of the text, because the END fragment is among
  // those dropped for this connection.
  while (idle.ReadInput(QUIET)) {
    ++received;
  }
  EXPECT_GE(received, 64u);
  EXPECT_LE(received, 64u + 64u);
}

TEST_F(BusDeviceTest, ABadFrameClosesOnlyThatConnection) {
  const std::vector<std::vector<std::uint8_t>> badFrames{
      bus::EncodeFrame(bus::FrameKind::OutputReport, std::vector<std::uint8_t>(100, 0)),  // wrong length
      bus::EncodeFrame(bus::FrameKind::InputReport, WakeUpReport()),                      // wrong direction
      {'X', 0, 0, 0},                                                                     // unknown kind
      {'O', 1, 0, 0},                                                                     // byte 1 not 0
  };
  BusDevice& device = Start();
  // Opened before the bad connections and kept open throughout, so it would notice if one of them
  // brought the device down.
  BusHost good(device.SocketPath());
  for (const auto& frame : badFrames) {
    // Each bad frame needs its own connection, since the device closes the one it came from.
    BusHost bad(device.SocketPath());
    bad.SendFrame(frame);
    EXPECT_TRUE(bad.WaitClosed()) << "frame kind " << frame[0];
  }
  good.SendReport(WakeUpReport());
  // The full text shows that this was the console's first wake-up: the one sent with the wrong
  // frame kind had no effect. The single recorded output report confirms it.
  EXPECT_EQ(ReadText(good).size(), 3u);
  EXPECT_TRUE(device.Present());
  EXPECT_EQ(device.Record().outputReports.size(), 1u);
}

// Every second console answers data report 2 with ERROR and, once the host closes, goes away as a
// switched-off console does; the others take the whole file.
TEST_F(BusDeviceTest, OnlyEveryKthConsoleHasTheFaults) {
  SimOptions options;
  options.consoles = 4;
  options.faultyEvery = 2;
  options.errorAt = 2;
  BusDevice& device = Start(options);
  const auto reports = SmallFileReports(3);
  for (unsigned console = 1; console <= 4; ++console) {
    // Consoles appear one after another, each once the host of the one before has closed at the
    // end of the loop's pass. Connecting without this wait could come too early.
    ASSERT_TRUE(device.WaitForConsole(console, GENEROUS));
    BusHost host(device.SocketPath());
    WakeUp(host);
    const bool faulty = console % 2 == 0;
    // A faulty console gets only two reports, the first answered with ACK and the second with
    // ERROR. Closing then makes it leave without having finished.
    for (std::size_t report = 0; report < (faulty ? 2 : reports.size()); ++report) {
      host.SendReport(DataReport(reports[report]));
      const std::uint8_t expected = faulty && report == 1 ? STATUS_ERROR : STATUS_ACK;
      ASSERT_EQ(ReadStatus(host), expected) << "console " << console << ", data report " << report + 1;
    }
  }
  ASSERT_TRUE(device.WaitUntilDone(GENEROUS));
  const SimRecord record = device.Record();
  EXPECT_EQ(record.consolesServed, 4u);
  // Consoles 2 and 4 are the faulty ones, so all four are served but only 1 and 3 finish.
  EXPECT_EQ(record.consolesFinished, 2u);
}

TEST_F(BusDeviceTest, StopRemovesTheSocketAndClosesConnections) {
  BusDevice& device = Start();
  BusHost host(device.SocketPath());
  device.Stop();
  // Checked without a wait, unlike after Unplug(): Stop() must have removed the socket by the time
  // it returns.
  EXPECT_FALSE(Exists(device.SocketPath()));
  EXPECT_TRUE(host.WaitClosed());
  EXPECT_TRUE(device.WaitUntilDone(GENEROUS));
}

}  // namespace
}  // namespace tessavo::sim::test
