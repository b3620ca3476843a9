// SPDX-License-Identifier: MIT
// Round trips of one output report (2244 bytes) and its one-report answer through the device layer
// and its reader thread, beside the bare two-process ping-pong of the same frames on the same kind of
// socket, in the same run, both against the instant console (a process of its own); then what an
// idle connected reader costs in CPU time. Prints every figure.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/console_process.h"
#include "device/bus/bus_backend.h"
#include "device/bus/bus_frame.h"
#include "device/device_access.h"
#include "transfer/shared_flags.h"
#include "transfer/wire_format.h"

namespace tessavo::bench {
namespace {

constexpr std::chrono::seconds IDLE_SPAN{10};

// The rates of every run long enough to count, per benchmark, for the medians printed at the end:
// the runs are interleaved at random, so that a busy moment of the machine does not fall on one side.
constexpr double COUNTED_RUN_SECONDS = 0.25;
std::vector<double> g_bareRates;
std::vector<double> g_readerRates;
std::vector<double> g_readerSpinRates;

class BusDirectory {
 public:
  BusDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessavo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    m_path = pattern;
  }
  ~BusDirectory() { std::filesystem::remove_all(m_path); }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// How the stand-in for the UI thread waits for the reader's post: asleep, as an event loop does, or
// spinning, which takes the wake-up of a third thread out of the figure and leaves the device layer's
// own cost (the bare ping-pong has only two threads to wake).
enum class UiWait : std::uint8_t { Sleep, Spin };

class CountingSink final : public ReportSink {
 public:
  bool PostDeviceReport(DeviceReport /*report*/) override {
    m_posted.fetch_add(1);
    m_posted.notify_one();
    return true;
  }
  std::uint64_t Posted() const { return m_posted.load(); }
  void WaitPast(std::uint64_t seen, UiWait how) const {
    if (how == UiWait::Sleep) {
      m_posted.wait(seen);
      return;
    }
    while (m_posted.load() == seen) {
    }
  }

 private:
  std::atomic<std::uint64_t> m_posted{0};
};

void Record(std::vector<double>& rates, benchmark::State& state,
            std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds >= COUNTED_RUN_SECONDS) {
    rates.push_back(static_cast<double>(state.iterations()) / seconds);
  }
  state.counters["round_trips"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

bool ReceiveExactly(int fd, std::uint8_t* into, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t count = recv(fd, into + got, length - got, 0);
    if (count <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(count);
  }
  return true;
}

int ConnectBlocking(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

// The floor: a client that writes the frame and blocks for the answer, nothing else.
void BM_BareFramePingPong(benchmark::State& state) {
  const BusDirectory bus;
  const InstantConsole console(bus.Path());
  const int fd = ConnectBlocking(console.SocketPath());
  std::uint8_t header[bus::FRAME_HEADER_LENGTH];
  std::vector<std::uint8_t> body(0xFFFF);
  if (!ReceiveExactly(fd, header, sizeof header) || !ReceiveExactly(fd, body.data(), LoadU16Le(&header[2]))) {
    state.SkipWithError("no description");
    return;
  }
  // A full data report, answered with an ACK.
  std::vector<std::uint8_t> report(OUTPUT_REPORT_RESERVED, 'S');
  report[REPORT_ID_OFFSET] = 0;
  StoreU16Le(&report[LENGTH_OFFSET], static_cast<std::uint16_t>(OUTPUT_REPORT_RESERVED - PAYLOAD_OFFSET));
  const std::vector<std::uint8_t> frame = bus::EncodeFrame(bus::FrameKind::OutputReport, report);
  std::uint8_t answer[bus::FRAME_HEADER_LENGTH + INPUT_REPORT_RESERVED];

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!SendAll(fd, frame) || !ReceiveExactly(fd, answer, sizeof answer)) {
      state.SkipWithError("instant console failed");
      break;
    }
  }
  Record(g_bareRates, state, std::chrono::steady_clock::now() - start);
  close(fd);
}

// The updater's way: write through the device handle, arm, and take the reader's post of the ACK
// that arrived on the read handle.
void ReaderRoundTrip(benchmark::State& state, UiWait how, std::vector<double>& rates) {
  ResetSharedFlags();
  const BusDirectory bus;
  const InstantConsole console(bus.Path());
  const auto backend = MakeVirtualBusBackend(bus.Path());
  CountingSink sink;
  DeviceAccess access(*backend, sink, DeviceOptions{.logSuccessfulWrites = false});
  if (!access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID)) {
    state.SkipWithError("no console");
    return;
  }
  // Full data reports, each answered with an ACK.
  OutputReport report;
  report.EnsureLength(access.OutputReportByteLength());
  report.SetPayloadLength(static_cast<std::uint16_t>(access.OutputReportByteLength() - PAYLOAD_OFFSET));
  g_connState = ConnState::Connected;
  access.StartReader();

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::uint64_t seen = sink.Posted();
    if (!access.WriteReport(report)) {
      state.SkipWithError("write failed");
      break;
    }
    g_readerArmed = true;
    sink.WaitPast(seen, how);
  }
  Record(rates, state, std::chrono::steady_clock::now() - start);
  access.Shutdown();
}

void BM_ReaderRoundTrip(benchmark::State& state) {
  ReaderRoundTrip(state, UiWait::Sleep, g_readerRates);
}

void BM_ReaderRoundTripUiSpinning(benchmark::State& state) {
  ReaderRoundTrip(state, UiWait::Spin, g_readerSpinRates);
}

BENCHMARK(BM_BareFramePingPong)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ReaderRoundTrip)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ReaderRoundTripUiSpinning)->UseRealTime()->MinTime(1.0)->Repetitions(5);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A connected reader with nothing to do: disarmed (between answers), or armed and waiting for an
// answer that does not come. Either way it must sleep, not poll.
void MeasureIdleReader(bool armed) {
  ResetSharedFlags();
  const BusDirectory bus;
  const InstantConsole console(bus.Path());
  const auto backend = MakeVirtualBusBackend(bus.Path());
  CountingSink sink;
  DeviceAccess access(*backend, sink);
  if (!access.FindDevice(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID)) {
    std::printf("idle reader: no console\n");
    return;
  }
  g_readerArmed = armed;
  g_connState = ConnState::Connected;
  access.StartReader();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const double before = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(IDLE_SPAN);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = ProcessCpuSeconds() - before;
  std::printf("idle connected reader (%s): %.3f ms CPU in %.1f s = %.4f%% of one core (goal < 1%%)\n",
              armed ? "armed, waiting for an answer" : "disarmed", used * 1e3, wall, 100.0 * used / wall);
  access.Shutdown();
}

}  // namespace
}  // namespace tessavo::bench

int main(int argc, char** argv) {
  using namespace tessavo::bench;
  // Interleaved unless the command line says otherwise (a later flag wins).
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  const double bare = Median(g_bareRates);
  if (bare > 0) {
    const double reader = Median(g_readerRates);
    const double spinning = Median(g_readerSpinRates);
    std::printf("\nmedians of %zu interleaved runs each, against the instant console\n", g_bareRates.size());
    std::printf("bare two-process ping-pong: %10.0f round trips/s\n", bare);
    std::printf("through the reader:         %10.0f round trips/s = ratio %.3f to bare (goal >= 0.80)\n",
                reader, reader / bare);
    // The n-th repetition of each, paired: the ratio within the same stretch of the run.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(g_bareRates.size(), g_readerRates.size()); ++i) {
      ratios.push_back(g_readerRates[i] / g_bareRates[i]);
    }
    std::printf("  median of the paired repetitions' ratios: %.3f\n", Median(ratios));
    std::printf(
        "  UI not sleeping:          %10.0f round trips/s = ratio %.3f to bare (the third thread's wake-up "
        "left out)\n\n",
        spinning, spinning / bare);
  }
  MeasureIdleReader(false);
  MeasureIdleReader(true);
  benchmark::Shutdown();
  return 0;
}
