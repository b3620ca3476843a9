// SPDX-License-Identifier: MIT
// Figures of `tessavo-cli fleet` on a company's ledger: 10,000 consoles with 100 attempts each, a
// million lines in 20 files (one a machine, their lines interleaved in time), the files read from
// the page cache. Beside it the same consoles with 10 attempts each: the peak memory goes with the
// consoles, not with the lines. Every figure is printed with its goal; nothing here fails on a
// missed goal.
//
// Goals: under 2 s for the million lines; peak memory bounded by the consoles (the two runs alike).

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/run_to_end.h"
#include "transfer/update_record.h"

namespace tessavo::bench {
namespace {

constexpr unsigned CONSOLES = 10'000;
constexpr unsigned MACHINES = 20;
constexpr std::int64_t FIRST_TIME = 1'767'225'600;  // 2026-01-01T00:00:00Z

std::filesystem::path MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-fleet-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

// One line as the updater writes it. Attempt `attempt` of console `console` is on machine
// (console + attempt) % MACHINES; one in seven is cut short by an unplug.
std::string Line(unsigned console, unsigned attempt) {
  const std::int64_t time = FIRST_TIME + static_cast<std::int64_t>(attempt) * 20'000 + console;
  const bool completed = (console + attempt) % 7 != 0;
  const unsigned version = attempt / 10;
  char serial[16];
  (void)std::snprintf(serial, sizeof serial, "TSV-%05u", console);
  char sha[65];
  for (unsigned at = 0; at < 64; ++at) {
    sha[at] = "0123456789abcdef"[(version * 7 + at * 3) % 16];
  }
  sha[64] = '\0';
  const unsigned machine = (console + attempt) % MACHINES;
  std::string line =
      "{\"time\":\"" +
      IsoUtcTime(std::chrono::system_clock::time_point(std::chrono::seconds(time) +
                                                       std::chrono::milliseconds(console % 1000))) +
      "\",\"machine\":\"jig-" + std::to_string(machine) +
      "\",\"program\":\"tessavo-cli\",\"model\":\"Marvek TESSAVO A4\",\"port\":\"1-" +
      std::to_string(console % 8) + "\",\"serial\":\"" + serial + "\",\"node\":\"/dev/hidraw" +
      std::to_string(console % 4) + "\",\"file\":\"/srv/firmware/tessavo-a4-" + std::to_string(version) +
      ".dat\",\"file_size\":1843200,\"file_sha256\":\"" + sha + "\",\"header_line\":\"ZTESSAVO-FW 4." +
      std::to_string(version) + " A4\",\"outcome\":\"" + (completed ? "completed" : "console_gone") +
      "\",\"reason\":" + (completed ? "null" : "\"the console went away\"") +
      ",\"reports_sent\":" + std::to_string(completed ? 822 : 311) +
      ",\"reports_total\":822,\"bytes\":1817600,\"seconds\":41.203,\"updater_version\":\"1.2.0\"}\n";
  return line;
}

// The ledger of `attempts` per console, each machine's file in time order.
std::uint64_t WriteLedger(const std::filesystem::path& folder, unsigned attempts) {
  std::filesystem::create_directories(folder);
  std::vector<std::unique_ptr<std::ofstream>> files;
  for (unsigned machine = 0; machine < MACHINES; ++machine) {
    files.push_back(std::make_unique<std::ofstream>(folder / ("jig-" + std::to_string(machine) + ".jsonl"),
                                                    std::ios::binary));
  }
  std::uint64_t bytes = 0;
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    for (unsigned console = 0; console < CONSOLES; ++console) {
      const std::string line = Line(console, attempt);
      *files[(console + attempt) % MACHINES] << line;
      bytes += line.size();
    }
  }
  for (const auto& file : files) {
    file->close();
    if (!*file) {
      throw std::runtime_error("the ledger could not be written");
    }
  }
  return bytes;
}

RunFigures RunFleet(const std::filesystem::path& folder) {
  constexpr std::chrono::minutes BOUND{5};
  // Read twice: the first run brings the files into the page cache, the second is counted.
  (void)RunToEnd({TESSAVO_CLI_PATH, "fleet", "--json", folder.string()}, BOUND);
  return RunToEnd({TESSAVO_CLI_PATH, "fleet", "--json", folder.string()}, BOUND);
}

int RunBenchmark() {
  const std::filesystem::path folder = MakeTemporaryFolder();
  struct Ledger {
    unsigned attempts;
    const char* goal;
  };
  for (const Ledger ledger : {Ledger{10, ""}, Ledger{100, " (goal < 2 s)"}}) {
    const std::filesystem::path records = folder / std::to_string(ledger.attempts);
    const std::uint64_t bytes = WriteLedger(records, ledger.attempts);
    const RunFigures fleet = RunFleet(records);
    const double lines = static_cast<double>(CONSOLES) * ledger.attempts;
    std::printf("tessavo-cli fleet: %u consoles x %u attempts = %.0f lines, %.0f MB in %u files (exit %d)\n",
                CONSOLES, ledger.attempts, lines, static_cast<double>(bytes) / 1e6, MACHINES, fleet.exitCode);
    std::printf("  %.3f s%s, %.2f s CPU, %.0f lines/s\n", fleet.wall.count(), ledger.goal,
                fleet.usage.cpu.count(), lines / fleet.wall.count());
    std::printf("  peak memory %.1f MB (goal: alike for 10 and 100 attempts: bounded by the consoles)\n",
                static_cast<double>(fleet.usage.peakKilobytes) / 1024.0);
    std::filesystem::remove_all(records);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace tessavo::bench

int main() {
  try {
    return tessavo::bench::RunBenchmark();
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "tessavo_fleet_bench: %s\n", error.what());
    return 1;
  }
}
