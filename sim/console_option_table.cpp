// SPDX-License-Identifier: MIT
#include "sim/console_option_table.h"

#include <array>
#include <cstdint>
#include <limits>

#include "transfer/ui_text.h"
#include "transfer/whole_number.h"

namespace tessavo::sim {
namespace {

// Reads console options given as text into SimOptions, driven by one constant table that pairs
// each name with a plain function. A front end walks the span from ConsoleOptions, then hands an
// entry and the user's text to ApplyConsoleOption. Number entries go through Counted, which has
// Number check the text against a range before it stores the result; text entries go through Text.
// An empty optional coming back means the value was stored, a string says why it was refused, with
// the options left as they were.
constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
// No console is asked to wait longer than a day.
constexpr std::uint64_t MAX_MILLISECONDS = 86'400'000;

// Only changes the wording of a refusal; the number is read the same way whatever the unit.
enum class Unit : std::uint8_t { None, Milliseconds, Bytes };

std::string Expected(std::uint64_t least, std::uint64_t most, Unit unit, std::string_view value) {
  const std::string_view units = unit == Unit::Milliseconds ? UiText("milliseconds")
                                 : unit == Unit::Bytes      ? UiText("bytes")
                                                            : "";
  return WholeNumberRefusal(least, most, units, value);
}

// Options whose value is a count, a report number, a time or a length.
template <std::uint64_t LEAST, std::uint64_t MOST, auto APPLY, Unit UNIT = Unit::None>
std::optional<std::string> Counted(std::string_view value, SimOptions& options) {
  const std::optional<std::uint64_t> number = ParseWholeNumber(value, LEAST, MOST);
  if (!number) {
    return Expected(LEAST, MOST, UNIT, value);
  }
  APPLY(options, *number);
  return std::nullopt;
}

// Takes any text, the empty one included, and so never refuses; the optional is there to match the
// signature of apply.
std::optional<std::string> Text(std::string_view value, std::string& target) {
  target = std::string(value);
  return std::nullopt;
}

const std::array<ConsoleOption, 16> OPTIONS = {{
    {"model", "TEXT", UiText("the model text it names itself with"),
     [](std::string_view value, SimOptions& options) { return Text(value, options.modelText); }},
    {"error-at", "N", UiText("answer data report N (and every later one) with ERROR"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.errorAt = static_cast<unsigned>(n); }>},
    {"unplug-at", "N", UiText("go away on receiving data report N (0: the first wake-up)"),
     Counted<0, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.unplugAt = static_cast<unsigned>(n); }>},
    {"repeat-at", "N", UiText("ask for data report N again"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.repeatAt = static_cast<unsigned>(n); }>},
    {"repeat-every", "N", UiText("ask for every Nth data report again"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.repeatEvery = static_cast<unsigned>(n); }>},
    {"text-at", "N", UiText("send a text before answering data report N"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.textAt = static_cast<unsigned>(n); }>},
    {"text", "TEXT", UiText("the text sent before the answer to the report the text option names"),
     [](std::string_view value, SimOptions& options) { return Text(value, options.text); }},
    {"text-times", "N", UiText("send that text this many times in a row (a flood)"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.textTimes = static_cast<unsigned>(n); }>},
    {"silent-at", "N", UiText("no answer from data report N on (0: the first wake-up)"),
     Counted<0, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.silentAt = static_cast<unsigned>(n); }>},
    {"chatter-at", "N",
     UiText("from data report N on never answer: an unnamed status and a text fragment every 0.5 s"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.chatterAt = static_cast<unsigned>(n); }>},
    {"talk-at", "N", UiText("from data report N on never answer: a complete text every 0.5 s"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.talkAt = static_cast<unsigned>(n); }>},
    {"identify-delay", "MS", UiText("milliseconds before the model text is sent"),
     Counted<0, MAX_MILLISECONDS,
             [](SimOptions& o, std::uint64_t n) { o.identifyDelay = std::chrono::milliseconds(n); },
             Unit::Milliseconds>},
    {"latency", "MS", UiText("milliseconds before each answer"),
     Counted<0, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.latency = std::chrono::milliseconds(n); }>},
    {"appear-delay", "MS", UiText("milliseconds before it appears, and again after it went away"),
     Counted<0, MAX_MILLISECONDS,
             [](SimOptions& o, std::uint64_t n) { o.appearDelay = std::chrono::milliseconds(n); },
             Unit::Milliseconds>},
    {"consoles", "N", UiText("consoles that appear one after another"),
     Counted<1, U32_MAX, [](SimOptions& o, std::uint64_t n) { o.consoles = static_cast<unsigned>(n); }>},
    {"output-length", "N", UiText("output report byte length, report ID included"),
     Counted<4, 0xFFFF,
             [](SimOptions& o, std::uint64_t n) {
               o.outputReportByteLength = static_cast<std::uint16_t>(n);
             }>},
}};

}  // namespace

// The table has static storage, so a front end may keep references to its entries in callbacks
// that run later.
std::span<const ConsoleOption> ConsoleOptions() {
  return OPTIONS;
}

std::optional<std::string> ApplyConsoleOption(const ConsoleOption& option, std::string_view value,
                                              SimOptions& options) {
  return option.apply(value, options);
}

}  // namespace tessavo::sim
