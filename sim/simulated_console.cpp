// SPDX-License-Identifier: MIT
#include "sim/simulated_console.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "transfer/wire_format.h"

namespace tessavo::sim {
namespace {

// The pace of the endless text when no latency is asked for: fast enough to keep a reader busy,
// slow enough not to spin.
constexpr std::chrono::milliseconds ENDLESS_TEXT_INTERVAL{10};
// A console that talks instead of answering does so at a working console's pace.
constexpr std::chrono::milliseconds CHATTER_INTERVAL{500};
constexpr std::uint8_t UNNAMED_STATUS = 0x42;
// The length byte is read as signed: longer fragments would carry nothing.
constexpr std::size_t MAX_TEXT_LENGTH_BYTE = 127;
// One text byte must fit, or MaxFragment would clamp to an upper bound of 0, below its lower bound
// of 1.
constexpr std::size_t MIN_INPUT_REPORT_LENGTH = TEXT_OFFSET + 1;

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// An empty run counts as hex, so a record whose byte count is 00 passes with nothing after the
// count.
bool IsHexRun(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return HexValue(c) >= 0; });
}

// The length of the well-formed S-record at `pos`, or 0.
std::size_t SRecordLength(std::span<const std::uint8_t> payload, std::size_t pos) {
  // pos must lie inside the payload, since its byte is read first. The size test comes before
  // subspan, which may not reach past the end.
  if (payload[pos] != 'S' || pos + 4 > payload.size() || !IsHexRun(payload.subspan(pos + 2, 2))) {
    return 0;
  }
  const auto count = static_cast<std::size_t>(HexValue(payload[pos + 2]) * 16 + HexValue(payload[pos + 3]));
  // The count gives the bytes after it, two hex digits each: in S9030000FC it is 03, so the record
  // is 4 + 2 * 3 = 10 characters long.
  const std::size_t length = 4 + 2 * count;
  if (pos + length > payload.size() || !IsHexRun(payload.subspan(pos + 4, 2 * count))) {
    return 0;
  }
  return length;
}

std::string Cut(std::span<const std::uint8_t> payload, std::size_t from, std::size_t to) {
  return std::string(payload.begin() + static_cast<std::ptrdiff_t>(from),
                     payload.begin() + static_cast<std::ptrdiff_t>(to));
}

// Without a further 'S' the result is the payload's size, so callers can use it directly as the
// end of the last line.
std::size_t NextS(std::span<const std::uint8_t> payload, std::size_t from) {
  for (std::size_t pos = from; pos < payload.size(); ++pos) {
    if (payload[pos] == 'S') {
      return pos;
    }
  }
  return payload.size();
}

// Cuts before every 'S' that does not start a well-formed record: the rule for payloads that do
// not split cleanly.
std::vector<std::string> SplitLoosely(std::span<const std::uint8_t> payload) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < payload.size()) {
    std::size_t end = pos + SRecordLength(payload, pos);
    if (end == pos) {
      // The search starts one past pos, so end always grows and the loop finishes even when the
      // payload holds no record at all.
      end = NextS(payload, pos + 1);
    }
    lines.push_back(Cut(payload, pos, end));
    pos = end;
  }
  return lines;
}

}  // namespace

// Works backwards over the payload, then follows lineEnd forwards. In ZaSbS9030000FC the 'S' at 2
// starts no record, so the 'Z' line runs to 4 and the lines are ZaSb and S9030000FC. An empty
// payload gives no lines.
std::vector<std::string> SplitPayloadLines(std::span<const std::uint8_t> payload) {
  // lineEnd[pos]: where the line starting at pos ends when the whole rest of the payload splits
  // into lines from there; 0 when it does not. Filled from the end, so a 'Z' line can take the
  // earliest end after which everything else parses.
  const std::size_t size = payload.size();
  std::vector<std::size_t> lineEnd(size + 1, 0);
  std::vector<bool> splits(size + 1, false);
  // The empty rest after the last character splits trivially; each chain of lines has to end here.
  splits[size] = true;
  for (std::size_t pos = size; pos-- > 0;) {
    if (payload[pos] == 'S') {
      const std::size_t length = SRecordLength(payload, pos);
      // A record counts only if the rest after it splits too. As pos runs downwards, that answer
      // is already known.
      if (length > 0 && splits[pos + length]) {
        lineEnd[pos] = pos + length;
        splits[pos] = true;
      }
      continue;
    }
    if (payload[pos] != 'Z') {
      continue;
    }
    // Tries each later 'S' in turn as the start of the next line, and finally the payload's end.
    // An 'S' inside the text is passed over when what follows it does not split.
    for (std::size_t end = NextS(payload, pos + 1);; end = NextS(payload, end + 1)) {
      if (splits[end]) {
        lineEnd[pos] = end;
        splits[pos] = true;
        break;
      }
      if (end == size) {
        break;
      }
    }
  }
  if (!splits[0]) {
    return SplitLoosely(payload);
  }
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < size; pos = lineEnd[pos]) {
    lines.push_back(Cut(payload, pos, lineEnd[pos]));
  }
  return lines;
}

bool IsTerminationRecord(const std::string& line) {
  return line.size() >= 2 && line[0] == 'S' && (line[1] == '7' || line[1] == '8' || line[1] == '9');
}

std::string StatusName(std::uint8_t status) {
  switch (status) {
    case STATUS_ACK:
      return "ACK";
    case STATUS_REPEAT:
      return "REPEAT";
    case STATUS_ERROR:
      return "ERROR";
    case STATUS_TEXT_MORE:
      return "TEXT_MORE";
    case STATUS_TEXT_END:
      return "TEXT_END";
    case STATUS_TEXT_FIRST:
      return "TEXT_FIRST";
    case STATUS_TEXT_ONLY:
      return "TEXT_ONLY";
    default:
      break;
  }
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  return std::string("0x") + DIGITS[status >> 4U] + DIGITS[status & 0xFU];
}

// Makes one printable line for the event text. The length byte is shown as claimed, while the
// characters stop at the report's end: a claim of 200 in an 11-byte report prints (200) and 8
// characters.
std::string DescribeInputReport(std::span<const std::uint8_t> report) {
  if (report.size() <= TEXT_LENGTH_OFFSET) {
    return "a short input report";
  }
  std::string line = StatusName(report[STATUS_OFFSET]);
  if (!IsTextStatus(report[STATUS_OFFSET])) {
    return line;
  }
  const std::size_t claimed = report[TEXT_LENGTH_OFFSET];
  const std::size_t count = std::min(claimed, report.size() - TEXT_OFFSET);
  line += " (" + std::to_string(claimed) + ") \"";
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<char>(report[TEXT_OFFSET + i]);
    line += (c >= ' ' && c <= '~') ? c : '.';
  }
  return line + "\"";
}

// Keeps each report it is given, also those the console ignored or refused; lines come only from
// the receipt. Receive sets finishesTransfer at most once per console, so consolesFinished counts
// a console once even if it accepts several termination records.
void AddToRecord(SimRecord& record, std::span<const std::uint8_t> report,
                 const SimulatedConsole::Receipt& receipt) {
  record.outputReports.emplace_back(report.begin(), report.end());
  record.acceptedLines.insert(record.acceptedLines.end(), receipt.acceptedLines.begin(),
                              receipt.acceptedLines.end());
  if (receipt.finishesTransfer) {
    record.transferFinished = true;
    ++record.consolesFinished;
  }
}

// Checks m_options, as the parameter has been moved from. The later writes at fixed offsets into
// input reports and the subtractions in MaxFragment rely on these minimum lengths and do not check
// again.
SimulatedConsole::SimulatedConsole(SimOptions options) : m_options(std::move(options)) {
  if (m_options.inputReportByteLength < MIN_INPUT_REPORT_LENGTH) {
    throw std::invalid_argument("input reports need at least 4 bytes (report ID, status, length, text)");
  }
  if (m_options.outputReportByteLength < PAYLOAD_OFFSET) {
    throw std::invalid_argument("output reports need at least 3 bytes (report ID, length)");
  }
}

// Handed straight to the caller rather than scheduled, so the ACK is subject to neither the
// latency nor the queue.
std::vector<InputReportBytes> SimulatedConsole::Greeting() const {
  if (!m_options.answerEarly) {
    return {};
  }
  return {StatusReport(STATUS_ACK)};
}

// Takes one output report through the phases: two wake-ups, then data. Answers are only queued
// here with their due times; TakeDue hands them out later, and the receipt tells what was made of
// the report.
SimulatedConsole::Receipt SimulatedConsole::Receive(std::span<const std::uint8_t> report,
                                                    SimClock::time_point now) {
  if (report.size() < PAYLOAD_OFFSET) {
    return {{}, false, "a report too short to carry a length: ignored"};
  }
  // Nothing may be queued behind the going away, since TakeDue throws away whatever follows it.
  if (m_leaving) {
    return {{}, false, "going away: no answer"};
  }
  const std::uint16_t length = LoadU16Le(&report[LENGTH_OFFSET]);
  if (m_phase != Phase::Transfer) {
    if (length != WAKE_LENGTH) {
      return {{}, false, "a data report before the console was woken: ignored"};
    }
    return ReceiveWakeUp(now);
  }
  // The length field may claim more than arrived: 5000 in a 2244-byte report is cut to the 2241
  // bytes after the header, which keeps subspan within bounds.
  const std::size_t inReport = std::min<std::size_t>(length, report.size() - PAYLOAD_OFFSET);
  return ReceiveDataReport(report.subspan(PAYLOAD_OFFSET, inReport), now);
}

SimulatedConsole::Receipt SimulatedConsole::ReceiveWakeUp(SimClock::time_point now) {
  if (m_silent) {
    return {{}, false, "wake-up: silent"};
  }
  // Tested before the faults for report 0, which therefore apply to the first wake-up only. The
  // ACK queues behind the model text, even when that is still held back by identifyDelay.
  if (m_phase == Phase::AwaitingSecondWakeUp) {
    m_phase = Phase::Transfer;
    Schedule(now, {StatusReport(STATUS_ACK)});
    return {{}, false, "second wake-up: ACK"};
  }
  if (m_options.unplugAt == 0U) {
    ScheduleGoAway(now);
    return {{}, false, "wake-up: going away"};
  }
  // The phase stays as it is, so a further wake-up gets ERROR again and data reports are still
  // ignored.
  if (m_options.errorAt == 0U) {
    m_gaveUp = true;
    Schedule(now, {StatusReport(STATUS_ERROR)});
    return {{}, false, "wake-up: ERROR"};
  }
  if (m_options.silentAt == 0U) {
    m_silent = true;
    return {{}, false, "wake-up: silent from now on"};
  }
  m_phase = Phase::AwaitingSecondWakeUp;
  auto reports = ModelTextReports();
  // Counted before the move below, after which reports can no longer be relied on.
  const std::size_t count = reports.size();
  Schedule(now + m_options.identifyDelay, std::move(reports));
  if (m_options.endlessText) {
    // Schedule has just queued the first fragment, so back() is that entry and the stream follows
    // it by one interval: 10 ms without latency, 50 ms with a latency of 50 ms.
    m_streamDue = m_pending.back().due + std::max(m_options.latency, ENDLESS_TEXT_INTERVAL);
    return {{}, false, "wake-up: model text without end"};
  }
  return {{}, false, "wake-up: model text in " + std::to_string(count) + " report(s)"};
}

SimulatedConsole::Receipt SimulatedConsole::ReceiveDataReport(std::span<const std::uint8_t> payload,
                                                              SimClock::time_point now) {
  // Only the same bytes directly after a REPEAT are a resend and keep their number. Different
  // bytes count as a new report, and so does the same payload sent again after an ACK.
  const bool resend = m_awaitingResend && std::equal(payload.begin(), payload.end(),
                                                     m_repeatedPayload.begin(), m_repeatedPayload.end());
  m_awaitingResend = false;
  if (!resend) {
    ++m_dataReports;
    m_repeatsAsked = 0;
  }
  const unsigned number = m_dataReports;
  const std::string name = "data report " + std::to_string(number) + (resend ? " (resent)" : "");
  // Numbers start at 1 here, so an option of 0 never matches, nor does one that is unset. The
  // order of the tests decides which fault wins when several name the same report.
  if (m_options.unplugAt == number) {
    ScheduleGoAway(now);
    return {{}, false, name + ": going away"};
  }
  if (m_silent || m_options.silentAt == number) {
    m_silent = true;
    return {{}, false, name + ": silent"};
  }
  if (m_options.chatterAt == number || m_options.talkAt == number) {
    // Later data reports then end in the silent branch above, while TakeDue keeps the chatter
    // going by m_chatterDue.
    m_silent = true;
    m_talks = m_options.talkAt == number;
    m_chatterDue = now + CHATTER_INTERVAL;
    return {{}, false, name + (m_talks ? ": talks, never answers" : ": chatters, never answers")};
  }
  std::vector<InputReportBytes> reports;
  // Extra texts and the injected status go out with the first arrival only, not again on a resend.
  // They share one queue entry with the answer, so they leave just before it.
  if (!resend && m_options.textAt == number) {
    for (unsigned i = 0; i < std::max(m_options.textTimes, 1U); ++i) {
      std::vector<InputReportBytes> text = TextReports(m_options.text);
      std::move(text.begin(), text.end(), std::back_inserter(reports));
    }
  }
  if (!resend && m_options.statusAt && m_options.statusAt->report == number) {
    reports.push_back(StatusReport(m_options.statusAt->status));
  }
  // ERROR is final: m_gaveUp makes each later data report that gets this far end the same way. Its
  // lines are not recorded as accepted.
  if (m_gaveUp || m_options.errorAt == number) {
    m_gaveUp = true;
    reports.push_back(StatusReport(STATUS_ERROR));
    Schedule(now, std::move(reports));
    return {{}, false, name + ": ERROR"};
  }
  // With repeatAt 3 and repeatTimes 2, report 3 gets REPEAT, its first resend gets REPEAT, and its
  // second resend finds m_repeatsAsked at 2 and falls through to the ACK.
  if (RepeatsReport(number) && m_repeatsAsked < std::max(m_options.repeatTimes, 1U)) {
    ++m_repeatsAsked;
    m_awaitingResend = true;
    // Copied, because the span only views the caller's report and the comparison happens on a
    // later call.
    m_repeatedPayload.assign(payload.begin(), payload.end());
    reports.push_back(StatusReport(STATUS_REPEAT));
    Schedule(now, std::move(reports));
    return {{}, false, name + ": REPEAT"};
  }
  reports.push_back(StatusReport(STATUS_ACK));
  Schedule(now, std::move(reports));
  Receipt receipt{SplitPayloadLines(payload), false, ""};
  // Only the first termination record reports the finish; later reports are still answered and
  // their lines still accepted.
  if (!m_finished &&
      std::any_of(receipt.acceptedLines.begin(), receipt.acceptedLines.end(), IsTerminationRecord)) {
    m_finished = true;
    receipt.finishesTransfer = true;
  }
  receipt.description = name + ": " + std::to_string(receipt.acceptedLines.size()) + " line(s), ACK" +
                        (m_finished ? ", transfer finished" : "");
  return receipt;
}

// The test for 0 also keeps the remainder from dividing by zero. A repeatEvery of 3 picks reports
// 3, 6, 9 and so on.
bool SimulatedConsole::RepeatsReport(unsigned report) const {
  return m_options.repeatAt == report || (m_options.repeatEvery > 0 && report % m_options.repeatEvery == 0);
}

// Looking at the front entry is enough, because both scheduling methods keep m_pending in order of
// due time. Empty means that nothing is planned and the caller need only wait for input.
std::optional<SimClock::time_point> SimulatedConsole::NextDue() const {
  std::optional<SimClock::time_point> due;
  if (!m_pending.empty()) {
    due = m_pending.front().due;
  }
  if (m_streamDue && (!due || *m_streamDue < *due)) {
    due = m_streamDue;
  }
  if (m_chatterDue && (!due || *m_chatterDue < *due)) {
    due = m_chatterDue;
  }
  return due;
}

// Collects what is due by now, in the order it was queued, and moves the stream and chatter times
// on. Call it again once NextDue has passed.
SimulatedConsole::Due SimulatedConsole::TakeDue(SimClock::time_point now) {
  Due result;
  while (!m_pending.empty() && m_pending.front().due <= now) {
    Pending& front = m_pending.front();
    std::move(front.reports.begin(), front.reports.end(), std::back_inserter(result.reports));
    // Answers already collected still go out with the going away; everything after it is dropped.
    // Clearing the queue also destroys front, so it may not be used below.
    if (front.goAway) {
      result.goAway = true;
      m_pending.clear();
      m_streamDue.reset();
      m_chatterDue.reset();
      return result;
    }
    m_pending.pop_front();
  }
  // The stream is due only after the model text's first fragment, which went out above.
  if (m_streamDue && *m_streamDue <= now) {
    const std::string& text = m_options.modelText;
    // m_streamOffset stays below the text's size, so a text that is not empty yields at least one
    // character. With 17 characters and fragments of 8, the stream sends 8, 8 and 1, then wraps to
    // the start.
    const std::size_t count = text.empty() ? 0 : std::min(MaxFragment(), text.size() - m_streamOffset);
    result.reports.push_back(TextReport(STATUS_TEXT_MORE, text, m_streamOffset, count));
    m_streamOffset = text.empty() ? 0 : (m_streamOffset + count) % text.size();
    // Never catch up in a burst after a slow spell: the pace is the point.
    m_streamDue = std::max(*m_streamDue, now) + std::max(m_options.latency, ENDLESS_TEXT_INTERVAL);
  }
  if (m_chatterDue && *m_chatterDue <= now) {
    std::vector<InputReportBytes> chatter = ChatterReports();
    std::move(chatter.begin(), chatter.end(), std::back_inserter(result.reports));
    // Counted from the later of the two times: due at 500 ms but taken at 1700 ms, the next
    // chatter comes at 2200 ms, without making up for those missed.
    m_chatterDue = std::max(*m_chatterDue, now) + CHATTER_INTERVAL;
  }
  return result;
}

std::vector<InputReportBytes> SimulatedConsole::ChatterReports() {
  if (m_talks) {
    return TextReports("Working");
  }
  // A text that is begun and never ended, and a status no table names: neither is an answer.
  const std::string fragment = "working";
  // Only the very first fragment opens the text; the flag makes all later ones continuations, and
  // TEXT_END is never sent.
  const std::uint8_t status = m_chatterStarted ? STATUS_TEXT_MORE : STATUS_TEXT_FIRST;
  m_chatterStarted = true;
  return {StatusReport(UNNAMED_STATUS),
          TextReport(status, fragment, 0, std::min(MaxFragment(), fragment.size()))};
}

// An answer never overtakes an earlier one: if the model text is due at 2000 ms, an ACK scheduled
// at 100 ms without latency also becomes due at 2000 ms. TakeDue and NextDue depend on this order.
void SimulatedConsole::Schedule(SimClock::time_point now, std::vector<InputReportBytes> reports) {
  SimClock::time_point due = now + m_options.latency;
  if (!m_pending.empty()) {
    due = std::max(due, m_pending.back().due);
  }
  m_pending.push_back({due, std::move(reports), false});
}

// Leaves without the latency, but not before the answers already queued. m_leaving takes effect at
// once, so reports arriving in between get no answer.
void SimulatedConsole::ScheduleGoAway(SimClock::time_point now) {
  m_leaving = true;
  SimClock::time_point due = now;
  if (!m_pending.empty()) {
    due = std::max(due, m_pending.back().due);
  }
  m_pending.push_back({due, {}, true});
}

// Builds the answer to the first wake-up. A raw length byte takes precedence over the endless
// text, and that over a fixed number of fragments.
std::vector<InputReportBytes> SimulatedConsole::ModelTextReports() {
  const std::string& text = m_options.modelText;
  if (m_options.rawTextLength) {
    // The text bytes go in as far as the report holds them, whatever the length byte claims, so a
    // host that reads past the length is caught.
    InputReportBytes report = StatusReport(STATUS_TEXT_ONLY);
    report[TEXT_LENGTH_OFFSET] = *m_options.rawTextLength;
    const std::size_t count = std::min(text.size(), report.size() - TEXT_OFFSET);
    std::copy_n(text.begin(), count, report.begin() + TEXT_OFFSET);
    return {report};
  }
  if (m_options.endlessText) {
    // Where TakeDue goes on after this first fragment; a text that fits whole starts over from 0.
    m_streamOffset = std::min(MaxFragment(), text.size());
    if (m_streamOffset == text.size()) {
      m_streamOffset = 0;
    }
    return {TextReport(STATUS_TEXT_FIRST, text, 0, std::min(MaxFragment(), text.size()))};
  }
  if (!m_options.modelFragments) {
    return TextReports(text);
  }
  // Spread as evenly as the fragment bound allows; with more fragments than characters the last
  // ones are empty, which a host must join all the same.
  const std::size_t needed = (text.size() + MaxFragment() - 1) / MaxFragment();
  // Never fewer fragments than the text needs: 17 characters at 8 each need 3, even if 2 were
  // asked for. The 1 covers an empty text, which needs 0, and keeps the division below valid.
  const std::size_t count = std::max<std::size_t>({1, *m_options.modelFragments, needed});
  std::vector<InputReportBytes> reports;
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The remainder goes to the first fragments, one character each: 17 over 3 gives 6, 6 and 5.
    // Since count is at least needed, no size exceeds MaxFragment.
    const std::size_t size = text.size() / count + (i < text.size() % count ? 1 : 0);
    std::uint8_t status = STATUS_TEXT_MORE;
    if (count == 1) {
      status = STATUS_TEXT_ONLY;
    } else if (i == 0) {
      status = STATUS_TEXT_FIRST;
    } else if (i + 1 == count) {
      status = STATUS_TEXT_END;
    }
    reports.push_back(TextReport(status, text, from, size));
    from += size;
  }
  return reports;
}

// A text that fits, also an empty one, is a single TEXT_ONLY. Otherwise 12 characters at 8 each
// become TEXT_FIRST with 8 and TEXT_END with 4, with TEXT_MORE between them for longer texts.
std::vector<InputReportBytes> SimulatedConsole::TextReports(const std::string& text) const {
  const std::size_t fragment = MaxFragment();
  if (text.size() <= fragment) {
    return {TextReport(STATUS_TEXT_ONLY, text, 0, text.size())};
  }
  std::vector<InputReportBytes> reports;
  for (std::size_t from = 0; from < text.size(); from += fragment) {
    const std::size_t count = std::min(fragment, text.size() - from);
    std::uint8_t status = STATUS_TEXT_MORE;
    if (from == 0) {
      status = STATUS_TEXT_FIRST;
    } else if (from + count == text.size()) {
      status = STATUS_TEXT_END;
    }
    reports.push_back(TextReport(status, text, from, count));
  }
  return reports;
}

// Reports always have the full configured length and are zero-filled, so bytes after a short text
// are 0.
InputReportBytes SimulatedConsole::StatusReport(std::uint8_t status) const {
  InputReportBytes report(m_options.inputReportByteLength, 0);
  report[STATUS_OFFSET] = status;
  return report;
}

// The caller keeps from + count within the text and count within MaxFragment; then the copy fits
// the report and the cast to one byte loses nothing.
InputReportBytes SimulatedConsole::TextReport(std::uint8_t status, const std::string& text, std::size_t from,
                                              std::size_t count) const {
  InputReportBytes report = StatusReport(status);
  report[TEXT_LENGTH_OFFSET] = static_cast<std::uint8_t>(count);
  std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), count, report.begin() + TEXT_OFFSET);
  return report;
}

// At least 1, or the loop in TextReports would not advance. For 11-byte reports the room is 8, so
// a fragmentSize of 20 becomes 8 and one of 0 becomes 1.
std::size_t SimulatedConsole::MaxFragment() const {
  const std::size_t room =
      std::min<std::size_t>(m_options.inputReportByteLength - TEXT_OFFSET, MAX_TEXT_LENGTH_BYTE);
  return std::clamp<std::size_t>(m_options.fragmentSize, 1, room);
}

}  // namespace tessavo::sim
