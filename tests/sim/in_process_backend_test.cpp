// SPDX-License-Identifier: MIT
#include "sim/in_process_backend.h"

#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sim/reports.h"
#include "tests/support/wait_bound.h"
#include "tests/support/wait_until.h"

namespace tessavo::sim::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test_support::GENEROUS;
using test_support::QUIET;

class InProcessBackendTest : public ::testing::Test {
 protected:
  // The console must be present before a test opens it. A failed ASSERT here returns only from
  // Start, not from the calling test.
  void Start(SimOptions options = {}) {
    m_console = std::make_unique<InProcessConsole>(std::move(options));
    m_backend = m_console->MakeBackend();
    ASSERT_TRUE(m_console->WaitForConsole(1, GENEROUS));
  }

  HidHandle Open(OpenMode mode = OpenMode::Overlapped) {
    const HidHandle handle = m_backend->Open("sim:console", mode);
    EXPECT_NE(handle, INVALID_HID_HANDLE) << m_backend->LastError().message;
    return handle;
  }

  // The status of the next input report, STATUS_NONE when none came.
  std::uint8_t ReadStatus(HidHandle handle, std::chrono::milliseconds timeout = GENEROUS) {
    // The buffer is larger than a report on purpose: received must say 11, not the buffer's size.
    // A time-out, a cancel and a vanished console all come back as STATUS_NONE, so tests that must
    // tell them apart call Read themselves.
    std::vector<std::uint8_t> buffer(64, 0);
    std::size_t received = 0;
    if (m_backend->Read(handle, buffer, timeout, received) != ReadOutcome::Report) {
      return STATUS_NONE;
    }
    EXPECT_EQ(received, 11u);
    return buffer[STATUS_OFFSET];
  }

  // Members are destroyed in reverse order, so the backend goes before the console it was made
  // from.
  std::unique_ptr<InProcessConsole> m_console;
  std::unique_ptr<HidBackend> m_backend;
};

TEST_F(InProcessBackendTest, IsOneInterfaceWithTheConsolesIdsAndLengths) {
  Start();
  EXPECT_THAT(m_backend->EnumerateInterfaces(), ElementsAre("sim:console"));
  const HidHandle handle = Open(OpenMode::Synchronous);
  HidAttributes attributes;
  HidCaps caps;
  ASSERT_TRUE(m_backend->GetAttributes(handle, attributes));
  ASSERT_TRUE(m_backend->GetCaps(handle, caps));
  EXPECT_EQ(attributes.vendorId, 0x4242);
  EXPECT_EQ(attributes.productId, 0xC003);
  EXPECT_EQ(caps.inputReportByteLength, 11);
  EXPECT_EQ(caps.outputReportByteLength, 2244);
  EXPECT_EQ(m_backend->Open("sim:other", OpenMode::Synchronous), INVALID_HID_HANDLE);
  EXPECT_EQ(m_backend->LastError().code, 2);
  // 100 bytes is not the output length of 2244 reported above, and the write is refused rather
  // than padded.
  EXPECT_FALSE(m_backend->Write(handle, std::vector<std::uint8_t>(100, 0)));
  EXPECT_EQ(m_backend->LastError().code, 87);
  EXPECT_TRUE(m_backend->Close(handle));
}

// Each backend of one console is an updater of its own: the one that claims it has it until it
// closes the handle it claimed with, and the others see it in use meanwhile.
TEST_F(InProcessBackendTest, IsClaimedByOneBackendAtATime) {
  Start();
  const std::unique_ptr<HidBackend> other = m_console->MakeBackend();
  const HidHandle first = Open(OpenMode::Synchronous);
  const HidHandle second = other->Open("sim:console", OpenMode::Synchronous);
  ASSERT_NE(second, INVALID_HID_HANDLE);
  EXPECT_FALSE(other->ClaimedElsewhere("sim:console"));
  ASSERT_EQ(m_backend->Claim(first), ClaimOutcome::Claimed);
  EXPECT_EQ(m_backend->Claim(first), ClaimOutcome::Claimed);  // asked again: still its own
  EXPECT_EQ(other->Claim(second), ClaimOutcome::InUse);
  EXPECT_TRUE(other->ClaimedElsewhere("sim:console"));
  EXPECT_FALSE(other->ClaimedElsewhere("sim:other"));

  EXPECT_TRUE(m_backend->Close(first));
  EXPECT_FALSE(other->ClaimedElsewhere("sim:console"));
  EXPECT_EQ(other->Claim(second), ClaimOutcome::Claimed);
  EXPECT_EQ(m_backend->Claim(INVALID_HID_HANDLE), ClaimOutcome::Failed);
  EXPECT_TRUE(other->Close(second));
}

TEST_F(InProcessBackendTest, CarriesTheWholeDialogueAndGoesAwayWhenClosed) {
  Start();
  const HidHandle writer = Open(OpenMode::Synchronous);
  const HidHandle reader = Open();
  ASSERT_TRUE(m_backend->Write(writer, WakeUpReport()));
  std::string text;
  for (const std::uint8_t expected : {STATUS_TEXT_FIRST, STATUS_TEXT_MORE, STATUS_TEXT_END}) {
    std::vector<std::uint8_t> buffer(11);
    std::size_t received = 0;
    ASSERT_EQ(m_backend->Read(reader, buffer, GENEROUS, received), ReadOutcome::Report);
    ASSERT_EQ(buffer[STATUS_OFFSET], expected);
    text.append(buffer.begin() + TEXT_OFFSET, buffer.begin() + TEXT_OFFSET + buffer[TEXT_LENGTH_OFFSET]);
  }
  EXPECT_EQ(text, "Marvek TESSAVO A4");
  ASSERT_TRUE(m_backend->Write(writer, WakeUpReport()));
  ASSERT_EQ(ReadStatus(reader), STATUS_ACK);
  const auto reports = SmallFileReports();
  for (const auto& lines : reports) {
    ASSERT_TRUE(m_backend->Write(writer, DataReport(lines)));
    ASSERT_EQ(ReadStatus(reader), STATUS_ACK);
  }
  EXPECT_EQ(m_console->Record().acceptedLines, Flatten(reports));

  // The host still holds the reading handle: the console stays until the last one is let go.
  m_backend->Close(writer);
  EXPECT_FALSE(m_console->WaitUntilDone(QUIET));
  EXPECT_THAT(m_backend->EnumerateInterfaces(), ElementsAre("sim:console"));
  m_backend->Close(reader);
  ASSERT_TRUE(m_console->WaitUntilDone(GENEROUS));
  EXPECT_THAT(m_backend->EnumerateInterfaces(), IsEmpty());
  EXPECT_TRUE(m_console->Record().transferFinished);
}

TEST_F(InProcessBackendTest, ReadTimesOutAndCancelWakesIt) {
  Start();
  const HidHandle reader = Open();
  EXPECT_EQ(ReadStatus(reader, 20ms), STATUS_NONE);
  auto pending = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> buffer(11);
    std::size_t received = 0;
    // The read would last 60 s but the test waits only 10 s for it, so finishing in time can only
    // be the cancel's doing.
    return m_backend->Read(reader, buffer, 60000ms, received);
  });
  // Either the read is already waiting, or the cancel is kept for it.
  m_backend->Cancel(reader);
  ASSERT_EQ(pending.wait_for(GENEROUS), std::future_status::ready);
  EXPECT_EQ(pending.get(), ReadOutcome::Cancelled);
}

TEST_F(InProcessBackendTest, UnplugAtNMakesReadsAndWritesFail) {
  SimOptions options;
  // Data reports count from 1, after the two wake-ups. The console leaves on the first one, so its
  // line is never accepted.
  options.unplugAt = 1;
  Start(options);
  const HidHandle handle = Open();
  ASSERT_TRUE(m_backend->Write(handle, WakeUpReport()));
  ASSERT_TRUE(m_backend->Write(handle, WakeUpReport()));
  ASSERT_TRUE(m_backend->Write(handle, DataReport({"ZHEADER"})));
  // Whatever came before the console left is still read; then the handle is dead.
  std::vector<std::uint8_t> buffer(11);
  std::size_t received = 0;
  ReadOutcome outcome = ReadOutcome::Report;
  // How many reports are still queued is not fixed here, so the loop drains until the outcome
  // changes. A time-out would also end it, but then fails the check for Gone.
  while (outcome == ReadOutcome::Report) {
    outcome = m_backend->Read(handle, buffer, GENEROUS, received);
  }
  EXPECT_EQ(outcome, ReadOutcome::Gone);
  EXPECT_FALSE(m_backend->Write(handle, DataReport({"ZHEADER"})));
  EXPECT_EQ(m_backend->LastError().code, 1167);
  EXPECT_THAT(m_backend->EnumerateInterfaces(), IsEmpty());
  EXPECT_THAT(m_console->Record().acceptedLines, IsEmpty());
}

TEST_F(InProcessBackendTest, EveryHandleGetsItsOwnBoundedCopy) {
  Start();
  const HidHandle idle = Open();
  const HidHandle host = Open();
  ASSERT_TRUE(m_backend->Write(host, WakeUpReport()));
  // Takes the three text fragments off this handle's queue so that the next status read is the ACK
  // of the second wake-up.
  for (int i = 0; i < 3; ++i) {
    ReadStatus(host);
  }
  ASSERT_TRUE(m_backend->Write(host, WakeUpReport()));
  ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  // Each handle is sent 3 fragments, 1 ACK and 100 ACKs, 104 reports in all. This handle is read
  // at every step and never fills up; the idle one is left alone and must keep just 64.
  for (unsigned i = 0; i < 100; ++i) {
    ASSERT_TRUE(m_backend->Write(host, DataReport({S3Line(16 * i)})));
    ASSERT_EQ(ReadStatus(host), STATUS_ACK);
  }
  unsigned received = 0;
  while (ReadStatus(idle, QUIET) != STATUS_NONE) {
    ++received;
  }
  EXPECT_EQ(received, 64u);
}

// The console sends no faster than its host reads: a text far longer than a handle's queue reaches
// a host that keeps reading whole, while a handle nobody reads still gets only the oldest 64.
TEST_F(InProcessBackendTest, ALongTextReachesAHostThatKeepsReadingWhole) {
  SimOptions options;
  // 17 characters spread over 10000 fragments leave at least 9983 of them without text, yet each
  // still has to arrive with the right status.
  options.modelFragments = 10000;
  Start(options);
  const HidHandle idle = Open();
  const HidHandle host = Open();
  ASSERT_TRUE(m_backend->Write(host, WakeUpReport()));
  std::string text;
  std::vector<std::uint8_t> buffer(11);
  std::size_t received = 0;
  for (unsigned fragment = 1; fragment <= 10000; ++fragment) {
    ASSERT_EQ(m_backend->Read(host, buffer, GENEROUS, received), ReadOutcome::Report)
        << "fragment " << fragment;
    const std::uint8_t expected = fragment == 1       ? STATUS_TEXT_FIRST
                                  : fragment == 10000 ? STATUS_TEXT_END
                                                      : STATUS_TEXT_MORE;
    ASSERT_EQ(buffer[STATUS_OFFSET], expected) << "fragment " << fragment;
    text.append(buffer.begin() + TEXT_OFFSET, buffer.begin() + TEXT_OFFSET + buffer[TEXT_LENGTH_OFFSET]);
  }
  EXPECT_EQ(text, "Marvek TESSAVO A4");
  // The idle handle's full queue must not stall the console, so the dialogue still moves on to the
  // ACK.
  ASSERT_TRUE(m_backend->Write(host, WakeUpReport()));
  EXPECT_EQ(ReadStatus(host), STATUS_ACK);
  unsigned idleReceived = 0;
  while (ReadStatus(idle, QUIET) != STATUS_NONE) {
    ++idleReceived;
  }
  EXPECT_EQ(idleReceived, 64u);
}

// A front end that starts slowly must still find the console off at its first look: the delay is
// counted from that look, not from the console's start.
TEST(InProcessBackendOwnTest, IsSwitchedOnAfterTheFirstSearchNotBefore) {
  InProcessConsole console(SimOptions{.appearDelay = 20ms});
  const auto backend = console.MakeBackend();
  // Waiting is not looking: 300 ms is fifteen times the delay and the console is still off. The
  // enumeration below is the first look; it finds nothing and starts the 20 ms.
  EXPECT_FALSE(console.WaitForConsole(1, QUIET));
  EXPECT_THAT(backend->EnumerateInterfaces(), IsEmpty());
  ASSERT_TRUE(console.WaitForConsole(1, GENEROUS));
  EXPECT_THAT(backend->EnumerateInterfaces(), ElementsAre("sim:console"));
}

// Unplugging a console that is not there yet does nothing: the one that appears later serves.
TEST(InProcessBackendOwnTest, AnUnplugBeforeTheConsoleAppearsChangesNothing) {
  InProcessConsole console(SimOptions{.appearDelay = 20ms});
  const auto backend = console.MakeBackend();
  console.Unplug();  // nobody has looked yet, so the console is still off
  // This first look starts the delay, which the earlier Unplug must not have used up or cancelled.
  EXPECT_THAT(backend->EnumerateInterfaces(), IsEmpty());
  ASSERT_TRUE(console.WaitForConsole(1, GENEROUS));
  const HidHandle handle = backend->Open("sim:console", OpenMode::Overlapped);
  ASSERT_NE(handle, INVALID_HID_HANDLE);
  ASSERT_TRUE(backend->Write(handle, WakeUpReport()));
  std::vector<std::uint8_t> buffer(11);
  std::size_t received = 0;
  for (const std::uint8_t expected : {STATUS_TEXT_FIRST, STATUS_TEXT_MORE, STATUS_TEXT_END}) {
    ASSERT_EQ(backend->Read(handle, buffer, GENEROUS, received), ReadOutcome::Report);
    EXPECT_EQ(buffer[STATUS_OFFSET], expected);
  }
  EXPECT_TRUE(console.Present());
  // The handle is still open and no transfer has taken place, so the console must not count itself
  // done.
  EXPECT_FALSE(console.WaitUntilDone(QUIET));
}

TEST(InProcessBackendOwnTest, ABackendWithAConsoleOfItsOwnServesAlone) {
  auto backend = MakeInProcessBackend(SimOptions{});
  // The console appears on its own thread; a host polls for it as it would for a USB device.
  std::vector<std::string> paths;
  test_support::WaitUntil([&] {
    paths = backend->EnumerateInterfaces();
    return !paths.empty();
  });
  ASSERT_THAT(paths, ElementsAre("sim:console"));
  const HidHandle handle = backend->Open(paths[0], OpenMode::Overlapped);
  ASSERT_TRUE(backend->Write(handle, WakeUpReport()));
  std::vector<std::uint8_t> buffer(11);
  std::size_t received = 0;
  ASSERT_EQ(backend->Read(handle, buffer, GENEROUS, received), ReadOutcome::Report);
  EXPECT_EQ(buffer[STATUS_OFFSET], STATUS_TEXT_FIRST);
  backend->Close(handle);
}

}  // namespace
}  // namespace tessavo::sim::test
