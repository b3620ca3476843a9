// SPDX-License-Identifier: MIT
// Figures of tessavo-cli: the transfer rate end to end beside a bare frame ping-pong on a Unix socket
// pair, the whole-process CPU time while waiting for a console, and the peak memory of `check` on a
// 1 GB file. Every figure is printed with its goal; nothing here fails on a missed goal.

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cli/child_process.h"
#include "cli/run_output.h"
#include "cli/update_session.h"
#include "device/backends.h"
#include "device/bus/bus_frame.h"
#include "sim/bus_device.h"
#include "tests/support/srecord_generator.h"
#include "transfer/shared_flags.h"

namespace tessavo::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t TRANSFER_FILE_BYTES = 4'000'000;
constexpr std::uint64_t CHECK_FILE_BYTES = 1'000'000'000;
constexpr std::size_t S3_LINE_BYTES = 48;  // 46 characters and CR LF
constexpr int TRANSFER_RUNS = 3;

std::filesystem::path MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-cli-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

std::filesystem::path WriteTransferFile(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / "4mb.dat";
  std::ofstream out(path, std::ios::binary);
  test_support::WriteSRecordFile(out, {.dataRecords = TRANSFER_FILE_BYTES / S3_LINE_BYTES});
  return path;
}

// Only the first and the last progress of the transfer count: the wait for the console does not.
class TimingOutput final : public cli::RunOutput {
 public:
  std::optional<Clock::time_point> first;
  Clock::time_point last;
  std::uint64_t firstReports = 0;
  std::uint64_t lastReports = 0;
  bool completed = false;

  double Rate() const {
    return first ? static_cast<double>(lastReports - firstReports) / Seconds(last - *first).count() : 0.0;
  }

  void Progress(const cli::TransferProgress& progress) override {
    const Clock::time_point now = Clock::now();
    if (!first) {
      first = now;
      firstReports = progress.reportsSent;
    }
    last = now;
    lastReports = progress.reportsSent;
  }
  void ConsoleDone(const cli::ConsoleSummary& summary) override {
    completed = summary.outcome == TransferOutcome::Completed;
  }
  void ConnectionText(std::string_view /*text*/) override {}
  void TransferText(std::string_view /*text*/) override {}
  void LogPart(std::string_view /*part*/) override {}
  void FileChecked(const std::string& /*path*/, const CheckResult& /*result*/) override {}
  void TextsDropped(std::uint64_t /*count*/) override {}
  void ConsoleText(std::string_view /*text*/) override {}
  void Diagnostic(std::string_view /*line*/) override {}
  void Problem(std::string_view /*message*/) override {}
  void WaitTimedOut(std::chrono::milliseconds /*waited*/, unsigned /*consolesDone*/) override {}
  void Interrupted(bool /*cutShort*/, const cli::TransferProgress& /*progress*/) override {}
  void Finished(cli::ExitCode /*code*/) override {}
};

// The console appears a moment after the updater starts looking, and answers at once.
sim::SimOptions PromptConsole() {
  return sim::SimOptions{.appearDelay = std::chrono::milliseconds(300)};
}

// The terminal's own session and event loop, with the real device layer over the bus.
double InProcessRate(const std::filesystem::path& file, const std::filesystem::path& bus) {
  ResetSharedFlags();
  sim::BusDevice console(bus, PromptConsole());
  console.Start();
  const std::unique_ptr<HidBackend> backend = MakeVirtualBusBackend(bus);
  TimingOutput output;
  cli::UpdateSession session(
      *backend, output,
      cli::SessionSettings{.dataFile = file.string(), .waitTimeout = std::chrono::seconds(30)});
  session.Run();
  console.Stop();
  return output.completed ? output.Rate() : 0.0;
}

// tessavo-cli as a program: the rate between its first and last progress event (--json).
double SubprocessRate(const std::filesystem::path& file, const std::filesystem::path& bus) {
  sim::BusDevice console(bus, PromptConsole());
  console.Start();
  std::optional<std::pair<double, double>> first;
  std::pair<double, double> last;
  bool completed = false;
  RunChild(
      {TESSAVO_CLI_PATH, "update", file.string(), "--bus", bus.string(), "--json", "--wait-timeout", "30"},
      [&](const std::string& line) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "progress") {
          last = {event["reports_sent"].get<double>(), event["seconds"].get<double>()};
          if (!first) {
            first = last;
          }
        }
        if (event["event"] == "console_done") {
          completed = event["outcome"] == "completed";
        }
      });
  console.Stop();
  if (!completed || !first) {
    return 0.0;
  }
  return (last.first - first->first) / (last.second - first->second);
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      throw std::runtime_error("write failed");
    }
    done += static_cast<std::size_t>(wrote);
  }
}

void ReadExactly(int fd, std::vector<std::uint8_t>& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
    if (got <= 0) {
      throw std::runtime_error("read failed");
    }
    done += static_cast<std::size_t>(got);
  }
}

// The floor: one output report frame out, one input report frame back, with nothing else done.
double BarePingPongRate() {
  constexpr int ROUND_TRIPS = 20000;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  const std::vector<std::uint8_t> output =
      bus::EncodeFrame(bus::FrameKind::OutputReport, std::vector<std::uint8_t>(2244));
  const std::vector<std::uint8_t> input =
      bus::EncodeFrame(bus::FrameKind::InputReport, std::vector<std::uint8_t>(11));
  std::thread device([&] {
    std::vector<std::uint8_t> received(output.size());
    for (int i = 0; i < ROUND_TRIPS; ++i) {
      ReadExactly(pair[1], received);
      WriteAll(pair[1], input);
    }
  });
  std::vector<std::uint8_t> answer(input.size());
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < ROUND_TRIPS; ++i) {
    WriteAll(pair[0], output);
    ReadExactly(pair[0], answer);
  }
  const Seconds elapsed = Clock::now() - start;
  device.join();
  close(pair[0]);
  close(pair[1]);
  return ROUND_TRIPS / elapsed.count();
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

int RunBenchmarks() {
  const std::filesystem::path folder = MakeTemporaryFolder();
  const std::filesystem::path bus = folder / "bus";
  const std::filesystem::path emptyBus = folder / "empty-bus";
  std::filesystem::create_directory(bus);
  std::filesystem::create_directory(emptyBus);
  const std::filesystem::path file = WriteTransferFile(folder);

  std::vector<double> inProcess;
  std::vector<double> subprocess;
  std::vector<double> bare;
  for (int run = 0; run < TRANSFER_RUNS; ++run) {
    inProcess.push_back(InProcessRate(file, bus));
    subprocess.push_back(SubprocessRate(file, bus));
    bare.push_back(BarePingPongRate());
  }
  const double bareRate = Median(bare);
  std::printf("transfer of a %.1f MB file to a console that answers at once (median of %d runs)\n",
              static_cast<double>(std::filesystem::file_size(file)) / 1e6, TRANSFER_RUNS);
  std::printf("  bare frame ping-pong on a socket pair     %9.0f round trips/s\n", bareRate);
  std::printf("  update session in process, bus + sim    %9.0f reports/s  %5.1f%% of bare (goal >= 70%%)\n",
              Median(inProcess), 100.0 * Median(inProcess) / bareRate);
  std::printf("  tessavo-cli update --json as a program  %9.0f reports/s  %5.1f%% of bare (goal >= 70%%)\n",
              Median(subprocess), 100.0 * Median(subprocess) / bareRate);

  const ChildFigures idle = RunChild(
      {TESSAVO_CLI_PATH, "update", file.string(), "--bus", emptyBus.string(), "--wait-timeout", "10"});
  std::printf("waiting %.1f s for a console (exit %d)\n", idle.wall.count(), idle.exitCode);
  std::printf("  CPU time %.3f s = %.2f%% of one core (goal < 1%%)\n", idle.cpu.count(),
              100.0 * idle.cpu.count() / idle.wall.count());

  const std::filesystem::path large = folder / "1gb.dat";
  WriteLargeFile(large, CHECK_FILE_BYTES);
  const ChildFigures check = RunChild({TESSAVO_CLI_PATH, "check", large.string()}, [](const std::string&) {});
  std::printf("tessavo-cli check on a %.2f GB file (exit %d, %.1f s)\n",
              static_cast<double>(std::filesystem::file_size(large)) / 1e9, check.exitCode,
              check.wall.count());
  std::printf("  peak memory %.1f MB (goal < 16 MB)\n", static_cast<double>(check.peakKilobytes) / 1024.0);

  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace tessavo::bench

int main() {
  try {
    return tessavo::bench::RunBenchmarks();
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "tessavo_cli_bench: %s\n", error.what());
    return 1;
  }
}
