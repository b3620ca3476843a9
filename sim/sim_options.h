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
  unsigned repeatEvery = 0;                 // REPEAT the first send of every Nth data report
  std::optional<unsigned> repeatAt;         // REPEAT the first send of data report N
  std::optional<unsigned> errorAt;          // ERROR in answer to data report N (and every later one)
  std::optional<unsigned> textAt;           // a text before the answer to data report N
  std::string text = "Flash erased";        // the text sent at textAt
  std::optional<StatusInjection> statusAt;  // an unnamed (or any) status before the answer to N
  // 0 stands for the first wake-up: the console never identifies itself, or leaves when woken.
  std::optional<unsigned> silentAt;  // no answer to data report N (nor after)
  std::optional<unsigned> unplugAt;  // go away on receiving data report N
  unsigned consoles = 1;             // appear again after going away, this many consoles in all
  // Faults for the host's reader.
  bool answerEarly = false;                   // an ACK on every new connection, before being asked
  std::optional<std::uint8_t> rawTextLength;  // the model text as one report with this length byte
  bool endlessText = false;                   // the model text's fragments never end
  std::optional<unsigned> modelFragments;     // the model text spread over this many fragments
};

}  // namespace tessavo::sim
