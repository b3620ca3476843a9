// SPDX-License-Identifier: MIT
#pragma once

// The progress bar of a transfer on a terminal: reports sent of the reports the check counted,
// payload bytes, the rate and the time left. It only ever moves forward, so that a resent report or
// a late figure never makes it jump back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run_output.h"

namespace tessavo::cli {

inline constexpr std::size_t PROGRESS_BAR_CELLS = 24;

// One line, no line end: "[##########..............]  41%  112/272 reports  244 kB  1.20 MB/s  0.2 s left".
std::string RenderProgressLine(const TransferProgress& progress);

class ProgressBar {
 public:
  // The line to draw for `progress`, or nothing when it would not move the bar forward or change
  // what it shows often enough to be worth drawing (at most every 100 ms, except at the very end).
  std::optional<std::string> Update(const TransferProgress& progress);
  // A word beside the figures (the wait for a silent console), or none: the line to draw now, or
  // nothing while no bar has been drawn.
  std::optional<std::string> SetNote(std::string_view note);
  bool HasNote() const { return !m_note.empty(); }
  // The line as last drawn (to draw it again under a line that was printed above it).
  const std::string& Line() const { return m_line; }
  void Reset();

 private:
  TransferProgress m_shown;
  std::string m_line;
  std::string m_note;
};

}  // namespace tessavo::cli
