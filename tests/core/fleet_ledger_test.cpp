// SPDX-License-Identifier: MIT
// The ledger: each console's state from its attempts, who is one console, and the order of the rows.

#include "transfer/fleet_ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessavo {
namespace {

// Checks how FleetLedger turns recorded attempts into one row for each console, with a state and a
// history. LineOf makes the line and OrderOf the place in time it is filed under; Add takes both,
// and Rows judges the consoles against an optional target digest. The table runs one console
// through a list of attempts, and the tests after it cover the last completed update, late lines,
// and how consoles are told apart and sorted.
const std::string SHA_A(64, 'a');
const std::string SHA_B(64, 'b');

struct Attempt {
  const char* outcome;
  std::string sha256;
};

RecordedLine LineOf(const std::string& serial, const Attempt& attempt, int second) {
  RecordedLine line;
  // The second is put behind a fixed zero, so it must be a single digit, 0 to 9.
  line.time = "2027-01-02T10:00:0" + std::to_string(second) + ".000Z";
  line.serial = serial;
  line.outcome = attempt.outcome;
  line.fileSha256 = attempt.sha256;
  return line;
}

// The other numbers stay zero, so the second alone decides which line is later. Pass the same
// second to LineOf, or the time text and the order disagree.
LineOrder OrderOf(int second) {
  return LineOrder{RecordTime{1'800'000'000 + second, 0}, 0};
}

struct StateCase {
  const char* name;
  std::vector<Attempt> attempts;  // in time order
  // Without a value there is no target, and a completed last attempt is current whatever its file.
  std::optional<std::string> target;
  FleetState state;
};

class ConsoleState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ConsoleState, FollowsItsLastAttempt) {
  FleetLedger ledger;
  int second = 0;
  for (const Attempt& attempt : GetParam().attempts) {
    ledger.Add(OrderOf(second), LineOf("TSV-1", attempt, second));
    ++second;
  }
  const std::vector<FleetRow> rows = ledger.Rows(GetParam().target);
  // All attempts carry the same serial number, so they must fall into a single row.
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(FleetStateName(rows[0].state), FleetStateName(GetParam().state));
  // Failed attempts count as well as completed ones.
  EXPECT_EQ(rows[0].history->attempts, GetParam().attempts.size());
}

// The last attempt alone decides. Any outcome but "completed", even an unknown or empty one, gives
// Interrupted, also when the target was completed before. A completed one is Current if its digest
// equals the target in either letter case, else Outdated: after SHA_B and then SHA_A, a console
// with target SHA_B is Outdated. An empty digest matches no target.
INSTANTIATE_TEST_SUITE_P(
    Attempts, ConsoleState,
    ::testing::Values(
        StateCase{"Completed", {{"completed", SHA_A}}, std::nullopt, FleetState::Current},
        StateCase{"CutShortByAnUnplug",
                  {{"completed", SHA_A}, {"console_gone", SHA_B}},
                  std::nullopt,
                  FleetState::Interrupted},
        StateCase{"ConsoleError", {{"console_error", SHA_A}}, std::nullopt, FleetState::Interrupted},
        StateCase{"Interrupted", {{"interrupted", SHA_A}}, SHA_A, FleetState::Interrupted},
        StateCase{"Cancelled", {{"cancelled", SHA_A}}, std::nullopt, FleetState::Interrupted},
        StateCase{"FileRefused", {{"file_refused", ""}}, std::nullopt, FleetState::Interrupted},
        StateCase{
            "AnOutcomeOfANewerUpdater", {{"verified_twice", SHA_A}}, std::nullopt, FleetState::Interrupted},
        StateCase{"NoOutcome", {{"", SHA_A}}, std::nullopt, FleetState::Interrupted},
        StateCase{"DoneAgainAfterACut",
                  {{"console_gone", SHA_A}, {"completed", SHA_A}},
                  SHA_A,
                  FleetState::Current},
        StateCase{"TheTarget", {{"completed", SHA_A}}, SHA_A, FleetState::Current},
        StateCase{"TheTargetInCapitals", {{"completed", SHA_A}}, std::string(64, 'A'), FleetState::Current},
        StateCase{"AnotherFile", {{"completed", SHA_A}}, SHA_B, FleetState::Outdated},
        StateCase{"TheTargetOnceThenAnother",
                  {{"completed", SHA_B}, {"completed", SHA_A}},
                  SHA_B,
                  FleetState::Outdated},
        StateCase{"AFileOfUnknownDigest", {{"completed", ""}}, SHA_A, FleetState::Outdated},
        StateCase{"CutShortWithTheTarget",
                  {{"completed", SHA_A}, {"write_failed", SHA_A}},
                  SHA_A,
                  FleetState::Interrupted}),
    [](const ::testing::TestParamInfo<StateCase>& tested) { return std::string(tested.param.name); });

TEST(FleetLedger, KeepsTheLastCompletedUpdateBesideALaterFailedAttempt) {
  FleetLedger ledger;
  ledger.Add(OrderOf(1), LineOf("TSV-1", {"completed", SHA_A}, 1));
  ledger.Add(OrderOf(2), LineOf("TSV-1", {"completed", SHA_B}, 2));
  ledger.Add(OrderOf(3), LineOf("TSV-1", {"console_gone", SHA_A}, 3));
  // The rows are gone at the end of this statement, so the reference relies on the history living
  // on in the ledger.
  const ConsoleHistory& history = *ledger.Rows(std::nullopt).at(0).history;
  ASSERT_NE(history.LastCompleted(), nullptr);
  // SHA_B is the later of the two completed files; the cut attempt with SHA_A must not replace it.
  EXPECT_EQ(history.LastCompleted()->fileSha256, SHA_B);
  EXPECT_EQ(history.lastAttempt.outcome, "console_gone");
}

// Lines that come out of order (a clock set back) take their place by their order.
TEST(FleetLedger, ALateLineTakesItsPlaceByItsOrder) {
  FleetLedger ledger;
  ledger.Add(OrderOf(5), LineOf("TSV-1", {"console_gone", SHA_B}, 5));
  ledger.Add(OrderOf(3), LineOf("TSV-1", {"completed", SHA_A}, 3));
  // This line arrives last but is the oldest. It must displace neither the failed attempt of
  // second 5 nor the completed update of second 3, so SHA_A stays the last completed file.
  ledger.Add(OrderOf(1), LineOf("TSV-1", {"completed", SHA_B}, 1));
  const std::vector<FleetRow> rows = ledger.Rows(std::nullopt);
  EXPECT_EQ(rows.at(0).state, FleetState::Interrupted);
  ASSERT_NE(rows[0].history->LastCompleted(), nullptr);
  EXPECT_EQ(rows[0].history->LastCompleted()->fileSha256, SHA_A);
}

// A serial number is one console on every machine; without one, a port is a console only on its
// own machine. The consoles to act on come first.
TEST(FleetLedger, TellsConsolesBySerialElseByPortAndMachineAndListsThoseToActOnFirst) {
  FleetLedger ledger;
  const auto add = [&ledger](int second, const std::string& serial, const std::string& port,
                             const std::string& machine, const char* outcome) {
    RecordedLine line = LineOf(serial, {outcome, SHA_A}, second);
    line.port = port;
    line.machine = machine;
    // Only the line of second 2 lacks a model, to show that an empty one does not wipe out the
    // model known before.
    line.model = second == 2 ? "" : "Marvek TESSAVO A4";
    ledger.Add(OrderOf(second), line);
  };
  add(1, "TSV-2", "1-1", "jig-1", "completed");
  add(2, "TSV-2", "1-4", "laptop", "console_gone");  // the same console, moved: it names no model
  add(3, "", "1-1", "jig-1", "completed");
  // The same port as the line before but another machine, so without a serial number it is another
  // console.
  add(4, "", "1-1", "jig-2", "console_error");
  add(5, "TSV-1", "1-1", "jig-1", "completed");
  // Every line carries SHA_A, so the completed consoles are current and none is outdated.
  const std::vector<FleetRow> rows = ledger.Rows(SHA_A);
  std::vector<std::string> order;
  for (const FleetRow& row : rows) {
    order.push_back(std::string(FleetStateName(row.state)) + " " + row.history->serial + "/" +
                    row.history->port + "/" + row.history->machine);
  }
  // Interrupted rows come before current ones, and within each state the console with a serial
  // number comes first here. Its port and machine are empty in the row, because they do not tell
  // it apart.
  EXPECT_EQ(order, (std::vector<std::string>{"interrupted TSV-2//", "interrupted /1-1/jig-2",
                                             "current TSV-1//", "current /1-1/jig-1"}));
  EXPECT_EQ(rows[0].history->attempts, 2U);
  EXPECT_EQ(rows[0].history->model, "Marvek TESSAVO A4");
  // Where a numbered console was last updated is found in its last attempt.
  EXPECT_EQ(rows[0].history->lastAttempt.machine, "laptop");
}

}  // namespace
}  // namespace tessavo
