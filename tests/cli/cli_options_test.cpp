// SPDX-License-Identifier: MIT
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace tessavo::cli {
namespace {

// Checks how command lines become options, without starting a process: arguments go through the
// Parse helper into ParseCommandLine, which yields either a command or an exit code, along with
// the text meant for stdout and stderr. Tables cover wrong usage, the forms a device choice can
// take and the limits of numeric options. The single tests cover defaults, complete option sets,
// the bus taken from the environment and the simulator's settings. Device texts are also given
// straight to ParseDeviceChoice, which reports a refusal through a separate reason string.
struct Parsed {
  ParseOutcome outcome;
  std::string out;
  std::string err;
};

// Supplies the program name as argv[0], so callers list only what follows it. The environment's
// bus is passed as an argument and is null by default, which keeps the tests independent of the
// variables of the process they run in.
Parsed Parse(std::vector<std::string> args, const char* environmentBus = nullptr) {
  // Must come before the pointers are collected: inserting moves the strings, and pointers taken
  // earlier would dangle.
  args.insert(args.begin(), "tessavo-cli");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  std::ostringstream out;
  std::ostringstream err;
  Parsed parsed;
  parsed.outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, environmentBus);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Also set for the cases that are not errors: help and version give no command either, but end
  // with 0 instead of 2.
  int exitCode;
};

class WrongOrNoCommand : public testing::TestWithParam<UsageCase> {};

TEST_P(WrongOrNoCommand, EndsWithTheDocumentedExitCodeAndNoCommand) {
  const Parsed parsed = Parse(GetParam().args);
  // Checked apart from the exit code, because a caller tells "run this" from "stop now" by whether
  // a command is there.
  EXPECT_FALSE(parsed.outcome.command);
  EXPECT_EQ(parsed.outcome.exitCode, GetParam().exitCode) << parsed.err;
}

// Pairs of options that exclude each other are listed beside single bad values. The two report
// lengths lie just outside the accepted range of 4 to 65535. The names become part of the gtest
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongOrNoCommand,
    testing::Values(UsageCase{"NoCommand", {}, 2}, UsageCase{"UnknownCommand", {"flash", "x.dat"}, 2},
                    UsageCase{"UpdateWithoutFile", {"update"}, 2},
                    UsageCase{"UnknownOption", {"update", "x.dat", "--fast"}, 2},
                    UsageCase{"AnswerTimeoutNotANumber", {"update", "x.dat", "--answer-timeout", "soon"}, 2},
                    UsageCase{"AnswerTimeoutZero", {"update", "x.dat", "--answer-timeout", "0"}, 2},
                    UsageCase{"WaitTimeoutNegative", {"update", "x.dat", "--wait-timeout", "-1"}, 2},
                    UsageCase{"BusAndSimulate", {"update", "x.dat", "--bus", "/tmp", "--simulate"}, 2},
                    UsageCase{"SimOptionWithoutSimulate", {"update", "x.dat", "--sim-error-at", "3"}, 2},
                    UsageCase{"QuietAndVerbose", {"update", "x.dat", "--quiet", "--verbose"}, 2},
                    UsageCase{"QuietAndJson", {"update", "x.dat", "--quiet", "--json"}, 2},
                    UsageCase{"DeviceEmpty", {"update", "x.dat", "--device", ""}, 2},
                    UsageCase{"DeviceSerialEmpty", {"update", "x.dat", "--device", "serial="}, 2},
                    UsageCase{"DeviceUnknownKey", {"update", "x.dat", "--device", "bus=3"}, 2},
                    UsageCase{"DeviceAndAll", {"update", "x.dat", "--device", "port=1-2", "--all"}, 2},
                    UsageCase{"AllWithSimulate", {"update", "x.dat", "--all", "--simulate"}, 2},
                    UsageCase{"JigConsoleAndDevice",
                              {"update", "x.dat", "--jig-console", "/dev/hidraw1", "--device", "port=1-2"},
                              2},
                    UsageCase{
                        "JigConsoleAndAll", {"update", "x.dat", "--jig-console", "/dev/hidraw1", "--all"}, 2},
                    UsageCase{"RecordEmpty", {"update", "x.dat", "--record", ""}, 2},
                    UsageCase{"ReportLengthTooSmall", {"check", "x.dat", "--report-length", "3"}, 2},
                    UsageCase{"ReportLengthTooLarge", {"check", "x.dat", "--report-length", "65536"}, 2},
                    UsageCase{"Help", {"--help"}, 0}, UsageCase{"UpdateHelp", {"update", "--help"}, 0},
                    UsageCase{"Version", {"--version"}, 0}),
    [](const testing::TestParamInfo<UsageCase>& tested) { return std::string(tested.param.name); });

struct DeviceChoiceCase {
  const char* name;
  const char* text;
  std::optional<DeviceChoice> expected;  // nothing: wrong usage
};

class DeviceChoiceTest : public testing::TestWithParam<DeviceChoiceCase> {};

TEST_P(DeviceChoiceTest, NamesAPathASerialNumberOrAPort) {
  std::string whyNot;
  const std::optional<DeviceChoice> choice = ParseDeviceChoice(GetParam().text, whyNot);
  EXPECT_EQ(choice, GetParam().expected);
  // A reason is given exactly when the text is refused: a valid choice must leave whyNot empty,
  // and a refusal without a reason fails too.
  EXPECT_EQ(whyNot.empty(), GetParam().expected.has_value()) << whyNot;
}

using By = DeviceChoice::By;

// Only a leading lower-case "serial=" or "port=" selects by that key, and the rest is kept whole:
// "serial=a=b" gives the serial number "a=b". An equals sign later in a path changes nothing, so
// "/tmp/a=b/console.sock" stays a path. An unknown key such as "path=" is refused instead of being
// read as a file name, and so is "PORT=".
INSTANTIATE_TEST_SUITE_P(
    Texts, DeviceChoiceTest,
    testing::Values(DeviceChoiceCase{"Node", "/dev/hidraw3", DeviceChoice{By::Path, "/dev/hidraw3"}},
                    DeviceChoiceCase{"PathWithEquals", "/tmp/a=b/console.sock",
                                     DeviceChoice{By::Path, "/tmp/a=b/console.sock"}},
                    DeviceChoiceCase{"WindowsPath", R"(\\?\hid#vid_4242&pid_c003#7&1a=2)",
                                     DeviceChoice{By::Path, R"(\\?\hid#vid_4242&pid_c003#7&1a=2)"}},
                    DeviceChoiceCase{"Serial", "serial=TSV-00417", DeviceChoice{By::Serial, "TSV-00417"}},
                    DeviceChoiceCase{"SerialWithEquals", "serial=a=b", DeviceChoice{By::Serial, "a=b"}},
                    DeviceChoiceCase{"Port", "port=1-2.3", DeviceChoice{By::Port, "1-2.3"}},
                    DeviceChoiceCase{"WindowsLocation", "port=Port_#0002.Hub_#0001",
                                     DeviceChoice{By::Port, "Port_#0002.Hub_#0001"}},
                    DeviceChoiceCase{"Empty", "", std::nullopt},
                    DeviceChoiceCase{"EmptyPort", "port=", std::nullopt},
                    DeviceChoiceCase{"EmptySerial", "serial=", std::nullopt},
                    DeviceChoiceCase{"UnknownKey", "path=/dev/hidraw3", std::nullopt},
                    DeviceChoiceCase{"KeyInCapitals", "PORT=1-2", std::nullopt},
                    DeviceChoiceCase{"ControlCharacter", "port=1-2\n", std::nullopt}),
    [](const testing::TestParamInfo<DeviceChoiceCase>& tested) { return std::string(tested.param.name); });

TEST(CliOptions, VersionAndHelpGoToStdoutAndHelpListsTheExitCodes) {
  EXPECT_EQ(Parse({"--version"}).out, "tessavo-cli 1.1.0\n");
  const Parsed help = Parse({"update", "--help"});
  EXPECT_NE(help.out.find("--answer-timeout"), std::string::npos);
  // 130 is the customary exit code for a run ended by Ctrl+C, 128 plus signal number 2; finding it
  // shows that the help lists the exit codes.
  EXPECT_NE(help.out.find("130"), std::string::npos);
  EXPECT_NE(help.out.find("--wait-timeout"), std::string::npos);
}

TEST(CliOptions, UpdateDefaultsWaitForEverOnThePlatformBackend) {
  const Parsed parsed = Parse({"update", "fw.dat"});
  ASSERT_TRUE(parsed.outcome.command);
  // A reference into parsed, which therefore has to stay alive for all the checks below.
  const UpdateOptions& update = parsed.outcome.command->update;
  EXPECT_EQ(parsed.outcome.command->kind, CommandKind::Update);
  EXPECT_EQ(update.file, "fw.dat");
  EXPECT_EQ(update.answerTimeout, std::chrono::milliseconds(60000));
  // No value means no limit on the wait for a console; it is not the same as a limit of zero,
  // which the parser refuses.
  EXPECT_FALSE(update.waitTimeout);
  EXPECT_FALSE(update.backend.busDirectory);
  EXPECT_FALSE(update.backend.simulate);
  EXPECT_FALSE(update.device);
  EXPECT_FALSE(update.recordFile);
  EXPECT_FALSE(update.all);
}

TEST(CliOptions, UpdateTakesEveryOption) {
  // The two timeouts have different units: --answer-timeout counts milliseconds, so 1500 stays
  // 1500, while --wait-timeout counts seconds and takes fractions, so 2.5 becomes 2500 ms.
  const Parsed parsed =
      Parse({"update", "fw.dat", "--bus", "/tmp/bus", "--answer-timeout", "1500", "--wait-timeout", "2.5",
             "--device", "/tmp/bus/b.sock", "--keep-going", "--json", "--verbose"});
  ASSERT_TRUE(parsed.outcome.command) << parsed.err;
  const UpdateOptions& update = parsed.outcome.command->update;
  EXPECT_EQ(update.backend.busDirectory, "/tmp/bus");
  EXPECT_EQ(update.answerTimeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(update.waitTimeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(update.device, (DeviceChoice{DeviceChoice::By::Path, "/tmp/bus/b.sock"}));
  // Needs a second command line, because --all together with --device is wrong usage.
  const Parsed jig = Parse({"update", "fw.dat", "--all", "--record", "/var/log/updates.jsonl"});
  ASSERT_TRUE(jig.outcome.command) << jig.err;
  EXPECT_TRUE(jig.outcome.command->update.all);
  EXPECT_EQ(jig.outcome.command->update.recordFile, "/var/log/updates.jsonl");
  EXPECT_TRUE(update.keepGoing);
  EXPECT_TRUE(update.json);
  EXPECT_TRUE(update.verbose);
}

// What the jig tells each of its processes: the console's path exactly as it found it (never read as
// serial=… or port=…, control characters and all), and the file after "--" whatever its name.
TEST(CliOptions, AJigProcessTakesItsConsoleByItsExactPathAndTheFileAfterTheDoubleDash) {
  // The path is chosen to be misread: through --device, "serial=" would select a serial number and
  // a control character would be refused. Without the double dash, "--help" would ask for the help
  // text instead of naming a file.
  const Parsed parsed = Parse({"update", "--jig-console", "serial=S\t1", "--json", "--", "--help"});
  ASSERT_TRUE(parsed.outcome.command) << parsed.err;
  const UpdateOptions& update = parsed.outcome.command->update;
  EXPECT_EQ(update.file, "--help");
  EXPECT_EQ(update.jigConsole, "serial=S\t1");
  // The jig's path also fills the device choice, always as a path, so the device to use is found
  // in the same field as with --device.
  EXPECT_EQ(update.device, (DeviceChoice{DeviceChoice::By::Path, "serial=S\t1"}));
  EXPECT_TRUE(update.json);
  EXPECT_FALSE(Parse({"update", "fw.dat"}).outcome.command->update.jigConsole);
}

#ifndef _WIN32
TEST(CliOptions, TheBusComesFromTheEnvironmentUnlessNamedOrSimulated) {
  EXPECT_EQ(Parse({"update", "fw.dat"}, "/env/bus").outcome.command->update.backend.busDirectory, "/env/bus");
  // With both given, the command line wins over the environment.
  EXPECT_EQ(
      Parse({"update", "fw.dat", "--bus", "/arg"}, "/env/bus").outcome.command->update.backend.busDirectory,
      "/arg");
  // A simulated run drops the environment's bus silently, whereas an explicit --bus beside
  // --simulate is refused with exit code 2. A bus set for the whole session therefore does not get
  // in the way of --simulate.
  EXPECT_FALSE(
      Parse({"update", "fw.dat", "--simulate"}, "/env/bus").outcome.command->update.backend.busDirectory);
  EXPECT_EQ(Parse({"list"}, "/env/bus").outcome.command->list.backend.busDirectory, "/env/bus");
}
#else
// Windows has no virtual bus: its help does not offer one, and TESSAVO_BUS (which wine passes on
// from Linux) is not taken; --bus itself is still read, to say why it cannot work.
TEST(CliOptions, WindowsOffersNoBusAndIgnoresTheEnvironments) {
  EXPECT_FALSE(Parse({"update", "fw.dat"}, "/env/bus").outcome.command->update.backend.busDirectory);
  EXPECT_FALSE(Parse({"list"}, "/env/bus").outcome.command->list.backend.busDirectory);
  EXPECT_EQ(
      Parse({"update", "fw.dat", "--bus", "/arg"}, "/env/bus").outcome.command->update.backend.busDirectory,
      "/arg");
  // Both commands are checked because each has a help text of its own in which the bus could turn
  // up.
  for (const char* command : {"update", "list"}) {
    const Parsed help = Parse({command, "--help"});
    EXPECT_EQ(help.out.find("--bus"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("TESSAVO_BUS"), std::string::npos) << help.out;
  }
}
#endif

// "/firmware/v4.dat" is a path on Windows too (root-relative; the usual form under wine), never an
// option; and no "/x" option is taken for one.
TEST(CliOptions, ArgumentsStartingWithASlashAreFiles) {
  const Parsed update = Parse({"update", "/firmware/v4.dat"});
  ASSERT_TRUE(update.outcome.command) << update.err;
  EXPECT_EQ(update.outcome.command->update.file, "/firmware/v4.dat");
  const Parsed check = Parse({"check", "/firmware/v4.dat"});
  ASSERT_TRUE(check.outcome.command) << check.err;
  EXPECT_EQ(check.outcome.command->check.file, "/firmware/v4.dat");
  // The file is already given, so "/json" must end in wrong usage; were it read as a spelling of
  // --json, this line would be accepted.
  EXPECT_EQ(Parse({"update", "fw.dat", "/json"}).outcome.exitCode, 2);
}

TEST(CliOptions, SimulatedConsoleKeepsItsOwnDefaultsForWhatIsNotGiven) {
  const Parsed parsed = Parse({"update", "fw.dat", "--simulate", "--sim-model", "Marvek TESSAVO Z9",
                               "--sim-error-at", "3", "--sim-latency", "20"});
  ASSERT_TRUE(parsed.outcome.command) << parsed.err;
  const sim::SimOptions& sim = parsed.outcome.command->update.backend.sim;
  // The untouched fields are compared with a fresh SimOptions and not with written-out numbers, so
  // a changed simulator default needs no change here. The appearance delay is the exception: its
  // 500 ms are fixed by this test.
  const sim::SimOptions defaults;
  EXPECT_EQ(sim.modelText, "Marvek TESSAVO Z9");
  EXPECT_EQ(sim.errorAt, 3U);
  EXPECT_EQ(sim.latency, std::chrono::milliseconds(20));
  EXPECT_EQ(sim.unplugAt, defaults.unplugAt);
  EXPECT_EQ(sim.repeatAt, defaults.repeatAt);
  EXPECT_EQ(sim.consoles, defaults.consoles);
  // Switched on after the updater has started, as a technician would.
  EXPECT_EQ(sim.appearDelay, std::chrono::milliseconds(500));
  EXPECT_EQ(sim.outputReportByteLength, defaults.outputReportByteLength);
}

// Covers the simulator options whose values are counts or positions as well as a delay;
// --sim-identify-delay is in milliseconds, so 1500 arrives as 1500 ms.
TEST(CliOptions, SimulatedConsoleTakesTheHangingMisbehaviours) {
  const Parsed parsed =
      Parse({"update", "fw.dat", "--simulate", "--sim-text-at", "2", "--sim-text-times", "50000",
             "--sim-chatter-at", "3", "--sim-talk-at", "4", "--sim-identify-delay", "1500"});
  ASSERT_TRUE(parsed.outcome.command) << parsed.err;
  const sim::SimOptions& sim = parsed.outcome.command->update.backend.sim;
  EXPECT_EQ(sim.textTimes, 50000U);
  EXPECT_EQ(sim.chatterAt, 3U);
  EXPECT_EQ(sim.talkAt, 4U);
  EXPECT_EQ(sim.identifyDelay, std::chrono::milliseconds(1500));
}

TEST(CliOptions, CheckTakesTheReportLength) {
  const Parsed parsed = Parse({"check", "fw.dat", "--report-length", "64"});
  ASSERT_TRUE(parsed.outcome.command);
  EXPECT_EQ(parsed.outcome.command->kind, CommandKind::Check);
  EXPECT_EQ(parsed.outcome.command->check.reportLength, 64U);
  // Without the option, the check assumes a report length of 2244.
  EXPECT_EQ(Parse({"check", "fw.dat"}).outcome.command->check.reportLength, 2244U);
}

// Every numeric option: what is out of range, not finite or not a number is refused with exit 2 and
// one sentence that names the option and the accepted range; the limits themselves are taken.
struct NumberCase {
  // The order is fixed: command, file, option, value, then extras. The test and the name generator
  // read the option at index 2 and the value at index 3, so a case with fewer than four entries
  // would read past the end.
  std::vector<std::string> args;
  bool accepted;
};

class NumericLimits : public testing::TestWithParam<NumberCase> {};

TEST_P(NumericLimits, AreTakenOrRefusedWithAPlainSentence) {
  const Parsed parsed = Parse(GetParam().args);
  if (GetParam().accepted) {
    EXPECT_TRUE(parsed.outcome.command) << parsed.err;
    // An accepted value produces no error sentence, so the checks below apply to refusals only.
    return;
  }
  EXPECT_FALSE(parsed.outcome.command);
  EXPECT_EQ(parsed.outcome.exitCode, 2);
  const std::string& option = GetParam().args[2];
  EXPECT_NE(parsed.err.find(option + ": expected "), std::string::npos) << parsed.err;
  // The value is quoted just as it was typed, so "99999999999999999999" must come back with all
  // its digits and not as a rounded or wrapped number.
  EXPECT_NE(parsed.err.find("got '" + GetParam().args[3] + "'"), std::string::npos) << parsed.err;
  // Keeps limits readable: 86400000 printed as a floating-point number with default stream
  // settings would come out as 8.64e+07.
  EXPECT_EQ(parsed.err.find("e+"), std::string::npos) << parsed.err;
  EXPECT_EQ(parsed.err.find("not in range"), std::string::npos) << parsed.err;
}

std::vector<NumberCase> NumberCases() {
  std::vector<NumberCase> cases;
  // Extra arguments go to the end, so that option and value keep the positions the test relies on.
  const auto add = [&cases](const char* /*what*/, const char* command, const char* option, const char* value,
                            bool accepted, std::vector<std::string> more = {}) {
    std::vector<std::string> args{command, "x.dat", option, value};
    args.insert(args.end(), more.begin(), more.end());
    cases.push_back({args, accepted});
  };
  // Both options share the range of 1 ms to one day: 24 * 60 * 60 * 1000 = 86400000. Each limit is
  // tried along with the first value outside it.
  for (const char* option : {"--answer-timeout", "--report-timeout"}) {
    add("AtLeast1", "update", option, "1", true);
    add("AtMostADay", "update", option, "86400000", true);
    add("Zero", "update", option, "0", false);
    add("BeyondADay", "update", option, "86400001", false);
    add("Overflowing", "update", option, "99999999999999999999999", false);
    add("AboveWhatFits", "update", option, "99999999999999999999", false);  // 20 digits, above 2^64-1
    add("Negative", "update", option, "-5", false);
    add("Fraction", "update", option, "1.5", false);
    add("Word", "update", option, "soon", false);
  }
  add("WaitSmall", "update", "--wait-timeout", "0.001", true);
  // The upper limit is a week in seconds: 7 * 24 * 60 * 60 = 604800.
  add("WaitAWeek", "update", "--wait-timeout", "604800", true);
  add("WaitZero", "update", "--wait-timeout", "0", false);
  add("WaitNegative", "update", "--wait-timeout", "-1", false);
  // Far above the week, and large enough to overflow a careless conversion: in nanoseconds it is
  // about 9.2e21, while a signed 64-bit number ends near 9.2e18.
  add("WaitOverflowing", "update", "--wait-timeout", "9223372036854", false);
  // "nan" needs a case of its own because every ordered comparison with it is false, so a check
  // written as "below the minimum or above the maximum" would let it through.
  add("WaitNan", "update", "--wait-timeout", "nan", false);
  add("WaitInfinite", "update", "--wait-timeout", "inf", false);
  add("WaitHex", "update", "--wait-timeout", "0x10", false);
  add("WaitTrailing", "update", "--wait-timeout", "5s", false);
  add("ReportLength4", "check", "--report-length", "4", true);
  add("ReportLength65535", "check", "--report-length", "65535", true);
  add("ReportLength3", "check", "--report-length", "3", false);
  add("ReportLength65536", "check", "--report-length", "65536", false);
  add("ReportLengthAboveWhatFits", "check", "--report-length", "99999999999999999999", false);
  // --simulate is added because a simulator option without it is wrong usage anyway; the case
  // would then be refused for that and not for its number.
  add("SimErrorAtZero", "update", "--sim-error-at", "0", false, {"--simulate"});
  // 4294967296 is 2^32, one more than an unsigned 32-bit number holds; cut to 32 bits it would
  // turn into 0.
  add("SimErrorAtHuge", "update", "--sim-error-at", "4294967296", false, {"--simulate"});
  add("SimLatencyNegative", "update", "--sim-latency", "-1", false, {"--simulate"});
  add("SimOutputLength3", "update", "--sim-output-length", "3", false, {"--simulate"});
  add("SimConsolesZero", "update", "--sim-consoles", "0", false, {"--simulate"});
  add("SimLatencyAboveWhatFits", "update", "--sim-latency", "99999999999999999999", false, {"--simulate"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, NumericLimits, testing::ValuesIn(NumberCases()),
                         [](const testing::TestParamInfo<NumberCase>& tested) {
                           // Drops the two dashes and joins option and value. gtest wants names of
                           // letters, digits and underscores, so other characters are replaced
                           // below: "--wait-timeout" with "0.001" becomes "wait_timeout_0_001".
                           std::string name = tested.param.args[2].substr(2) + "_" + tested.param.args[3];
                           for (char& c : name) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                               c = '_';
                             }
                           }
                           // The index keeps names unique even when two values look alike after
                           // the replacement. The first --wait-timeout case follows two rounds of
                           // nine cases, so its name ends in "_18".
                           return name + "_" + std::to_string(tested.index);
                         });

}  // namespace
}  // namespace tessavo::cli
