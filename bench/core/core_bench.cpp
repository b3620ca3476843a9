// SPDX-License-Identifier: MIT
// How fast the transfer core gets through a large data file, next to a plain read of the same file,
// and that its memory stays flat with the file's size. The file is written once to a temporary folder,
// so every run reads it from the page cache.
//
// Goals: the batcher at least a third of the plain read's speed, and the check, which takes the file's
// SHA-256 over the same bytes as it reads them, at least 600 MB/s.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "os/file/open_data_file.h"
#include "tests/support/srecord_generator.h"
#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/record_batcher.h"
#include "transfer/sha256.h"
#include "transfer/wire_format.h"

namespace {

constexpr std::uint64_t FILE_BYTES = 100'000'000;
// Header, S0 and S7 aside, every line is an S3 record of 16 data bytes: 46 characters and CR LF.
constexpr std::size_t LINE_BYTES = 48;

std::string g_path;
std::uint64_t g_fileBytes = 0;

void PlainRead(benchmark::State& state) {
  std::vector<char> block(tessavo::DataFile::BLOCK_SIZE);
  for (auto _ : state) {
    std::FILE* file = std::fopen(g_path.c_str(), "rb");
    if (file == nullptr) {
      state.SkipWithError("cannot open the data file");
      return;
    }
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    std::uint64_t total = 0;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
      total += got;
    }
    (void)std::fclose(file);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

void FillNextReport(benchmark::State& state) {
  tessavo::DataFile file;
  tessavo::OutputReport report;
  tessavo::RecordBatcher batcher;
  std::uint64_t reports = 0;
  for (auto _ : state) {
    std::string error;
    if (!tessavo::OpenDataFile(file, g_path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    batcher.SetAwaitingHeader();
    reports = 0;
    while (batcher.FillNextReport(file, report, tessavo::OUTPUT_REPORT_RESERVED) ==
           tessavo::FillResult::ReportReady) {
      ++reports;
    }
    benchmark::DoNotOptimize(reports);
  }
  state.counters["reports"] = static_cast<double>(reports);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

void Check(benchmark::State& state) {
  for (auto _ : state) {
    const tessavo::CheckResult result = tessavo::CheckDataFile(g_path, tessavo::OUTPUT_REPORT_RESERVED);
    if (result.Refused()) {
      state.SkipWithError("the generated file was refused");
      return;
    }
    benchmark::DoNotOptimize(result.reports);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fileBytes));
}

// SHA-256 alone, over bytes in memory: a block the size of the file's read blocks, hashed until as many
// bytes as the file holds went through. Once as the updater hashes, once with the portable code.
template <tessavo::Sha256::Engine ENGINE>
void HashAlone(benchmark::State& state) {
  std::vector<std::uint8_t> block(tessavo::DataFile::BLOCK_SIZE);
  std::mt19937 random(7);
  for (std::uint8_t& byte : block) {
    byte = static_cast<std::uint8_t>(random());
  }
  const std::uint64_t blocks = g_fileBytes / block.size();
  for (auto _ : state) {
    tessavo::Sha256 hash(ENGINE);
    for (std::uint64_t i = 0; i < blocks; ++i) {
      hash.Add(block);
    }
    benchmark::DoNotOptimize(hash.Finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * block.size()));
}

// Five repetitions each, and their medians compared: a busy machine slows single runs by half.
BENCHMARK(PlainRead)
    ->Name("plain_read_256KiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(FillNextReport)
    ->Name("FillNextReport")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(Check)
    ->Name("check")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(HashAlone<tessavo::Sha256::Engine::Fastest>)
    ->Name("sha256")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(HashAlone<tessavo::Sha256::Engine::Portable>)
    ->Name("sha256_portable")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The console table as usual, and the rates kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a log of the run stays readable.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || rate == run.counters.end()) {
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) {
        (median ? m_medians : m_singles)[run.run_name.function_name] = rate->second.value / 1e6;
      }
    }
  }

  // The median of the repetitions when there were several; 0 when the benchmark did not run.
  double MegabytesPerSecond(const std::string& name) const {
    for (const auto* rates : {&m_medians, &m_singles}) {
      const auto found = rates->find(name);
      if (found != rates->end()) {
        return found->second;
      }
    }
    return 0.0;
  }

 private:
  std::map<std::string, double> m_medians;
  std::map<std::string, double> m_singles;
};

double PeakRssMebibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives KiB
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessavo-core-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  g_path = (folder / "large.dat").string();
  {
    tessavo::test_support::SRecordFileOptions options;
    options.dataRecords = FILE_BYTES / LINE_BYTES;
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    tessavo::test_support::WriteSRecordFile(out, options);
  }
  g_fileBytes = std::filesystem::file_size(g_path);
  const double rssBeforeRuns = PeakRssMebibytes();
  std::printf("data file: %.1f MB in %s (peak RSS after writing it: %.1f MiB)\n",
              static_cast<double>(g_fileBytes) / 1e6, folder.c_str(), rssBeforeRuns);

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);

  const double plain = reporter.MegabytesPerSecond("plain_read_256KiB");
  const double batcher = reporter.MegabytesPerSecond("FillNextReport");
  const double check = reporter.MegabytesPerSecond("check");
  const double hash = reporter.MegabytesPerSecond("sha256");
  const double portableHash = reporter.MegabytesPerSecond("sha256_portable");
  std::printf("\nplain read      %8.0f MB/s\n", plain);
  std::printf("FillNextReport  %8.0f MB/s  %.2f of the plain read (goal: at least 0.33)\n", batcher,
              plain > 0 ? batcher / plain : 0.0);
  std::printf("check + SHA-256 %8.0f MB/s  (the check with the file's digest; goal: at least 600 MB/s)\n",
              check);
  std::printf("SHA-256         %8.0f MB/s  (%s)\n", hash,
              tessavo::Sha256().UsesProcessorInstructions()
                  ? "the processor's SHA instructions"
                  : "this processor has no SHA instructions: portable code");
  std::printf("SHA-256 portable%8.0f MB/s\n", portableHash);
  std::printf("peak RSS        %8.1f MiB for a %.0f MB file\n", PeakRssMebibytes(),
              static_cast<double>(g_fileBytes) / 1e6);
  return 0;
}
