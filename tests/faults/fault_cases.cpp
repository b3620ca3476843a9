// SPDX-License-Identifier: MIT
#include "tests/faults/fault_case.h"

#include <algorithm>
#include <cctype>

#include "transfer/update_controller.h"

namespace tessavo::test_faults {
namespace {

// Data reports of the short file: the header line, S0, three groups of 32 S3 records, the last 4 with S7.
constexpr unsigned SHORT_REPORTS = 6;
constexpr unsigned FIRST = 1;
constexpr unsigned MIDDLE = 3;
constexpr unsigned LAST = SHORT_REPORTS;
// The long file: 3000 S3 records make 93 groups of 32 and one of 24 with S7, after the header and S0.
constexpr unsigned LONG_REPORTS = 96;

struct Point {
  const char* name;
  unsigned report;
};
constexpr Point POINTS[] = {{"first report", FIRST}, {"middle report", MIDDLE}, {"last report", LAST}};

Expectation Completed(unsigned reports = SHORT_REPORTS) {
  return {.exitCode = 0,
          .outcome = "completed",
          .transferText = "Transfer completed",
          .reportsReceived = reports,
          .lastAccepted = reports};
}

// REPEAT `times` in a row for each of the data reports [first, last] of a file of `reports`. The
// updater takes the header report's REPEAT as "next", so that one is asked once and never resent.
Expectation Repeated(unsigned reports, unsigned first, unsigned last, unsigned times) {
  Expectation expected = Completed(reports);
  const unsigned from = std::max(first, 2U);
  const unsigned resent = last >= from ? last - from + 1 : 0;
  expected.resends = resent * times;
  expected.repeats = resent * times + (first == 1 ? 1 : 0);
  expected.firstAccepted = first == 1 ? 2 : 1;
  return expected;
}

// The console took the reports before `at`, received `at`, and the transfer ended there.
Expectation Failed(const char* outcome, const char* reason, unsigned at) {
  return {.exitCode = 1,
          .outcome = outcome,
          .transferText = "Transfer aborted",
          .logEnding = std::string(reason) + "\r\n" + std::string(HINT_AFTER_ABORT) + "\r\n",
          .reportsReceived = at,
          .lastAccepted = at - 1};
}

// No console identified itself within --wait-timeout: nothing was sent.
Expectation NotIdentified() {
  return {.exitCode = 3, .outcome = "", .transferText = "", .reportsReceived = 0, .lastAccepted = 0};
}

std::string StatusAt(unsigned report, const char* status) {
  return std::to_string(report) + ":" + status;
}

}  // namespace

std::vector<FaultCase> FaultMatrix() {
  std::vector<FaultCase> cases;
  cases.push_back({"none", "-", {}, {}, DataFileKind::Short, Completed()});

  // A REPEAT of the report closed by the header line means "next": the header's lines are not taken,
  // and the next report is new however often the console asks.
  for (const unsigned times : {1U, 3U}) {
    cases.push_back({times == 1 ? "REPEAT" : "REPEAT x3",
                     "every report",
                     {"--repeat-every", "1", "--repeat-times", std::to_string(times)},
                     {},
                     DataFileKind::Short,
                     Repeated(SHORT_REPORTS, 1, SHORT_REPORTS, times)});
  }
  for (const Point& point : POINTS) {
    cases.push_back({"REPEAT",
                     point.name,
                     {"--repeat-at", std::to_string(point.report)},
                     {},
                     DataFileKind::Short,
                     Repeated(SHORT_REPORTS, point.report, point.report, 1)});
  }
  // Fifty in a row at one report: the same bytes every time, and the lines taken once.
  for (const Point& point : {POINTS[1], POINTS[2]}) {
    cases.push_back({"REPEAT x50",
                     point.name,
                     {"--repeat-at", std::to_string(point.report), "--repeat-times", "50"},
                     {},
                     DataFileKind::Short,
                     Repeated(SHORT_REPORTS, point.report, point.report, 50)});
  }
  for (const unsigned times : {1U, 3U}) {
    cases.push_back({times == 1 ? "REPEAT storm" : "REPEAT storm x3",
                     "all 96 reports",
                     {"--repeat-every", "1", "--repeat-times", std::to_string(times)},
                     {},
                     DataFileKind::Long,
                     Repeated(LONG_REPORTS, 1, LONG_REPORTS, times)});
  }

  for (const Point& point : POINTS) {
    cases.push_back({"ERROR",
                     point.name,
                     {"--error-at", std::to_string(point.report)},
                     {},
                     DataFileKind::Short,
                     Failed("console_error", "ERROR", point.report)});
  }

  cases.push_back({"silence", "wake-up", {"--silent-at", "0"}, {}, DataFileKind::Short, NotIdentified()});
  for (const Point& point : POINTS) {
    cases.push_back({"silence",
                     point.name,
                     {"--silent-at", std::to_string(point.report)},
                     {"--answer-timeout", "500"},
                     DataFileKind::Short,
                     Failed("no_answer", "No answer from console", point.report)});
    cases.back().endedByTimeOut = std::chrono::milliseconds(500);
  }

  cases.push_back({"unplug", "wake-up", {"--unplug-at", "0"}, {}, DataFileKind::Short, NotIdentified()});
  for (const Point& point : POINTS) {
    cases.push_back({"unplug",
                     point.name,
                     {"--unplug-at", std::to_string(point.report)},
                     {},
                     DataFileKind::Short,
                     Failed("console_gone", "Console disconnected", point.report)});
  }

  // A status no table names means nothing: the answer that follows it counts.
  for (const Point& point : POINTS) {
    cases.push_back({"unnamed status 0x42",
                     point.name,
                     {"--status-at", StatusAt(point.report, "0x42")},
                     {},
                     DataFileKind::Short,
                     Completed()});
  }
  for (const char* status : {"0x00", "0xFB"}) {
    cases.push_back({std::string("unnamed status ") + status,
                     "middle report",
                     {"--status-at", StatusAt(MIDDLE, status)},
                     {},
                     DataFileKind::Short,
                     Completed()});
  }

  // The model text as one report with this length byte. In 11-byte reports only 8 text bytes
  // arrive, which name no model; in 140-byte reports 127 covers the whole text and the zero bytes
  // after it, which vanish; 128 and 255 are negative and carry nothing.
  for (const char* length : {"0", "127", "128", "255"}) {
    cases.push_back({std::string("text length ") + length,
                     "11-byte reports",
                     {"--raw-text-length", length},
                     {},
                     DataFileKind::Short,
                     NotIdentified()});
  }
  for (const char* length : {"0", "127", "128", "255"}) {
    cases.push_back({std::string("text length ") + length,
                     "140-byte reports",
                     {"--raw-text-length", length, "--input-length", "140"},
                     {},
                     DataFileKind::Short,
                     std::string(length) == "127" ? Completed() : NotIdentified()});
  }
  cases.push_back(
      {"fragments without end", "model text", {"--endless-text"}, {}, DataFileKind::Short, NotIdentified()});
  cases.push_back({"10,000 fragments",
                   "model text",
                   {"--model-fragments", "10000"},
                   {},
                   DataFileKind::Short,
                   Completed()});

  for (const char* length : {"4", "5", "64", "65", "1024"}) {
    cases.push_back({std::string("input length ") + length,
                     "every report",
                     {"--input-length", length},
                     {},
                     DataFileKind::Short,
                     Completed()});
  }
  // 61 payload bytes hold no group of S3 records: the check refuses the file before anything is sent.
  cases.push_back({"output length 64",
                   "the file's check",
                   {"--output-length", "64"},
                   {},
                   DataFileKind::Short,
                   {.exitCode = 4,
                    .outcome = "file_refused",
                    .transferText = "Transfer aborted",
                    .reportsReceived = 0,
                    .lastAccepted = 0}});
  cases.push_back({"output length 4096",
                   "every report",
                   {"--output-length", "4096"},
                   {},
                   DataFileKind::Short,
                   Completed()});

  // Consoles that would have the updater wait for ever: every one ends within its bound.
  // 50,000 texts before one answer: texts beyond what can wait are dropped (and counted), the ACK
  // never is.
  cases.push_back({"text flood",
                   "middle report",
                   {"--text-at", std::to_string(MIDDLE), "--text", "Erasing", "--text-times", "50000"},
                   {},
                   DataFileKind::Short,
                   Completed(),
                   std::chrono::seconds(90)});
  // Statuses no table names and a text that never ends, every half second: silence all the same.
  cases.push_back({"chatter",
                   "middle report",
                   {"--chatter-at", std::to_string(MIDDLE)},
                   {"--answer-timeout", "2000"},
                   DataFileKind::Short,
                   Failed("no_answer", "No answer from console", MIDDLE)});
  cases.back().endedByTimeOut = std::chrono::milliseconds(2000);
  // Complete texts every half second and never an answer: the bound on the whole answer ends it.
  cases.push_back({"talk, no answer",
                   "middle report",
                   {"--talk-at", std::to_string(MIDDLE)},
                   {"--answer-timeout", "2000", "--report-timeout", "3000"},
                   DataFileKind::Short,
                   Failed("no_answer", "No answer from console", MIDDLE)});
  cases.back().endedByTimeOut = std::chrono::milliseconds(3000);
  // The model text after the console was given up (7 ticks): no transfer starts.
  cases.push_back({"late identification",
                   "wake-up",
                   {"--identify-delay", "1500"},
                   {"--wait-timeout", "4"},
                   DataFileKind::Short,
                   NotIdentified()});
  // Accepts the connection and never describes itself: no tick waits long, --wait-timeout holds.
  cases.push_back({"silent describer",
                   "on connecting",
                   {"--silent-description"},
                   {},
                   DataFileKind::Short,
                   NotIdentified()});

  // An ACK on connecting, before the wake-up: nothing to answer, and the model text still counts.
  cases.push_back(
      {"answers unasked", "on connecting", {"--answer-early"}, {}, DataFileKind::Short, Completed()});
  return cases;
}

void PrintTo(const FaultCase& faultCase, std::ostream* out) {
  *out << faultCase.fault << " at " << faultCase.point;
}

std::string CaseName(const FaultCase& faultCase) {
  std::string name;
  for (const char c : faultCase.fault + "_" + faultCase.point) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name;
}

}  // namespace tessavo::test_faults
