// SPDX-License-Identifier: MIT
#include "cli/progress_bar.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <cstdio>

#include "cli/human_units.h"

namespace tessavo::cli {
namespace {

// Renders a transfer's figures as one text line and decides when that line is worth drawing again.
// Update stores the accepted figures and the finished line, SetNote rebuilds the line from those
// stored figures, and Reset clears both for the next transfer. Nothing here writes to a stream:
// the caller draws what it is given.
constexpr std::chrono::duration<double> REDRAW_INTERVAL{0.1};

}  // namespace

std::string RenderProgressLine(const TransferProgress& progress) {
  // At least 1, so that a total of 0 never divides by zero.
  const std::uint64_t total = std::max<std::uint64_t>(progress.reportsTotal, 1);
  const std::uint64_t sent = std::min<std::uint64_t>(progress.reportsSent, total);
  // Rounded down: 271 of 272 reports fill 23 of 24 cells and show 99%, so the bar is full only at
  // the total.
  const std::size_t filled = static_cast<std::size_t>(sent * PROGRESS_BAR_CELLS / total);
  std::string line = "[";
  line.append(filled, '#');
  line.append(PROGRESS_BAR_CELLS - filled, '.');
  line += "]";

  char percent[24];
  (void)std::snprintf(percent, sizeof percent, "%3llu", static_cast<unsigned long long>(sent * 100 / total));
  line += Said(Fill(UiText(" {}%  {}/{} reports  "),
                    {percent, std::to_string(progress.reportsSent), std::to_string(progress.reportsTotal)}));
  line += FormatBytes(progress.payloadBytes);

  const double seconds = progress.elapsed.count();
  if (progress.reportsSent == 0 || seconds <= 0.0) {
    return line;
  }
  line += "  " +
          FormatBytes(static_cast<std::uint64_t>(static_cast<double>(progress.payloadBytes) / seconds)) +
          "/s";
  const double perReport = seconds / progress.reportsSent;
  // The operands are unsigned: without the comparison, more reports sent than counted would wrap
  // to a huge time left.
  const std::uint64_t left =
      progress.reportsTotal > progress.reportsSent ? progress.reportsTotal - progress.reportsSent : 0;
  line += Said(Fill(UiText("  {} left"), {FormatDuration(perReport * static_cast<double>(left))}));
  return line;
}

std::optional<std::string> ProgressBar::Update(const TransferProgress& progress) {
  if (progress.reportsSent < m_shown.reportsSent) {
    return std::nullopt;
  }
  const bool atEnd = progress.reportsTotal != 0 && progress.reportsSent >= progress.reportsTotal;
  const bool first = m_line.empty();
  if (!first && !atEnd && progress.elapsed - m_shown.elapsed < REDRAW_INTERVAL) {
    return std::nullopt;
  }
  // Stored only when drawn, so the interval runs from the last drawn line, not from a skipped one.
  m_shown = progress;
  m_line = RenderProgressLine(progress) + m_note;
  return m_line;
}

std::optional<std::string> ProgressBar::SetNote(std::string_view note) {
  m_note = note.empty() ? std::string() : "  " + std::string(note);
  if (m_line.empty()) {
    return std::nullopt;
  }
  m_line = RenderProgressLine(m_shown) + m_note;
  return m_line;
}

void ProgressBar::Reset() {
  m_shown = TransferProgress{};
  m_line.clear();
  m_note.clear();
}

}  // namespace tessavo::cli
