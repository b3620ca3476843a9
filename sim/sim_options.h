#pragma once

// How the simulated console behaves: a well-behaved console in update mode unless told to misbehave.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessavo::sim {

struct SimOptions {
  std::string name = "console";  // the socket is DIR/NAME.sock
  std::uint16_t vendorId = 0x4242;
  std::uint16_t productId = 0xC003;
  std::uint16_t inputReportByteLength = 11;    // report ID included
  std::uint16_t outputReportByteLength = 2244;  // report ID included
  std::string modelText = "Marvek TESSAVO A4";
  std::size_t fragmentSize = 8;                  // text bytes per fragment
  std::chrono::milliseconds latency{0};         // before each answer
  std::chrono::milliseconds appearDelay{0};     // before the device appears
  // Data reports are counted from 1 (the first report after the second wake-up).
  unsigned repeatEvery = 0;                     // REPEAT the first send of every Nth data report
  std::optional<unsigned> repeatAt;             // REPEAT the first send of data report N
  std::optional<unsigned> errorAt;              // ERROR in answer to data report N
  std::optional<unsigned> textAt;               // a text before the answer to data report N
  std::string text = "Flash erased";            // the text sent at textAt
  std::optional<unsigned> silentAt;             // no answer to data report N (nor after)
  std::optional<unsigned> unplugAt;             // go away on receiving data report N
  unsigned consoles = 1;                        // appear again after going away, this many consoles in all
};

}  // namespace tessavo::sim
