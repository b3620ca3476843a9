// SPDX-License-Identifier: MIT
// The jig on every system: which console gets a process, what each process's --json events mean
// for the summary lines, the progress lines and the exit code. The processes themselves are the
// system's (JigProcesses).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend_choice/backend_request.h"
#include "cli/backend_request_of.h"
#include "cli/console_io.h"
#include "cli/exit_codes.h"
#include "cli/human_units.h"
#include "cli/interrupt_watcher.h"
#include "cli/jig.h"
#include "cli/jig_plan.h"
#include "cli/jig_processes.h"
#include "cli/json_events.h"
#include "cli/reader_language.h"
#include "cli/text_escape.h"
#include "cli/text_output.h"
#include "cli/update_record_file.h"
#include "os/file/append_file.h"
#include "os/file/open_data_file.h"
#include "transfer/data_file.h"
#include "transfer/ui_text.h"
#include "transfer/update_controller.h"
#include "transfer/update_record.h"

namespace tessavo::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds SCAN_PERIOD{200};
// After an interrupt the children end on their own (they got it too, or are asked to by the system's
// means); one that does not is ended forcibly after this long.
constexpr std::chrono::seconds CHILD_END_BOUND{10};

// What a process said when it was interrupted.
struct Interruption {
  bool transferCutShort = false;
  TransferProgress progress;
};

struct Child {
  JigConsole console;
  unsigned number = 0;  // 1 for the first console the jig took
  unsigned id = 0;      // its process's
  std::string pending;
  std::optional<ConsoleSummary> summary;
  std::optional<TransferProgress> progress;
  std::optional<Interruption> interruption;
  std::string notice;  // the last thing it said about a console it cannot take
};

std::optional<TransferOutcome> OutcomeFromName(std::string_view name) {
  for (const TransferOutcome outcome :
       {TransferOutcome::Completed, TransferOutcome::ConsoleError, TransferOutcome::WriteFailed,
        TransferOutcome::NoAnswer, TransferOutcome::ConsoleGone, TransferOutcome::FileRefused,
        TransferOutcome::FileUnreadable, TransferOutcome::FileChanged, TransferOutcome::Cancelled,
        TransferOutcome::Interrupted}) {
    if (TransferOutcomeName(outcome) == name) {
      return outcome;
    }
  }
  return std::nullopt;
}

TransferProgress ProgressFrom(const Json& event) {
  TransferProgress progress;
  progress.reportsSent = event.value("reports_sent", std::uint32_t{0});
  progress.reportsTotal = event.value("reports_total", std::uint64_t{0});
  progress.payloadBytes = event.value("payload_bytes", std::uint64_t{0});
  progress.elapsed = std::chrono::duration<double>(event.value("seconds", 0.0));
  return progress;
}

class Jig {
 public:
  Jig(const UpdateOptions& options, std::string self, HidBackend& backend, JigProcesses& processes,
      std::ostream& out, std::ostream& err)
      : m_options(options),
        m_self(std::move(self)),
        m_backend(backend),
        m_processes(processes),
        m_out(out),
        m_err(err),
        m_plan(options.keepGoing),
        m_progressLines(!options.json && !options.quiet && StderrIsTerminal()) {}

  void Interrupt() {
    m_interrupted = true;
    m_processes.Wake();
  }

  ExitCode Run() {
    // The first look tells which consoles were on before; only then is the technician asked to
    // switch them on, so that none switched on after the request is taken for one of those.
    (void)m_plan.Scan(ScanConsoles());
    if (!m_options.json && !m_options.quiet) {
      Line(m_out, Said(Fill(UiText("{t} (every console in update mode is updated as it appears)"),
                            {TEXT_SWITCH_ON})));
    }
    Clock::time_point lastActivity = Clock::now();
    Clock::time_point nextScan = Clock::now() + SCAN_PERIOD;
    std::optional<Clock::time_point> killAt;
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (m_interrupted && !killAt) {
        killAt = now + CHILD_END_BOUND;
        m_plan.StopServing();
        m_processes.AskToEnd();
      }
      if (killAt && now >= *killAt) {
        m_processes.Kill();
      }
      // Once done, the jig looks no more: a console it saw is always one it took or names.
      if (!m_interrupted && !m_plan.Done() && now >= nextScan) {
        for (const JigConsole& console : m_plan.Scan(ScanConsoles())) {
          Start(console);
          lastActivity = Clock::now();
        }
        nextScan = now + SCAN_PERIOD;
      }
      if (m_children.empty()) {
        if (m_interrupted || m_plan.Done()) {
          break;
        }
        if (m_options.waitTimeout && now - lastActivity >= *m_options.waitTimeout) {
          WaitTimedOut();
          break;
        }
      }
      // After an interrupt there is no next scan: the jig waits for its processes' ends, looking
      // now and then whether one must be ended forcibly.
      const Clock::time_point until = m_interrupted ? Clock::now() + SCAN_PERIOD : nextScan;
      if (PollChildren(std::max(std::chrono::milliseconds(1),
                                std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now())))) {
        lastActivity = Clock::now();
      }
    }
    EraseProgress();
    if (m_interrupted && !m_options.json) {
      SayWhatWasCutShort();
    }
    for (const JigPlan::Untaken& untaken : m_plan.NotTaken()) {
      Problem(untaken.label, Fill(UiText("not updated: {t}"), {untaken.why}));
    }
    const ExitCode code = ExitCodeOfTheRun();
    if (m_options.json) {
      m_out << JsonLine({{"event", "exit"}, {"code", ToInt(code)}}) << std::flush;
    }
    return code;
  }

 private:
  // The consoles present now. One that is being updated is not opened again: its process has it,
  // and a console's update is nobody else's business.
  std::vector<JigConsole> ScanConsoles() {
    std::vector<JigConsole> busy;
    std::vector<InterfaceInfo> others;
    const std::vector<std::string> paths = m_backend.EnumerateInterfaces();
    // Said once, as a single updater says it: an unreadable folder is not an empty bus.
    if (const std::optional<UnreadablePlace> failure = m_backend.LastEnumerationFailure();
        failure && m_placesAdvised.insert(failure->path).second) {
      Problem(failure->path, UnreadableAdvice(*failure));
    }
    for (const std::string& path : paths) {
      const auto child =
          std::ranges::find_if(m_children, [&](const Child& c) { return c.console.path == path; });
      if (child != m_children.end()) {
        busy.push_back(child->console);
      } else {
        others.push_back(ExamineInterface(m_backend, path));
      }
    }
    std::vector<JigConsole> present = JigConsoles(others);
    for (const JigConsole& console : present) {
      // Said once, as a single updater says it: otherwise it would look like a console that never
      // comes.
      if (console.mayNotOpen && m_permissionAdvised.insert(console.path).second) {
        Problem(console.label, PermissionAdvice(console.path));
      }
    }
    present.insert(present.end(), busy.begin(), busy.end());
    return present;
  }

  void Start(const JigConsole& console) {
    std::string error;
    const std::optional<unsigned> id =
        m_processes.Start(m_self, JigChildArguments(m_options, console.path), error);
    if (!id) {
      Problem(console.label, Fill(UiText("cannot start its updater: {}"), {error}));
      m_plan.Ended(console.path);
      return;
    }
    Child& child = m_children.emplace_back();
    child.console = console;
    child.number = ++m_started;
    child.id = *id;
  }

  // Waits up to `timeout` for output of a child or the interrupt; true when a child ended.
  bool PollChildren(std::chrono::milliseconds timeout) {
    bool ended = false;
    for (JigProcessEvent& event : m_processes.Wait(timeout)) {
      const auto child = std::ranges::find_if(m_children, [&](const Child& c) { return c.id == event.id; });
      if (child == m_children.end()) {
        continue;
      }
      child->pending += event.output;
      TakeLines(*child);
      if (event.ended) {
        Finish(*child, event.exitCode);
        m_children.erase(child);
        ended = true;
      }
    }
    return ended;
  }

  void TakeLines(Child& child) {
    for (std::size_t end = child.pending.find('\n'); end != std::string::npos;
         end = child.pending.find('\n')) {
      const std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      Json event = Json::parse(line, nullptr, false);
      if (event.is_object()) {
        OnEvent(child, event);
      }
    }
  }

  void OnEvent(Child& child, Json& event) {
    const std::string kind = event.value("event", std::string());
    if (kind == "exit") {
      return;  // the jig says its own last word
    }
    if (kind == "console_done") {
      event["console"] = child.number;
      ConsoleSummary summary;
      summary.console = child.number;
      summary.model = event.value("model", std::string());
      summary.outcome =
          OutcomeFromName(event.value("outcome", std::string())).value_or(TransferOutcome::ConsoleGone);
      summary.reason = event.value("reason", std::string());
      summary.progress = ProgressFrom(event);
      summary.exitCode = static_cast<ExitCode>(event.value("exit_code", ToInt(ExitCode::TransferFailed)));
      child.summary = summary;
      child.progress.reset();
      if (!m_options.json) {
        Line(m_out, "[" + EscapeForTerminal(child.console.label) + "] " + SummaryLine(summary));
      }
    } else if (kind == "progress") {
      child.progress = ProgressFrom(event);
      DrawProgress();
    } else if (kind == "interrupted") {
      child.interruption = Interruption{event.value("transfer_cut_short", false), ProgressFrom(event)};
      child.progress.reset();
    } else if (kind == "notice") {
      // At once, not only in the summary: the technician may free the console meanwhile.
      child.notice = event.value("text", std::string());
      if (!m_options.json) {
        Problem(child.console.label, child.notice);
      }
    } else if (kind == "update_needed_again" && !m_options.json) {
      Line(m_out, "[" + EscapeForTerminal(child.console.label) + "] " +
                      EscapeForTerminal(event.value("text", std::string())));
    } else if (kind == "diagnostic" && !m_options.json) {
      Line(m_err,
           "[" + EscapeForTerminal(child.console.label) + "] " +
               Said(Fill(UiText("diagnostic: {}"), {PathForTerminal(event.value("text", std::string()))})));
    } else if (kind == "problem" && !m_options.json) {
      Problem(child.console.label, event.value("text", std::string()));
    }
    if (m_options.json) {
      event["console_at"] = child.console.label;
      m_out << JsonLine(event) << std::flush;
    }
  }

  // The child's process has ended with `code`.
  void Finish(Child& child, int code) {
    m_plan.Ended(child.console.path);
    // Its own failures are a console's own (its process tells them apart): only a file refused for
    // every console ends the serving.
    if (code == ToInt(ExitCode::FileRefused) && m_plan.Serving() && !m_interrupted) {
      m_plan.StopServing();
      Problem(child.console.label,
              std::string(UiText("the data file is refused for every console: no further console is taken")));
    }
    if (child.interruption || (!child.summary && code == ToInt(ExitCode::Interrupted))) {
      m_interruptedChildren.push_back(child);
    } else if (!child.summary) {
      Problem(child.console.label,
              Fill(UiText("console {}: {t}; exit code {}"),
                   {std::to_string(child.number), WhyNoResult(child, code), std::to_string(code)}));
    }
    // A process that ended without its console's result (say, with 0 after printing help) never
    // counts as a completed console.
    const bool completed = code == 0 && child.summary && child.summary->outcome == TransferOutcome::Completed;
    if (!completed && !m_firstFailure) {
      m_firstFailure = code != 0 ? static_cast<ExitCode>(code) : ExitCode::TransferFailed;
    }
    ++m_ended;
  }

  static std::string WhyNoResult(const Child& child, int code) {
    // A console this user may not open is not taken either; the notice says why.
    if (code != ToInt(ExitCode::NoConsole) && code != ToInt(ExitCode::NoAccess)) {
      return std::string(UiText("its updater ended without a result"));
    }
    if (!child.notice.empty()) {
      return Fill(UiText("not taken ({t}), nothing was sent"), {child.notice});
    }
    return std::string(UiText("went away before it identified itself"));
  }

  // After an interrupt: every console whose process was interrupted, with what it got.
  void SayWhatWasCutShort() {
    std::ranges::sort(m_interruptedChildren, {}, &Child::number);
    std::vector<std::string> needUpdate;
    for (const Child& child : m_interruptedChildren) {
      const std::string number = std::to_string(child.number);
      const bool cutShort = child.interruption && child.interruption->transferCutShort;
      if (cutShort) {
        needUpdate.push_back(child.console.label);
      }
      if (child.summary) {
        continue;  // its summary line said it already
      }
      if (cutShort) {
        const TransferProgress& progress = child.interruption->progress;
        Problem(child.console.label,
                Fill(UiText("console {}: interrupted, the transfer was cut short after {} of {} reports; the "
                            "console needs the update again"),
                     {number, std::to_string(progress.reportsSent), std::to_string(progress.reportsTotal)}));
      } else {
        Problem(child.console.label,
                Fill(UiText("console {}: interrupted, no transfer was running"), {number}));
      }
    }
    if (needUpdate.empty()) {
      Line(m_err, Said(UiText("Interrupted: no transfer was cut short.")));
      return;
    }
    std::string labels;
    for (const std::string& label : needUpdate) {
      labels += (labels.empty() ? "" : ", ") + EscapeForTerminal(label);
    }
    Line(m_err,
         Said(Fill(needUpdate.size() == 1 ? UiText("Interrupted: {} console needs the update again: {}")
                                          : UiText("Interrupted: {} consoles need the update again: {}"),
                   {std::to_string(needUpdate.size()), labels})));
  }

  void WaitTimedOut() {
    const std::string within = FormatDuration(std::chrono::duration<double>(*m_options.waitTimeout).count());
    if (m_options.json) {
      m_out << JsonLine({{"event", "wait_timed_out"},
                         {"seconds", std::chrono::duration<double>(*m_options.waitTimeout).count()},
                         {"consoles_done", m_ended}})
            << std::flush;
      return;
    }
    std::string_view what = m_started == 0
                                ? UiText("No console was switched on within {} (--wait-timeout)")
                                : UiText("No further console was switched on within {} (--wait-timeout)");
    if (m_started == 0 && !m_plan.NotTaken().empty()) {
      what = UiText("No console that could be taken was switched on within {} (--wait-timeout)");
    }
    Line(m_err, Said(Fill(what, {within})));
  }

  ExitCode ExitCodeOfTheRun() const {
    if (m_interrupted) {
      return ExitCode::Interrupted;
    }
    if (m_started == 0) {
      return ExitCode::NoConsole;
    }
    if (m_firstFailure) {
      return *m_firstFailure;
    }
    // A console it saw and could not take was not updated: as for a console that never came.
    return m_plan.NotTaken().empty() ? ExitCode::Completed : ExitCode::NoConsole;
  }

  void Problem(const std::string& label, const std::string& text) {
    if (m_options.json) {
      m_out << JsonLine({{"event", "problem"}, {"text", text}, {"console_at", label}}) << std::flush;
      return;
    }
    Line(m_err, "[" + EscapeForTerminal(label) + "] " + EscapeForTerminal(Said(text)));
  }

  // A line of its own, above the progress lines.
  void Line(std::ostream& stream, const std::string& text) {
    EraseProgress();
    stream << text << '\n' << std::flush;
    DrawProgress();
  }

  void EraseProgress() {
    if (m_drawnLines > 0) {
      m_err << "\x1b[" << m_drawnLines << "F\x1b[J" << std::flush;
      m_drawnLines = 0;
    }
  }

  // On a terminal: one line per console whose transfer is under way.
  void DrawProgress() {
    if (!m_progressLines) {
      return;
    }
    EraseProgress();
    for (const Child& child : m_children) {
      if (!child.progress) {
        continue;
      }
      const TransferProgress& progress = *child.progress;
      m_err << "[" << EscapeForTerminal(child.console.label) << "] "
            << Said(Fill(UiText("{} of {} reports, {}"),
                         {std::to_string(progress.reportsSent), std::to_string(progress.reportsTotal),
                          FormatBytes(progress.payloadBytes)}))
            << '\n';
      ++m_drawnLines;
    }
    m_err << std::flush;
  }

  const UpdateOptions& m_options;
  const std::string m_self;
  HidBackend& m_backend;
  JigProcesses& m_processes;
  std::ostream& m_out;
  std::ostream& m_err;
  JigPlan m_plan;
  const bool m_progressLines;
  std::atomic<bool> m_interrupted{false};
  std::vector<Child> m_children;
  unsigned m_started = 0;
  unsigned m_ended = 0;
  std::optional<ExitCode> m_firstFailure;
  std::vector<Child> m_interruptedChildren;   // in the order they ended
  std::set<std::string> m_permissionAdvised;  // paths
  std::set<std::string> m_placesAdvised;      // folders the interfaces could not be listed from
  unsigned m_drawnLines = 0;
};

}  // namespace

int RunJig(const UpdateOptions& options, const std::string& self, std::ostream& out, std::ostream& err) {
  InterruptWatcher interrupts;
  auto fail = [&](const std::string& message, ExitCode code) {
    if (options.json) {
      out << JsonLine({{"event", "problem"}, {"text", message}})
          << JsonLine({{"event", "exit"}, {"code", ToInt(code)}}) << std::flush;
    } else {
      err << EscapeForTerminal(Said(message)) << '\n' << std::flush;
    }
    return ToInt(code);
  };
  // What every console's process would find out, found out once and before anything starts.
  DataFile probe;
  std::string openError;
  if (!OpenDataFile(probe, options.file, openError)) {
    return fail(Fill(UiText("{}: cannot open: {}"), {options.file, openError}), ExitCode::FileRefused);
  }
  probe.Close();
  if (options.recordFile) {
    std::string problem;
    if (!OpenUpdateRecord(*options.recordFile, options.file, problem)) {
      return fail(problem, ExitCode::Usage);
    }
  }
  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackend(BackendRequestOf(options.backend), whyNot);
  if (!backend) {
    return fail(whyNot, ExitCode::Usage);
  }
  const std::unique_ptr<JigProcesses> processes = MakeJigProcesses();
  Jig jig(options, self, *backend, *processes, out, err);
  interrupts.SetTarget([&jig] { jig.Interrupt(); });
  const ExitCode code = jig.Run();
  interrupts.ClearTarget();
  return ToInt(code);
}

}  // namespace tessavo::cli
