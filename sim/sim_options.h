// SPDX-License-Identifier: MIT
#pragma once

// How the simulated console behaves: a well-behaved console in update mode unless told to misbehave.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessavo::sim {

// A status byte the console sends on its own before its answer to one data report.
struct StatusInjection {
  unsigned report = 0;
  std::uint8_t status = 0;
};

struct SimOptions {
  std::string name = "console";  // the socket is DIR/NAME.sock, the in-process path sim:NAME
  std::string productName = "Tessavo (simulated)";
  std::string manufacturerName = "Marvek";  // on USB only: the device's manufacturer string
  std::string serialNumber;                 // empty: a console without one
  std::string port;  // where it says it is plugged in ("1-2.3"); empty: it does not say
  std::uint16_t vendorId = 0x4242;
  std::uint16_t productId = 0xC003;
  std::uint16_t inputReportByteLength = 11;     // report ID included; at least 4
  std::uint16_t outputReportByteLength = 2244;  // report ID included; at least 3
  std::string modelText = "Marvek TESSAVO A4";
  std::size_t fragmentSize = 8;              // text bytes per fragment, at most input length - 3
  std::chrono::milliseconds latency{0};      // before each answer
  std::chrono::milliseconds appearDelay{0};  // before the device appears (again)
  // Data reports are counted from 1 (the first report after the second wake-up); a resend keeps
  // the number of the report it repeats.
  unsigned repeatEvery = 0;                 // REPEAT every Nth data report
  std::optional<unsigned> repeatAt;         // REPEAT data report N
  unsigned repeatTimes = 1;                 // REPEATs in a row for each of those, then the ACK
  std::optional<unsigned> errorAt;          // ERROR in answer to data report N (and every later one)
                                            // (0: to the first wake-up, before any model text;
                                            // for tests, not offered on the command line)
  std::optional<unsigned> textAt;           // a text before the answer to data report N
  std::string text = "Flash erased";        // the text sent at textAt
  unsigned textTimes = 1;                   // that text this many times in a row (a flood)
  std::optional<StatusInjection> statusAt;  // an unnamed (or any) status before the answer to N
  // 0 stands for the first wake-up: the console never identifies itself, or leaves when woken.
  std::optional<unsigned> silentAt;  // no answer to data report N (nor after)
  std::optional<unsigned> unplugAt;  // go away on receiving data report N
  // From data report N on no answer, but every half second an unnamed status and a fragment of a
  // text that never ends (chatter), or a complete text (talk).
  std::optional<unsigned> chatterAt;
  std::optional<unsigned> talkAt;
  std::chrono::milliseconds identifyDelay{0};  // the model text comes this much later
  bool silentDescription = false;              // accepts connections, never describes itself (bus)
  unsigned consoles = 1;                       // appear again after going away, this many consoles in all
  // Only every Nth console (counted from 1) has the faults asked for; the others answer well.
  // 0 and 1: every console has them.
  unsigned faultyEvery = 0;
  // Faults for the host's reader.
  bool answerEarly = false;                   // an ACK on every new connection, before being asked
  std::optional<std::uint8_t> rawTextLength;  // the model text as one report with this length byte
  bool endlessText = false;                   // the model text's fragments never end
  std::optional<unsigned> modelFragments;     // the model text spread over this many fragments
};

// The same console without its faults: the misbehaviours above are reset, while what it is (ids,
// report lengths, model text, fragment size) and its pace (latency, appearing) stay as they were.
// A fault added to SimOptions is added here too.
inline SimOptions WithoutFaults(SimOptions options) {
  const SimOptions wellBehaved;
  options.repeatEvery = wellBehaved.repeatEvery;
  options.repeatAt = wellBehaved.repeatAt;
  options.repeatTimes = wellBehaved.repeatTimes;
  options.errorAt = wellBehaved.errorAt;
  options.textAt = wellBehaved.textAt;
  options.textTimes = wellBehaved.textTimes;
  options.chatterAt = wellBehaved.chatterAt;
  options.talkAt = wellBehaved.talkAt;
  options.identifyDelay = wellBehaved.identifyDelay;
  options.silentDescription = wellBehaved.silentDescription;
  options.statusAt = wellBehaved.statusAt;
  options.silentAt = wellBehaved.silentAt;
  options.unplugAt = wellBehaved.unplugAt;
  options.answerEarly = wellBehaved.answerEarly;
  options.rawTextLength = wellBehaved.rawTextLength;
  options.endlessText = wellBehaved.endlessText;
  options.modelFragments = wellBehaved.modelFragments;
  return options;
}

// The options console `number` (counted from 1) of a run answers by.
inline SimOptions OptionsForConsole(const SimOptions& options, unsigned number) {
  if (options.faultyEvery <= 1 || number % options.faultyEvery == 0) {
    return options;
  }
  return WithoutFaults(options);
}

}  // namespace tessavo::sim
