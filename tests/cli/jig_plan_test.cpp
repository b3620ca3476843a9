// SPDX-License-Identifier: MIT
// The jig's decisions: which console gets a process, when the jig is done, what each process is told.

#include "cli/jig_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessavo::cli {
namespace {

JigConsole On(const std::string& port) {
  return {"/dev/hidraw-" + port, port};
}

// Keeps the order of the consoles, so comparing with a LabelList checks the order Scan() returns
// as well as which consoles it picked.
std::vector<std::string> Labels(const std::vector<JigConsole>& consoles) {
  std::vector<std::string> labels;
  for (const JigConsole& console : consoles) {
    labels.push_back(console.label);
  }
  return labels;
}

using LabelList = std::vector<std::string>;

TEST(JigPlan, AConsoleOnBeforeTheJigStartedIsTakenOnlyAfterItCameBack) {
  JigPlan plan(false);
  // The first scan only sets what was there at the start; 1-1 is in it and is not taken.
  EXPECT_EQ(Labels(plan.Scan({On("1-1")})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-2")})), LabelList{"1-2"});
  // A scan without 1-1 is what lets the next one take it: the plan learns that a console left only
  // from its absence here.
  EXPECT_EQ(Labels(plan.Scan({On("1-2")})), LabelList{});
  // 1-2 is listed as well but was taken two scans ago and never left, so only 1-1 is returned.
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-2")})), LabelList{"1-1"});
  EXPECT_TRUE(plan.Running());
  EXPECT_FALSE(plan.Done());
}

TEST(JigPlan, WithoutKeepGoingEachConsoleOnceAndDoneWhenAllEnded) {
  JigPlan plan(false);
  EXPECT_EQ(Labels(plan.Scan({})), LabelList{});
  EXPECT_FALSE(plan.Done()) << "nothing served yet: it waits";
  EXPECT_EQ(Labels(plan.Scan({On("1-1")})), LabelList{"1-1"});
  // One that appears while another is being served joins in.
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-2")})), LabelList{"1-2"});
  plan.Ended("/dev/hidraw-1-1");
  EXPECT_FALSE(plan.Done());
  plan.Ended("/dev/hidraw-1-2");
  EXPECT_TRUE(plan.Done());
  // Gone and back, or a new one: the jig is done and takes none.
  EXPECT_EQ(Labels(plan.Scan({})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-3")})), LabelList{});
}

TEST(JigPlan, WithKeepGoingAConsoleIsTakenAgainEachTimeItComesBack) {
  JigPlan plan(true);
  EXPECT_EQ(Labels(plan.Scan({})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({On("2-4")})), LabelList{"2-4"});
  plan.Ended("/dev/hidraw-2-4");
  EXPECT_FALSE(plan.Done());
  // Still there after its update (waiting to be switched off): not again.
  EXPECT_EQ(Labels(plan.Scan({On("2-4")})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({On("2-4")})), LabelList{"2-4"});
}

TEST(JigPlan, AfterStopServingNothingIsStartedAndItIsDoneOnceNothingRuns) {
  JigPlan plan(true);
  plan.Scan({});
  EXPECT_EQ(Labels(plan.Scan({On("1-1")})), LabelList{"1-1"});
  plan.StopServing();
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-2")})), LabelList{});
  ASSERT_EQ(plan.NotTaken().size(), 1U) << "one it saw and did not take";
  EXPECT_EQ(plan.NotTaken()[0].label, "1-2");
  EXPECT_FALSE(plan.Done());
  plan.Ended("/dev/hidraw-1-1");
  EXPECT_TRUE(plan.Done());
}

TEST(JigPlan, AConsoleThisUserMayNotOpenIsTakenOnceItCanBeAndNamedUntilThen) {
  JigPlan plan(false);
  plan.Scan({});
  JigConsole locked = On("1-1");
  locked.mayNotOpen = true;
  EXPECT_EQ(Labels(plan.Scan({locked, On("1-2")})), LabelList{"1-2"});
  ASSERT_EQ(plan.NotTaken().size(), 1U);
  EXPECT_EQ(plan.NotTaken()[0].label, "1-1");
  EXPECT_EQ(plan.NotTaken()[0].why, "this user may not open it");
  EXPECT_EQ(Labels(plan.Scan({locked, On("1-2")})), LabelList{});
  EXPECT_EQ(Labels(plan.Scan({On("1-1"), On("1-2")})), LabelList{"1-1"});
  EXPECT_TRUE(plan.NotTaken().empty());
}

TEST(JigPlan, TwoConsolesThatSayTheSameAreTwo) {
  JigPlan plan(false);
  plan.Scan({});
  const JigConsole first{"/dev/hidraw1", "1-1"};
  const JigConsole second{"/dev/hidraw2", "1-1"};
  EXPECT_EQ(plan.Scan({first, second}).size(), 2U);
}

TEST(JigConsoles, KnowsAConsoleByPathLabelsItByPortElsePathAndSkipsTheRest) {
  auto console = [](std::string path, std::string serial, std::string port) {
    InterfaceInfo info;
    info.path = std::move(path);
    info.isConsole = true;
    info.identity.serialNumber = std::move(serial);
    info.identity.port = std::move(port);
    return info;
  };
  InterfaceInfo keyboard = console("/dev/hidraw0", "", "1-9");
  keyboard.isConsole = false;
  InterfaceInfo locked = console("/dev/hidraw5", "", "1-8");
  locked.permissionDenied = true;
  InterfaceInfo lockedKeyboard = keyboard;
  lockedKeyboard.permissionDenied = true;
  lockedKeyboard.attributes = HidAttributes{.vendorId = 0x046d, .productId = 0xc31c};
  // Locked, and the system does not list its ids: it may be a console, and is named as one.
  InterfaceInfo lockedUnknown = console("/dev/hidraw6", "", "1-7");
  lockedUnknown.isConsole = false;
  lockedUnknown.permissionDenied = true;
  const std::vector<JigConsole> consoles = JigConsoles(
      {keyboard, lockedKeyboard, console("/dev/hidraw1", "S1", "1-2.3"), console("/dev/hidraw2", "S2", ""),
       locked, console("/dev/hidraw3", "", ""), lockedUnknown});
  ASSERT_EQ(consoles.size(), 5U);
  EXPECT_EQ(consoles[0].path, "/dev/hidraw1");
  EXPECT_EQ(consoles[0].label, "1-2.3");
  EXPECT_EQ(consoles[1].label, "/dev/hidraw2");
  EXPECT_EQ(consoles[2].path, "/dev/hidraw5");
  EXPECT_TRUE(consoles[2].mayNotOpen);
  EXPECT_EQ(consoles[3].label, "/dev/hidraw3");
  EXPECT_FALSE(consoles[3].mayNotOpen);
  EXPECT_EQ(consoles[4].label, "1-7");
  EXPECT_TRUE(consoles[4].mayNotOpen);
}

TEST(JigChildArguments, HandEachProcessItsOwnConsoleAndWhatTheJigWasTold) {
  UpdateOptions options;
  options.file = "fw.dat";
  options.backend.busDirectory = "/tmp/bus";
  options.answerTimeout = std::chrono::milliseconds(1500);
  options.recordFile = "/var/log/updates.jsonl";
  options.keepGoing = true;
  options.all = true;
  options.verbose = true;
  options.waitTimeout = std::chrono::milliseconds(2500);
  options.file = "-fw.dat";
  const std::vector<std::string> arguments = JigChildArguments(options, "/dev/hidraw1");
  const std::vector<std::string> start = {"update", "--jig-console", "/dev/hidraw1", "--json"};
  ASSERT_GE(arguments.size(), start.size() + 2);
  EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 4), start);
  // The file last, after "--", whatever its name looks like.
  EXPECT_EQ(std::vector<std::string>(arguments.end() - 2, arguments.end()), (LabelList{"--", "-fw.dat"}));
  auto valueOf = [&](const std::string& option) {
    const auto found = std::ranges::find(arguments, option);
    return found == arguments.end() || found + 1 == arguments.end() ? std::string("(none)") : *(found + 1);
  };
  EXPECT_EQ(valueOf("--bus"), "/tmp/bus");
  EXPECT_EQ(valueOf("--answer-timeout"), "1500");
  EXPECT_EQ(valueOf("--record"), "/var/log/updates.jsonl");
  EXPECT_EQ(valueOf("--wait-timeout"), "2.500");
  EXPECT_EQ(std::ranges::count(arguments, "--verbose"), 1);
  // One console per process: never the jig again, never another console after this one.
  EXPECT_EQ(std::ranges::count(arguments, "--all"), 0);
  EXPECT_EQ(std::ranges::count(arguments, "--keep-going"), 0);
}

}  // namespace
}  // namespace tessavo::cli
