// SPDX-License-Identifier: MIT
#pragma once

// The diagnostic log: one line per listed system call (a fixed label followed by the system's message
// for the current error), in logging order. Front ends show it or keep it hidden. Written by one
// thread at a time: the UI thread, or (in the terminal) whichever thread runs the event loop's
// handler, under its handler mutex.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo {

class DiagnosticLog {
 public:
  // Every report written adds a line, so a process that updates console after console would grow
  // without end: only the most recent lines are kept (the listener has seen every one).
  static constexpr std::size_t MAX_KEPT_LINES = 2000;

  using Listener = std::function<void(const std::string& line, std::size_t index)>;

  // Appends at the end (never sorted) and tells the listener, which shows the new last line.
  void Append(std::string_view line);
  const std::vector<std::string>& Lines() const { return m_lines; }
  void SetListener(Listener listener) { m_listener = std::move(listener); }

 private:
  // The front end scrolls its list to the new line so that the latest system message is in view.
  void ShowLastLogLine(std::size_t index);

  std::vector<std::string> m_lines;
  Listener m_listener;
};

}  // namespace tessavo
