// SPDX-License-Identifier: MIT
// A window's bound on waiting console texts: a flood is cut at the bound and counted, the count is
// handed out once, and a final status always passes.

#include "device/queued_text_bound.h"

#include <gtest/gtest.h>

#include "transfer/wire_format.h"

namespace tessavo::test {
namespace {

const DeviceReport TEXT{STATUS_TEXT_END, std::string("Erasing")};
const DeviceReport ACK{STATUS_ACK, std::nullopt};

TEST(QueuedTextBoundTest, TextsBeyondTheBoundAreDroppedAndCountedOnceFinalStatusesAlwaysPass) {
  QueuedTextBound bound(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(bound.Admit(TEXT));
  }
  EXPECT_FALSE(bound.Admit(TEXT));
  EXPECT_FALSE(bound.Admit(TEXT));
  EXPECT_TRUE(bound.Admit(ACK));
  EXPECT_TRUE(bound.Admit({STATUS_NONE, std::nullopt, ReportOrigin::TimedOut}));

  // The count comes with the first report taken, and only then.
  EXPECT_EQ(bound.Take(TEXT), 2U);
  EXPECT_EQ(bound.Take(TEXT), 0U);
  // One text taken frees one place; the next one over the bound is counted afresh.
  EXPECT_TRUE(bound.Admit(TEXT));
  EXPECT_TRUE(bound.Admit(TEXT));
  EXPECT_FALSE(bound.Admit(TEXT));
  EXPECT_EQ(bound.Take(ACK), 1U);
}

TEST(QueuedTextBoundTest, AWithdrawnOrClearedTextFreesItsPlaceAndIsNotCountedAsDropped) {
  QueuedTextBound bound(1);
  ASSERT_TRUE(bound.Admit(TEXT));
  bound.Withdraw(TEXT);
  ASSERT_TRUE(bound.Admit(TEXT));
  EXPECT_FALSE(bound.Admit(TEXT));
  bound.Clear();
  EXPECT_TRUE(bound.Admit(TEXT));
  EXPECT_EQ(bound.Take(TEXT), 0U);
}

TEST(QueuedTextBoundTest, TheLogLineSaysTheCount) {
  EXPECT_EQ(DroppedTextsLine(45000),
            "45000 messages from the console dropped: they came faster than they could be shown");
}

}  // namespace
}  // namespace tessavo::test
