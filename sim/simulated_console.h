// SPDX-License-Identifier: MIT
#pragma once

// The console's side of the dialogue, free of any transport: output reports go in, timed input
// reports come out, and it says when it goes away. The bus device, the in-process backend and a
// kernel HID device all drive this one class, so they answer alike.
//
// Time is passed in, never read: the transport asks NextDue() when to call TakeDue() next, which
// is how latency and the endless text's pace are kept without the console owning a clock or thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "sim/sim_record.h"

namespace tessavo::sim {

using SimClock = std::chrono::steady_clock;
using InputReportBytes = std::vector<std::uint8_t>;

// Splits a data report's payload into its lines: an S-record is 'S', its type, two hex digits of
// byte count and twice that many hex characters; a 'Z' line runs up to the S-record that starts the
// rest of the payload (so a header that contains an 'S' stays whole). What does not parse this way
// is kept as it comes, cut before the next 'S'.
std::vector<std::string> SplitPayloadLines(std::span<const std::uint8_t> payload);

// S7, S8 and S9 close a file of records.
bool IsTerminationRecord(const std::string& line);

// A name for a status byte, for logs ("ACK", "TEXT_FIRST", "0x42").
std::string StatusName(std::uint8_t status);
// One line about an input report: its status and, for texts, the fragment.
std::string DescribeInputReport(std::span<const std::uint8_t> report);

class SimulatedConsole {
 public:
  // Throws std::invalid_argument for report lengths too short to carry a status.
  explicit SimulatedConsole(SimOptions options);

  // What one output report did.
  struct Receipt {
    std::vector<std::string> acceptedLines;  // the lines of a data report answered with ACK
    bool finishesTransfer = false;           // it carried the first termination record
    std::string description;                 // one line for a verbose log
  };

  // What a new connection receives before it asks for anything.
  std::vector<InputReportBytes> Greeting() const;
  // One output report of the announced length, received at `now`.
  Receipt Receive(std::span<const std::uint8_t> report, SimClock::time_point now);

  // When TakeDue() has something to hand out (nothing: wait for the next report).
  std::optional<SimClock::time_point> NextDue() const;
  struct Due {
    std::vector<InputReportBytes> reports;  // for every open connection, in order
    bool goAway = false;                    // then the device goes away (after sending these)
  };
  Due TakeDue(SimClock::time_point now);

  // The transfer is finished once a termination record was accepted; a host that closes its
  // connection after that makes the console go away, as a user switches it off.
  bool Finished() const { return m_finished; }
  // Finished, or given up with ERROR: either way a host that closes its connection now makes the
  // console go away, as the user switches it off. A host that closes in the middle of a transfer
  // (or after silence) leaves it on.
  bool TransferOver() const { return m_finished || m_gaveUp; }
  // Going away was decided (a pending unplug): later reports get no answer.
  bool Leaving() const { return m_leaving; }

 private:
  enum class Phase : std::uint8_t { AwaitingWakeUp, AwaitingSecondWakeUp, Transfer };
  struct Pending {
    SimClock::time_point due;
    std::vector<InputReportBytes> reports;
    bool goAway = false;
  };

  Receipt ReceiveWakeUp(SimClock::time_point now);
  Receipt ReceiveDataReport(std::span<const std::uint8_t> payload, SimClock::time_point now);
  bool RepeatsReport(unsigned report) const;

  void Schedule(SimClock::time_point now, std::vector<InputReportBytes> reports);
  void ScheduleGoAway(SimClock::time_point now);
  std::vector<InputReportBytes> ModelTextReports();
  std::vector<InputReportBytes> ChatterReports();
  std::vector<InputReportBytes> TextReports(const std::string& text) const;
  InputReportBytes StatusReport(std::uint8_t status) const;
  InputReportBytes TextReport(std::uint8_t status, const std::string& text, std::size_t from,
                              std::size_t count) const;
  std::size_t MaxFragment() const;

  SimOptions m_options;
  Phase m_phase = Phase::AwaitingWakeUp;
  unsigned m_dataReports = 0;  // distinct data reports received; a resend does not count
  bool m_awaitingResend = false;
  unsigned m_repeatsAsked = 0;                  // REPEATs for the current data report so far
  std::vector<std::uint8_t> m_repeatedPayload;  // the payload answered with REPEAT
  bool m_silent = false;
  bool m_gaveUp = false;  // answered ERROR: every later data report gets ERROR too
  bool m_finished = false;
  bool m_leaving = false;
  std::deque<Pending> m_pending;  // in due order
  // The endless text: the next fragment's time, and where in the model text it starts.
  std::optional<SimClock::time_point> m_streamDue;
  std::size_t m_streamOffset = 0;
  // Chatter or talk instead of an answer: when the next bout is due.
  std::optional<SimClock::time_point> m_chatterDue;
  bool m_talks = false;
  bool m_chatterStarted = false;
};

// Adds one received output report, and what the console made of it, to a transport's record.
void AddToRecord(SimRecord& record, std::span<const std::uint8_t> report,
                 const SimulatedConsole::Receipt& receipt);

}  // namespace tessavo::sim
