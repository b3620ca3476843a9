// SPDX-License-Identifier: MIT
#pragma once

// What of the transfer log a window (or the terminal) has already shown, so that each event costs
// only what is new: console texts are appended during a transfer, and a long log is not compared or
// copied again for every one. Only the shown length and its last bytes are kept.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessavo {

class ShownLog {
 public:
  enum class Change { None, Appended, Replaced };

  // Takes the log as it is now. Appended: `added` is the new end; Replaced: the log was replaced or
  // shrank, and is to be shown whole; None: nothing to show.
  Change Update(std::string_view log, std::string_view& added) {
    const bool keepsShown =
        log.size() >= m_size && log.compare(m_size - m_tail.size(), m_tail.size(), m_tail) == 0;
    if (keepsShown && log.size() == m_size) {
      return Change::None;
    }
    const Change change = keepsShown && m_size > 0 ? Change::Appended : Change::Replaced;
    added = change == Change::Appended ? log.substr(m_size) : log;
    m_size = log.size();
    m_tail = log.substr(log.size() - std::min(log.size(), KEPT_TAIL));
    return change;
  }

 private:
  static constexpr std::size_t KEPT_TAIL = 64;
  std::size_t m_size = 0;
  std::string m_tail;
};

}  // namespace tessavo
