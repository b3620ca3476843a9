// SPDX-License-Identifier: MIT
#pragma once

// What a simulated device reports about itself as it goes, one event at a time (`tessavo-sim
// --verbose` prints them; the record file is rewritten when a console goes away).

#include <cstdint>
#include <functional>
#include <string>

namespace tessavo::sim {

enum class SimEventKind : std::uint8_t {
  Appeared,      // the device can be opened
  GoneAway,      // the device went away (it may appear again)
  Connected,     // a host opened it
  Disconnected,  // a host closed it, or it was closed for a protocol error
  Received,      // an output report and what the console made of it
  Sent,          // input reports went out to the connections
  Dropped,       // an input report found a connection's queue full
  Done,          // gone for the last time
};

struct SimEvent {
  SimEventKind kind{};
  std::string text;  // one line, for people
};

// Called on the device's own thread; it must not call back into the device except Record().
using SimEventLog = std::function<void(const SimEvent&)>;

}  // namespace tessavo::sim
