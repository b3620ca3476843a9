// SPDX-License-Identifier: MIT
#include "cli/fleet_command.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/fleet_output.h"
#include "cli/record_files.h"
#include "cli/text_escape.h"
#include "os/file/open_data_file.h"
#include "transfer/fleet_ledger.h"
#include "transfer/record_merge.h"

namespace tessavo::cli {
namespace {

// Runs the fleet command: it fingerprints the optional target file, opens the records, merges
// their lines into one ledger and writes the resulting rows in the format asked for. Rows are
// written only after the target and the records have passed their checks; a failure before that
// prints its problem to `err` and returns the usage code, with nothing on `out`. The merge must be
// read to its end before its skipped lines and tallies are used, because they describe what was
// met on the way.
std::optional<FleetTarget> ReadTarget(const std::string& path, std::string& problem) {
  std::string error;
  const std::unique_ptr<DataFileSource> file = OpenDataFileSource(path, error);
  if (!file) {
    problem = Fill(UiText("--target {}: {}"), {path, error});
    return std::nullopt;
  }
  FingerprintBuilder fingerprint;
  std::array<std::uint8_t, 1 << 16> buffer{};
  while (true) {
    // A read may fill only part of the buffer, so just the `got` bytes go into the fingerprint;
    // bytes left from an earlier read would change it. Negative means failure, and zero means the
    // end.
    const std::ptrdiff_t got = file->Read(buffer);
    if (got < 0) {
      problem = Fill(UiText("--target {}: cannot be read"), {path});
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    fingerprint.Add(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
  }
  return FleetTarget{path, fingerprint.Finish()};
}

// `files` must be the list the merge's sources were opened from, in the same order, since
// `line.source` is used as an index into it.
void WarnSkipped(std::ostream& err, const std::vector<std::filesystem::path>& files,
                 const std::vector<SkippedLine>& skipped) {
  for (const SkippedLine& line : skipped) {
    err << Said(Fill(line.torn
                         ? UiText("{}: line {}: a torn last line (its writer stopped in the middle of it), "
                                  "skipped")
                         : UiText("{}: line {}: not a line of an update record, skipped"),
                     {PathForTerminal(files[line.source].string()), std::to_string(line.lineNumber)}))
        << '\n';
  }
}

}  // namespace

int RunFleetCommand(const FleetOptions& options, std::ostream& out, std::ostream& err) {
  std::string problem;
  std::optional<FleetTarget> target;
  if (options.target) {
    target = ReadTarget(*options.target, problem);
    if (!target) {
      err << PathForTerminal(Said(problem)) << '\n';
      return ToInt(ExitCode::Usage);
    }
  }
  const std::optional<std::vector<std::filesystem::path>> files = RecordFiles(options.records, problem);
  if (!files) {
    err << PathForTerminal(Said(problem)) << '\n';
    return ToInt(ExitCode::Usage);
  }
  // One source is added per file, in the order of `files`, so that a source's number in the merge
  // is also its index there. A file that cannot be opened ends the command instead of being left
  // out, which would shift the numbers after it.
  std::vector<std::unique_ptr<RecordLineSource>> sources;
  for (const std::filesystem::path& file : *files) {
    std::unique_ptr<RecordLineSource> source = OpenRecordLines(file, problem);
    if (!source) {
      err << PathForTerminal(Said(problem)) << '\n';
      return ToInt(ExitCode::Usage);
    }
    sources.push_back(std::move(source));
  }

  RecordMerge merge(std::move(sources));
  FleetLedger ledger;
  while (std::optional<MergedLine> line = merge.Next()) {
    ledger.Add(line->order, std::move(line->line));
  }
  WarnSkipped(err, *files, merge.Skipped());
  for (std::size_t source = 0; source < files->size(); ++source) {
    const SourceTally& tally = merge.Tally(source);
    const std::string name = PathForTerminal((*files)[source].string());
    if (tally.failed) {
      err << Said(Fill(UiText("{}: cannot be read to its end"), {name})) << '\n';
      return ToInt(ExitCode::Usage);
    }
    const auto torn = static_cast<std::uint64_t>(
        std::count_if(merge.Skipped().begin(), merge.Skipped().end(),
                      [source](const SkippedLine& line) { return line.source == source && line.torn; }));
    // Refuses a file that holds lines but no record line, unless torn lines account for them. An
    // empty file (0 > 0) passes, and so does one with a single torn line (1 > 1 is false); three
    // foreign lines with none torn (3 > 0) are refused.
    if (tally.recordLines == 0 && tally.otherLines > torn) {
      err << Said(Fill(UiText("{}: not an update record (none of its lines is one)"), {name})) << '\n';
      return ToInt(ExitCode::Usage);
    }
  }

  // The view borrows the digest held in `target`, which must therefore stay unchanged while the
  // view is in use.
  const std::optional<std::string_view> targetSha256 =
      target ? std::optional<std::string_view>(target->fingerprint.sha256) : std::nullopt;
  const std::vector<FleetRow> rows = ledger.Rows(targetSha256);
  switch (options.format) {
    case FleetOptions::Format::Text:
      WriteFleetText(out, rows, target);
      break;
    case FleetOptions::Format::Json:
      WriteFleetJson(out, rows);
      break;
    case FleetOptions::Format::Csv:
      WriteFleetCsv(out, rows);
      break;
  }
  // With no rows this is true, so records that name no console give 0. TransferFailed serves here
  // only for its value 1: some console is not current.
  const bool allCurrent = std::all_of(rows.begin(), rows.end(),
                                      [](const FleetRow& row) { return row.state == FleetState::Current; });
  return ToInt(allCurrent ? ExitCode::Completed : ExitCode::TransferFailed);
}

}  // namespace tessavo::cli
