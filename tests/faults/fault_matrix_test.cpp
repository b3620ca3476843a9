// SPDX-License-Identifier: MIT
// The fault matrix end to end: every fault of the simulated console at every point, each run of
// tessavo-cli judged by its exit code, its final texts, the time it took, and the console's record
// of what it received and accepted. The runs go in parallel before the tests look at them; the
// table of all of them is printed at the end (tests/faults/matrix prints it alone).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/faults/fault_case.h"
#include "tests/faults/fault_run.h"
#include "tests/support/time_bounds.h"

namespace tessavo::test_faults {
namespace {

// Runs at once: each is two programs that mostly wait on each other and on timers.
constexpr unsigned PARALLEL_RUNS = 4;

// The data reports the console received, a resend counted once: the payloads after the two wake-ups.
std::vector<std::string> DistinctDataReports(const std::vector<std::vector<std::uint8_t>>& reports) {
  std::vector<std::string> payloads;
  for (const std::vector<std::uint8_t>& report : reports) {
    if (report.size() < 3) {
      continue;
    }
    const std::size_t length = report[1] | (report[2] << 8U);
    if (length == 3) {
      continue;  // a wake-up
    }
    const std::size_t present = std::min(length, report.size() - 3);
    std::string payload(report.begin() + 3, report.begin() + 3 + static_cast<std::ptrdiff_t>(present));
    if (payloads.empty() || payloads.back() != payload) {
      payloads.push_back(std::move(payload));
    }
  }
  return payloads;
}

struct Resends {
  unsigned count = 0;
  std::string firstDifference;  // "" when every resend is its report byte for byte
};

// Data reports that follow a report with the same payload are resends: each must be the report
// before it byte for byte (the buffer is not refilled), except the byte right behind the payload,
// which the updater sets to 0 once a report has gone out, so that every resend carries 0 there.
Resends CheckResends(const std::vector<std::vector<std::uint8_t>>& reports) {
  Resends resends;
  const std::vector<std::uint8_t>* previous = nullptr;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const std::vector<std::uint8_t>& report = reports[i];
    if (report.size() < 3 || (report[1] | (report[2] << 8U)) == 3) {
      continue;  // a wake-up
    }
    const std::size_t length = report[1] | (report[2] << 8U);
    const std::size_t behind = 3 + length;
    const auto same = [&](std::size_t from, std::size_t to) {
      return std::equal(report.begin() + static_cast<std::ptrdiff_t>(from),
                        report.begin() + static_cast<std::ptrdiff_t>(to),
                        previous->begin() + static_cast<std::ptrdiff_t>(from));
    };
    if (previous == nullptr || previous->size() != report.size() || behind > report.size() ||
        !same(1, behind)) {
      previous = &report;
      continue;
    }
    ++resends.count;
    const std::string name = "output report " + std::to_string(i + 1) + ", a resend,";
    if (resends.firstDifference.empty() &&
        (!same(0, 1) || (behind < report.size() && !same(behind + 1, report.size())))) {
      resends.firstDifference = name + " differs from the report before it";
    }
    if (resends.firstDifference.empty() && behind < report.size() && report[behind] != 0) {
      resends.firstDifference = name + " has no 0 right behind its payload";
    }
    previous = &report;
  }
  return resends;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
  }
  return joined;
}

// "" when equal, else where they part, short enough to read.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
    if (i >= expected.size() || i >= got.size() || expected[i] != got[i]) {
      const auto shown = [](const std::vector<std::string>& lines, std::size_t at) {
        return at < lines.size() ? "'" + lines[at].substr(0, 40) + "'" : std::string("nothing");
      };
      return "expected " + std::to_string(expected.size()) + ", got " + std::to_string(got.size()) + "; #" +
             std::to_string(i + 1) + " expected " + shown(expected, i) + ", got " + shown(got, i);
    }
  }
  return "";
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return shown;
}

struct Row {
  const FaultCase* faultCase = nullptr;
  std::optional<FaultRun> run;
  std::optional<bool> passed;  // set by the test that judged it
};

// Every selected case, run in parallel as soon as the tests are known.
class Matrix : public ::testing::Environment {
 public:
  static Matrix& Instance() {
    static Matrix* matrix = new Matrix;
    return *matrix;
  }

  void SetUp() override {
    m_cases = FaultMatrix();
    m_files = std::filesystem::temp_directory_path() / ("tessavo-faults-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_files);
    m_sent = WriteDataFiles(m_files);
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < m_cases.size(); ++i) {
      m_rows.push_back({&m_cases[i], std::nullopt, std::nullopt});
      if (Selected(CaseName(m_cases[i]))) {
        selected.push_back(i);
      }
    }
    m_futures.resize(m_cases.size());
    std::vector<std::shared_ptr<std::promise<void>>> promises(m_cases.size());
    for (const std::size_t i : selected) {
      promises[i] = std::make_shared<std::promise<void>>();
      m_futures[i] = promises[i]->get_future().share();
    }
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    for (unsigned worker = 0; worker < PARALLEL_RUNS; ++worker) {
      m_workers.emplace_back([this, next, selected, promises] {
        for (std::size_t taken = (*next)++; taken < selected.size(); taken = (*next)++) {
          const std::size_t i = selected[taken];
          FaultRun run;
          try {
            run = RunFaultCase(m_cases[i], FileFor(m_sent, m_cases[i].file), PROGRAMS);
          } catch (const std::exception& error) {
            run.problems.push_back(std::string("the run could not be made: ") + error.what());
          }
          {
            std::lock_guard lock(m_mutex);
            m_rows[i].run = std::move(run);
          }
          promises[i]->set_value();
        }
      });
    }
  }

  void TearDown() override {
    for (std::thread& worker : m_workers) {
      worker.join();
    }
    PrintTable();
    std::filesystem::remove_all(m_files);
  }

  const FaultRun& Result(const std::string& name) {
    const std::size_t i = IndexOf(name);
    m_futures.at(i).wait();
    std::lock_guard lock(m_mutex);
    return *m_rows[i].run;
  }
  void Judged(const std::string& name, bool passed) {
    std::lock_guard lock(m_mutex);
    m_rows[IndexOf(name)].passed = passed;
  }
  const std::vector<SentFile>& Files() const { return m_sent; }

 private:
  static inline const Programs PROGRAMS{TESSAVO_CLI_PATH, TESSAVO_SIM_PATH};

  static bool Selected(const std::string& name) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count(); ++t) {
        const ::testing::TestInfo& info = *suite.GetTestInfo(t);
        if (info.should_run() && std::string(info.name()).ends_with("/" + name)) {
          return true;
        }
      }
    }
    return false;
  }

  std::size_t IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < m_cases.size(); ++i) {
      if (CaseName(m_cases[i]) == name) {
        return i;
      }
    }
    throw std::out_of_range(name);
  }

  void PrintTable() const {
    std::printf("\nFault matrix (tessavo-cli against tessavo-sim on a virtual bus)\n");
    std::printf("%-24s %-18s %-5s %-14s %-19s %8s  %s\n", "fault", "point", "exit", "outcome", "expected",
                "time", "result");
    for (const Row& row : m_rows) {
      if (!row.run) {
        continue;
      }
      const FaultCase& c = *row.faultCase;
      const FaultRun& run = *row.run;
      std::ostringstream exit;
      if (!run.end) {
        exit << "hung";
      } else if (const std::optional<int> code = run.end->ExitCode()) {
        exit << *code;
      } else {
        exit << *run.end;
      }
      const std::string outcome = run.outcome.empty() ? "-" : run.outcome;
      const std::string expected =
          std::to_string(c.expected.exitCode) + " " + (c.expected.outcome.empty() ? "-" : c.expected.outcome);
      const char* result = !row.passed ? "not judged" : *row.passed ? "ok" : "FAILED";
      std::printf("%-24s %-18s %-5s %-14s %-19s %6.2f s  %s\n", c.fault.c_str(), c.point.c_str(),
                  exit.str().c_str(), outcome.c_str(), expected.c_str(), run.elapsed.count(), result);
    }
    std::fflush(stdout);
  }

  std::vector<FaultCase> m_cases;
  std::filesystem::path m_files;
  std::vector<SentFile> m_sent;
  std::vector<std::shared_future<void>> m_futures;
  std::vector<std::thread> m_workers;
  mutable std::mutex m_mutex;
  std::vector<Row> m_rows;  // guarded by m_mutex once the workers run
};

// The table says how each case was judged, also when an assertion ended the test early.
class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override { Matrix::Instance().Judged(CaseName(GetParam()), !HasFailure()); }
};

TEST_P(FaultMatrixTest, EndsAsItShouldWithEveryLineOnceAndInOrder) {
  const FaultCase& c = GetParam();
  const std::string name = CaseName(c);
  const FaultRun& run = Matrix::Instance().Result(name);
  const Expectation& want = c.expected;
  SCOPED_TRACE("run folder " + run.directory.string());

  for (const std::string& problem : run.problems) {
    ADD_FAILURE() << problem;
  }
  ASSERT_TRUE(run.end.has_value()) << "tessavo-cli was still running after " << c.bound.count() << " s";
  EXPECT_EQ(*run.end, want.exitCode);
  if (c.endedByTimeOut) {
    // From the program's start, certainly before the time-out began; and from about when it began.
    ASSERT_TRUE(run.sinceLastReport.has_value()) << "no report was seen sent";
    EXPECT_TRUE(test_support::EndedAsAsked(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(run.elapsed), *run.sinceLastReport,
        *c.endedByTimeOut));
  }
  EXPECT_EQ(run.outcome, want.outcome) << "reason: " << run.reason;
  EXPECT_EQ(run.transferText, want.transferText);
  if (!want.logEnding.empty()) {
    EXPECT_TRUE(run.log.ends_with(want.logEnding)) << "log: " << Visible(run.log);
  }
  if (want.repeats) {
    EXPECT_EQ(Count(run.log, "REPEAT\r\n"), *want.repeats) << "log: " << Visible(run.log);
  }
  const Resends resends = CheckResends(run.outputReports);
  EXPECT_EQ(resends.firstDifference, "");
  if (want.resends) {
    EXPECT_EQ(resends.count, *want.resends);
  }

  const SentFile& file = FileFor(Matrix::Instance().Files(), c.file);
  std::vector<std::string> received;
  for (unsigned report = 1; report <= want.reportsReceived; ++report) {
    received.push_back(Joined(file.reports.at(report - 1)));
  }
  const std::string wire = FirstDifference(received, DistinctDataReports(run.outputReports));
  EXPECT_TRUE(wire.empty()) << "data reports on the wire: " << wire;

  std::vector<std::string> accepted;
  for (unsigned report = want.firstAccepted; report <= want.lastAccepted; ++report) {
    const auto& lines = file.reports.at(report - 1);
    accepted.insert(accepted.end(), lines.begin(), lines.end());
  }
  const std::string lines = FirstDifference(accepted, run.acceptedLines);
  EXPECT_TRUE(lines.empty()) << "lines the console accepted: " << lines;

  if (!HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(run.directory, ignored);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(FaultMatrix()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return CaseName(param.param);
                         });

}  // namespace
}  // namespace tessavo::test_faults

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(&tessavo::test_faults::Matrix::Instance());
  return RUN_ALL_TESTS();
}
