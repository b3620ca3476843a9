// SPDX-License-Identifier: MIT
#include "cli/json_output.h"

#include "cli/json_events.h"
#include "transfer/last_attempts.h"

namespace tessavo::cli {
namespace {

Json ProgressJson(const TransferProgress& progress) {
  return {{"reports_sent", progress.reportsSent},
          {"reports_total", progress.reportsTotal},
          {"payload_bytes", progress.payloadBytes},
          {"seconds", progress.elapsed.count()}};
}

}  // namespace

JsonOutput::JsonOutput(std::ostream& out, bool verbose) : m_out(out), m_verbose(verbose) {}

void JsonOutput::ConnectionText(std::string_view text) {
  Emit("connection", {{"text", text}});
}

void JsonOutput::TransferText(std::string_view text) {
  Emit("transfer", {{"text", text}});
}

void JsonOutput::LogPart(std::string_view part) {
  Emit("log", WithExactBytes("text", part));
}

void JsonOutput::ConsoleText(std::string_view text) {
  Json fields = WithExactBytes("text", text);
  // Tells the console's own text from the log parts, which go out under the same "log" event name.
  fields["from_console"] = true;
  Emit("log", fields);
}

void JsonOutput::FileChecked(const std::string& path, const CheckResult& result) {
  Emit("check", CheckJson(path, result));
}

void JsonOutput::Progress(const TransferProgress& progress) {
  Emit("progress", ProgressJson(progress));
}

void JsonOutput::ConsoleDone(const ConsoleSummary& summary) {
  Json fields = {{"console", summary.console}};
  // The update merges members into this object instead of nesting them, so a model that is not
  // UTF-8 adds "model_hex" right beside "model".
  fields.update(WithExactBytes("model", summary.model));
  fields.update(Json{{"outcome", OutcomeName(summary.outcome)},
                     {"reason", summary.reason},
                     {"exit_code", ToInt(summary.exitCode)}});
  fields.update(ProgressJson(summary.progress));
  Emit("console_done", fields);
}

void JsonOutput::UpdateNeededAgain(const RecordedLine& last) {
  // The record's own words: its time, its outcome's word, the file as it names it.
  Json fields = WithExactBytes("serial", last.serial);
  fields.update(WithExactBytes("file", last.file));
  fields.update(Json{{"time", last.time}, {"outcome", last.outcome}});
  fields["machine"] = last.machine.empty() ? Json(nullptr) : Json(last.machine);
  fields["reports_sent"] = last.reportsSent ? Json(*last.reportsSent) : Json(nullptr);
  fields["reports_total"] = last.reportsTotal ? Json(*last.reportsTotal) : Json(nullptr);
  fields.update(WithExactBytes("text", UpdateAgainText(last)));
  Emit("update_needed_again", fields);
}

void JsonOutput::TextsDropped(std::uint64_t count) {
  Emit("texts_dropped", {{"count", count}});
}

void JsonOutput::Diagnostic(std::string_view line) {
  if (m_verbose) {
    Emit("diagnostic", {{"text", line}});
  }
}

void JsonOutput::Problem(std::string_view message) {
  Emit("problem", {{"text", message}});
}

void JsonOutput::Notice(std::string_view message) {
  Emit("notice", {{"text", message}});
}

void JsonOutput::WaitTimedOut(std::chrono::milliseconds waited, unsigned consolesDone) {
  // Fractions of a second are kept: 1500 ms is written as 1.5.
  Emit("wait_timed_out",
       {{"seconds", std::chrono::duration<double>(waited).count()}, {"consoles_done", consolesDone}});
}

void JsonOutput::Interrupted(bool transferCutShort, const TransferProgress& progress) {
  Json fields = {{"transfer_cut_short", transferCutShort}, {"update_needed_again", transferCutShort}};
  fields.update(ProgressJson(progress));
  Emit("interrupted", fields);
}

void JsonOutput::Finished(ExitCode code) {
  Emit("exit", {{"code", ToInt(code)}});
}

void JsonOutput::Emit(const char* event, const Json& fields) {
  // The name goes in before the merge because Json keeps insertion order, which makes "event" the
  // first member. A field that was itself called "event" would overwrite the name.
  Json line = {{"event", event}};
  line.update(fields);
  // Flushed per event, so that a script reading through a pipe gets each line when it happens and
  // not when a buffer fills.
  m_out << JsonLine(line) << std::flush;
}

}  // namespace tessavo::cli
