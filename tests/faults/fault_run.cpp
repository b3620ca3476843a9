// SPDX-License-Identifier: MIT
#include "tests/faults/fault_run.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/srecord_generator.h"
#include "tests/support/wait_bound.h"

namespace tessavo::test_faults {
namespace {

using Json = nlohmann::json;

// How long the updater waits for a console to connect and identify itself. Every case that never
// gets to a transfer ends this way, so for those it is short; the others get time to spare on a
// loaded machine.
constexpr const char* WAIT_TIMEOUT_NOT_IDENTIFIED = "2";
constexpr const char* WAIT_TIMEOUT_IDENTIFIED = "20";
constexpr int EXIT_NO_CONSOLE = 3;
constexpr std::chrono::seconds STOP_GRACE{10};
constexpr const char* SEARCHING_TEXT =
    "Please Hold Down Fixture Selection Key 8 and switch on Marvek Tessavo";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// The batcher's rule for a well-formed file: the header line alone, then a report ends after a line
// whose type is not '3' or after the 32nd line of type '3'.
std::vector<std::vector<std::string>> GroupIntoReports(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> reports;
  std::vector<std::string> current;
  unsigned type3 = 0;
  for (const std::string& line : lines) {
    current.push_back(line);
    const bool ends = line[0] == 'Z' || line[1] != '3' || ++type3 == 32;
    if (ends) {
      reports.push_back(std::move(current));
      current.clear();
      type3 = 0;
    }
  }
  return reports;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

void ReadEvents(const test_support::ChildProcess& cli, FaultRun& run) {
  const std::vector<std::string> lines = cli.StdoutLines();
  const std::vector<std::chrono::steady_clock::time_point> times = cli.StdoutLineTimes();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const Json event = Json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.contains("event")) {
      run.problems.push_back("not a JSON event: " + line);
      continue;
    }
    const std::string kind = event["event"];
    if (kind == "transfer") {
      run.transferText = event["text"];
    } else if (kind == "log") {
      run.log += event["text"].get<std::string>();
    } else if (kind == "progress" && i < times.size()) {
      run.sinceLastReport = cli.Ended() - times[i];
    } else if (kind == "console_done") {
      run.outcome = event["outcome"];
      run.reason = event["reason"];
    }
  }
}

void ReadRecord(const std::filesystem::path& path, FaultRun& run) {
  const Json record = Json::parse(test_support::FileText(path), nullptr, false);
  if (record.is_discarded()) {
    run.problems.push_back("the simulator's record " + path.string() + " is missing or not JSON");
    return;
  }
  run.acceptedLines = record["lines"].get<std::vector<std::string>>();
  for (const Json& report : record["reports"]) {
    run.outputReports.push_back(FromHex(report.get<std::string>()));
  }
}

// A sanitizer's report in a program's error output fails the run, whatever its exit code says.
void ReadErrors(const std::filesystem::path& path, const char* program, FaultRun& run) {
  std::istringstream errors(test_support::FileText(path));
  for (std::string line; std::getline(errors, line);) {
    if (line.find("Sanitizer") != std::string::npos || line.find("runtime error:") != std::string::npos) {
      run.problems.push_back(std::string(program) + ": " + line + " (see " + path.string() + ")");
      return;
    }
  }
}

std::filesystem::path MakeRunDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-faults-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

test_support::ChildOptions ErrorsTo(const std::filesystem::path& file) {
  return {.stderrTo = test_support::StderrTo::File, .stderrFile = file};
}

std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

std::vector<SentFile> WriteDataFiles(const std::filesystem::path& directory) {
  std::vector<SentFile> files;
  for (const auto& [name, records] : {std::pair{"short.dat", 100}, std::pair{"long.dat", 3000}}) {
    test_support::SRecordFileOptions options;
    options.dataRecords = static_cast<std::size_t>(records);
    const std::string text = test_support::SRecordFileText(options);
    const std::filesystem::path path = directory / name;
    std::ofstream(path, std::ios::binary) << text;
    files.push_back({path, GroupIntoReports(SplitLines(text))});
  }
  return files;
}

const SentFile& FileFor(const std::vector<SentFile>& files, DataFileKind kind) {
  return files.at(kind == DataFileKind::Short ? 0 : 1);
}

FaultRun RunFaultCase(const FaultCase& faultCase, const SentFile& file, const Programs& programs) {
  FaultRun run;
  run.directory = MakeRunDirectory();
  const std::filesystem::path bus = run.directory / "bus";
  std::filesystem::create_directory(bus);
  const std::filesystem::path record = run.directory / "record.json";

  const auto start = std::chrono::steady_clock::now();
  const char* waitTimeout =
      faultCase.expected.exitCode == EXIT_NO_CONSOLE ? WAIT_TIMEOUT_NOT_IDENTIFIED : WAIT_TIMEOUT_IDENTIFIED;
  std::vector<std::string> cliArgs = {programs.cli.string(), "update", file.path.string(), "--bus",
                                      bus.string(),          "--json"};
  if (std::find(faultCase.cliArgs.begin(), faultCase.cliArgs.end(), "--wait-timeout") ==
      faultCase.cliArgs.end()) {
    cliArgs.insert(cliArgs.end(), {"--wait-timeout", waitTimeout});
  }
  test_support::ChildProcess cli(Concat(cliArgs, faultCase.cliArgs), ErrorsTo(run.directory / "cli.err"));
  // The console is switched on only once the updater is looking for it: one already there at the
  // start would first have to be switched off.
  if (!cli.WaitForLine([](const std::string& line) { return line.find(SEARCHING_TEXT) != std::string::npos; },
                       test_support::GENEROUS)) {
    run.problems.push_back("the updater never started looking for a console");
  }
  {
    test_support::ChildProcess sim(
        Concat({programs.sim.string(), "--bus", bus.string(), "--record", record.string()},
               faultCase.simArgs),
        ErrorsTo(run.directory / "sim.err"));
    const auto left = faultCase.bound - (std::chrono::steady_clock::now() - start);
    run.end = cli.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(left));
    run.elapsed = std::chrono::steady_clock::now() - start;
    if (!run.end) {
      cli.Stop(STOP_GRACE);
    }
    // A console that was not switched off by the transfer's end is switched off now; its record
    // is written as it goes.
    sim.Stop(STOP_GRACE);
  }
  ReadEvents(cli, run);
  ReadRecord(record, run);
  ReadErrors(run.directory / "cli.err", "tessavo-cli", run);
  ReadErrors(run.directory / "sim.err", "tessavo-sim", run);
  return run;
}

}  // namespace tessavo::test_faults
