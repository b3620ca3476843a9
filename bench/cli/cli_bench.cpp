// SPDX-License-Identifier: MIT
// Figures of tessavo-cli: the transfer rate end to end against the instant console beside the bare
// two-process ping-pong of the same frames on the same kind of socket (the limit), in the same run;
// the whole-process CPU time while waiting for a console; and the peak memory of `check` on a 1 GB
// file. Every figure is printed with its goal; nothing here fails on a missed goal.
//
//   tessavo_cli_bench                   everything
//   tessavo_cli_bench --transfer-only   the transfer figures only (for a run under taskset)

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/console_process.h"
#include "bench/support/run_to_end.h"
#include "tests/support/child_process.h"
#include "tests/support/srecord_generator.h"
#include "tests/support/wait_bound.h"
#include "transfer/update_controller.h"

namespace tessavo::bench {
namespace {

using test_support::ChildProcess;
using test_support::GENEROUS;
using test_support::ProcessEnd;
using test_support::StderrTo;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// 32 S3 lines go into one report (the batcher packs them as the console takes them): a file of
// 20,000 reports.
constexpr std::size_t TRANSFER_RECORDS = std::size_t{20000} * 32;
constexpr std::uint64_t CHECK_FILE_BYTES = 1'000'000'000;
constexpr int TRANSFER_RUNS = 5;
constexpr int BARE_ROUND_TRIPS = 20000;
// Far beyond a transfer of the file at the slowest rate worth a figure.
constexpr std::chrono::minutes TRANSFER_BOUND{10};

std::filesystem::path MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-cli-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

std::filesystem::path WriteTransferFile(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "20000-reports.dat";
  std::ofstream out(path, std::ios::binary);
  test_support::WriteSRecordFile(out, {.dataRecords = TRANSFER_RECORDS});
  return path;
}

// One run of tessavo-cli against the instant console, which appears a moment after the program
// started (a console already present would first have to be switched off). The rate counts the
// reports between the line that announces the transfer (printed once the check is done) and the
// console's summary line, as the bench reads them from the program's stdout.
struct CliTransfer {
  double rate = 0.0;  // reports per second; 0 when the transfer did not complete
  std::uint64_t reports = 0;
};

CliTransfer CliTransferRate(const std::filesystem::path& file, const std::filesystem::path& bus) {
  ChildProcess cli({TESSAVO_CLI_PATH, "update", file.string(), "--bus", bus.string(), "--wait-timeout", "30"},
                   {.stderrTo = StderrTo::Nothing});
  CliTransfer transfer;
  if (!cli.WaitForLine(std::string(TEXT_SWITCH_ON), GENEROUS)) {
    return transfer;
  }
  InstantConsole console(bus);
  const std::optional<ProcessEnd> end = cli.Wait(TRANSFER_BOUND);
  // Each line with the moment it was read, as it came.
  const std::vector<std::string> lines = cli.StdoutLines();
  const std::vector<Clock::time_point> times = cli.StdoutLineTimes();
  std::optional<Clock::time_point> sending;
  bool completed = false;
  for (std::size_t i = 0; i < lines.size() && i < times.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Sending ")) {
      sending = times[i];
      const std::size_t in = line.find(" lines in ");
      transfer.reports = in == std::string::npos ? 0 : std::stoull(line.substr(in + 10));
    } else if (line.starts_with("console 1") && sending) {
      completed = line.find(": completed") != std::string::npos;
      transfer.rate = static_cast<double>(transfer.reports) / Seconds(times[i] - *sending).count();
    }
  }
  if (end != 0 || !completed) {
    transfer.rate = 0.0;
  }
  return transfer;
}

// The same run's limit: the bare client against a fresh instant console.
double BareRate(const std::filesystem::path& bus, HostConnections connections) {
  const InstantConsole console(bus);
  return BarePingPong(console.SocketPath(), BARE_ROUND_TRIPS, connections);
}

// A header line, an S0 record, the same block of S3 records over and over, and an S7 record.
void WriteLargeFile(const std::filesystem::path& path, std::uint64_t bytes) {
  const std::string text = test_support::SRecordFileText({.dataRecords = 20000});
  const std::size_t blockStart = text.find("\r\nS3") + 2;
  const std::size_t blockEnd = text.rfind("S7");
  const std::string_view head(text.data(), blockStart);
  const std::string_view block(text.data() + blockStart, blockEnd - blockStart);
  const std::string_view tail(text.data() + blockEnd, text.size() - blockEnd);
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (std::uint64_t written = head.size(); written < bytes; written += block.size()) {
    out << block;
  }
  out << tail;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int RunBenchmarks(bool transferOnly) {
  const std::filesystem::path folder = MakeTemporaryFolder();
  const std::filesystem::path bus = folder / "bus";
  const std::filesystem::path emptyBus = folder / "empty-bus";
  std::filesystem::create_directory(bus);
  std::filesystem::create_directory(emptyBus);
  const std::filesystem::path file = WriteTransferFile(folder);

  // Interleaved: each run measures the limit and the program side by side, so that a busy moment
  // of the machine falls on both, and its ratio is taken within the run; the order turns with the
  // runs. The bare client with a second, unread connection shows what the console's second copy of
  // every answer (the updater holds two handles) costs by itself.
  std::vector<double> bare;
  std::vector<double> bareTwo;
  std::vector<double> cli;
  std::vector<double> ratios;
  std::vector<double> ratiosTwo;
  std::uint64_t reports = 0;
  for (int run = 0; run < TRANSFER_RUNS; ++run) {
    double bareRate = 0.0;
    double bareTwoRate = 0.0;
    CliTransfer transfer;
    for (int step = 0; step < 3; ++step) {
      switch ((run + step) % 3) {
        case 0:
          bareRate = BareRate(bus, HostConnections::One);
          break;
        case 1:
          transfer = CliTransferRate(file, bus);
          break;
        default:
          bareTwoRate = BareRate(bus, HostConnections::TwoOneUnread);
          break;
      }
    }
    reports = transfer.reports;
    bare.push_back(bareRate);
    bareTwo.push_back(bareTwoRate);
    cli.push_back(transfer.rate);
    ratios.push_back(transfer.rate / bareRate);
    ratiosTwo.push_back(transfer.rate / bareTwoRate);
    std::printf(
        "  run %d: bare %8.0f round trips/s (two connections %8.0f), tessavo-cli %8.0f reports/s, ratio "
        "%.3f (%.3f)\n",
        run + 1, bareRate, bareTwoRate, transfer.rate, transfer.rate / bareRate, transfer.rate / bareTwoRate);
  }
  std::printf(
      "transfer of a %.1f MB file (%llu reports) to the instant console (median of %d interleaved runs)\n",
      static_cast<double>(std::filesystem::file_size(file)) / 1e6, static_cast<unsigned long long>(reports),
      TRANSFER_RUNS);
  std::printf("  bare two-process ping-pong, same frames   %9.0f round trips/s\n", Median(bare));
  std::printf("    the same holding a second, unread one   %9.0f round trips/s\n", Median(bareTwo));
  std::printf("  tessavo-cli update                        %9.0f reports/s\n", Median(cli));
  std::printf(
      "  ratio to bare, median of the runs' ratios %9.3f (goal >= 0.90 on all cores, >= 0.85 on two)\n",
      Median(ratios));
  std::printf("    to bare with two connections            %9.3f\n", Median(ratiosTwo));
  if (transferOnly) {
    std::filesystem::remove_all(folder);
    return 0;
  }

  const RunFigures idle = RunToEnd(
      {TESSAVO_CLI_PATH, "update", file.string(), "--bus", emptyBus.string(), "--wait-timeout", "10"},
      TRANSFER_BOUND);
  std::printf("waiting %.1f s for a console (exit %d)\n", idle.wall.count(), idle.exitCode);
  std::printf("  CPU time %.3f s = %.2f%% of one core (goal < 1%%)\n", idle.usage.cpu.count(),
              100.0 * idle.usage.cpu.count() / idle.wall.count());

  const std::filesystem::path large = folder / "1gb.dat";
  WriteLargeFile(large, CHECK_FILE_BYTES);
  const RunFigures check = RunToEnd({TESSAVO_CLI_PATH, "check", large.string()}, TRANSFER_BOUND);
  std::printf("tessavo-cli check on a %.2f GB file (exit %d, %.1f s)\n",
              static_cast<double>(std::filesystem::file_size(large)) / 1e9, check.exitCode,
              check.wall.count());
  std::printf("  peak memory %.1f MB (goal < 16 MB)\n",
              static_cast<double>(check.usage.peakKilobytes) / 1024.0);

  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace tessavo::bench

int main(int argc, char** argv) {
  const bool transferOnly = argc > 1 && std::string_view(argv[1]) == "--transfer-only";
  try {
    return tessavo::bench::RunBenchmarks(transferOnly);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "tessavo_cli_bench: %s\n", error.what());
    return 1;
  }
}
