// SPDX-License-Identifier: MIT
#include "sim/input_report_delivery.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/reports.h"

namespace tessavo::sim::test {
namespace {

using namespace std::chrono_literals;

// Hosts' queues with a fixed room each, recording what reached them.
class FakeQueues final : public HostQueues {
 public:
  // Each element is one open handle, holding how many reports its host has not read yet; an empty
  // vector means no handle is open.
  explicit FakeQueues(std::vector<std::size_t> undelivered) : m_undelivered(std::move(undelivered)) {}

  bool AnyOpen() const override { return !m_undelivered.empty(); }
  bool AnyWithRoom() const override {
    return std::any_of(m_undelivered.begin(), m_undelivered.end(), [](std::size_t n) { return HasRoom(n); });
  }
  void SendToEach(const InputReportBytes& report) override {
    // Recorded once per call and before any queue is looked at, so `sent` shows a report handed
    // out even when no handle is open to take it.
    sent.push_back(report[STATUS_OFFSET]);
    for (std::size_t& undelivered : m_undelivered) {
      // A queue without room misses this report while the others still get it.
      if (HasRoom(undelivered)) {
        ++undelivered;
      }
    }
  }
  // The hosts read everything.
  void ReadAll() { std::fill(m_undelivered.begin(), m_undelivered.end(), 0); }
  void Open() { m_undelivered.push_back(0); }

  std::vector<std::uint8_t> sent;  // the status of every report handed out, in order

 private:
  std::vector<std::size_t> m_undelivered;
};

constexpr std::size_t FULL = MAX_UNDELIVERED_INPUT_REPORTS;
const SimClock::time_point START{};
// Times are passed in rather than waited for: an hour after START the whole model text is due, so
// one Deliver call can take all of it.
const SimClock::time_point LATER = START + 1h;

// A woken console: its model text is due.
SimulatedConsole WokenConsole(SimOptions options = {}) {
  SimulatedConsole console(std::move(options));
  console.Receive(WakeUpReport(), START);
  return console;
}

TEST(InputReportDelivery, WhatIsDueWhileNoHandleIsOpenIsHeardByNobodyNotByTheNextHost) {
  SimulatedConsole console = WokenConsole();
  FakeQueues queues({});
  InputReportDelivery delivery;
  EXPECT_FALSE(delivery.Deliver(console, LATER, queues));
  // The text was taken from the console and handed to zero queues. That uses it up, which is why
  // the host that opens next finds nothing.
  EXPECT_FALSE(queues.sent.empty());
  queues.sent.clear();
  queues.Open();
  EXPECT_FALSE(delivery.CanMove(queues));
  EXPECT_FALSE(delivery.Deliver(console, LATER, queues));
  EXPECT_TRUE(queues.sent.empty());
}

TEST(InputReportDelivery, AnswersWaitWhileEveryQueueIsFullAndComeInOrderOnceOneHasRoom) {
  SimulatedConsole console = WokenConsole();
  FakeQueues queues({FULL, FULL});
  InputReportDelivery delivery;
  EXPECT_FALSE(delivery.Deliver(console, LATER, queues));
  EXPECT_TRUE(queues.sent.empty());
  // Waiting for room, not for the console: nothing new is taken meanwhile.
  EXPECT_EQ(delivery.NextDue(console), std::nullopt);
  EXPECT_FALSE(delivery.CanMove(queues));

  queues.ReadAll();
  EXPECT_TRUE(delivery.CanMove(queues));
  EXPECT_FALSE(delivery.Deliver(console, LATER, queues));
  // A second console woken the same way gives the expected statuses straight from TakeDue, so the
  // test compares order and completeness without fixing the model text's length.
  SimulatedConsole alone = WokenConsole();
  std::vector<std::uint8_t> expected;
  for (const InputReportBytes& report : alone.TakeDue(LATER).reports) {
    expected.push_back(report[STATUS_OFFSET]);
  }
  EXPECT_EQ(queues.sent, expected);
  // With nothing held back any more, the next due time is the console's own again.
  EXPECT_EQ(delivery.NextDue(console), console.NextDue());
}

TEST(InputReportDelivery, AConsoleGoingAwayDoesNotWaitForItsLastReportsToBeRead) {
  SimOptions options;
  options.unplugAt = 1;
  SimulatedConsole console = WokenConsole(options);
  FakeQueues queues({FULL});
  InputReportDelivery delivery;
  EXPECT_FALSE(delivery.Deliver(console, START, queues));
  // This second wake-up ends the text phase; the data report after it is number 1, which
  // `unplugAt` names, so the console starts leaving.
  console.Receive(WakeUpReport(), START);
  console.Receive(DataReport({S3Line(0)}), START);
  ASSERT_TRUE(console.Leaving());
  ASSERT_NE(console.NextDue(), std::nullopt);
  EXPECT_EQ(delivery.NextDue(console), console.NextDue());
  // True tells that the console has gone. The queue was never read, so a full one does not hold
  // this up.
  EXPECT_TRUE(delivery.Deliver(console, LATER, queues));
}

}  // namespace
}  // namespace tessavo::sim::test
