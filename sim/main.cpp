// SPDX-License-Identifier: MIT
// tessavo-sim: a console in update mode on a virtual HID bus (or, with --uhid, as a kernel HID
// device), for tests, demos and benchmarks. It serves until the last console has gone away or it
// is told to stop (SIGINT, SIGTERM), and leaves no socket behind.

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "sim/bus_device.h"
#include "sim/console_option_table.h"
#include "sim/record_json.h"
#include "sim/sim_options.h"
#ifdef TESSAVO_HAVE_UHID
#include "sim/uhid_device.h"
#endif

namespace tessavo::sim {
namespace {

// Written next to the target and renamed onto it, so a script never reads half a file.
void WriteWhole(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
      std::cerr << "tessavo-sim: cannot write " << temporary.string() << "\n";
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::cerr << "tessavo-sim: cannot write " << path.string() << ": " << error.message() << "\n";
  }
}

StatusInjection ParseStatusAt(const std::string& text) {
  const auto colon = text.find(':');
  try {
    if (colon == std::string::npos) {
      throw std::invalid_argument(text);
    }
    std::size_t used = 0;
    const unsigned long report = std::stoul(text.substr(0, colon), &used, 10);
    const std::string statusText = text.substr(colon + 1);
    std::size_t statusUsed = 0;
    const unsigned long status = std::stoul(statusText, &statusUsed, 0);
    if (used != colon || statusUsed != statusText.size() || status > 0xFF || report > 0xFFFFFFFFUL) {
      throw std::out_of_range(text);
    }
    return {static_cast<unsigned>(report), static_cast<std::uint8_t>(status)};
  } catch (const std::logic_error&) {
    throw CLI::ValidationError("--status-at", "expected N:STATUS (such as 3:0x42), got '" + text + "'");
  }
}

void AddOptions(CLI::App& app, SimOptions& options) {
  // What every front end offers of the console, from the one table.
  for (const ConsoleOption& option : ConsoleOptions()) {
    const std::string name = "--" + std::string(option.name);
    app.add_option_function<std::string>(
           name,
           [&options, &option](const std::string& value) {
             (void)ApplyConsoleOption(option, value, options);  // checked below, while parsing
           },
           std::string(option.help))
        ->type_name(std::string(option.valueName))
        ->check(CLI::Validator(
            [&option](std::string& value) {
              SimOptions scratch;
              return ApplyConsoleOption(option, value, scratch).value_or(std::string());
            },
            std::string(option.valueName)));
  }
  const auto optionalNumber = [&app](const std::string& name, std::optional<unsigned>& target,
                                     const std::string& help) {
    app.add_option_function<unsigned>(
        name, [&target](const unsigned& value) { target = value; }, help);
  };
  app.add_option("--name", options.name, "device name: the socket is DIR/NAME.sock")->capture_default_str();
  app.add_option("--product-name", options.productName, "product name in the description")
      ->capture_default_str();
  app.add_option("--serial", options.serialNumber, "serial number in the description (default: none)");
  app.add_option("--port", options.port,
                 "the USB port it says it is plugged in, such as 1-2.3 (default: none)");
  app.add_option("--vendor-id", options.vendorId, "vendor id (0x4242)");
  app.add_option("--product-id", options.productId, "product id (0xC003)");
  app.add_option("--input-length", options.inputReportByteLength, "input report bytes, report ID included")
      ->check(CLI::Range(4, 0xFFFF))
      ->capture_default_str();
  app.add_option("--fragment-size", options.fragmentSize, "text bytes per fragment")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--repeat-times", options.repeatTimes,
                 "REPEATs in a row for each report --repeat-at or --repeat-every name, then the ACK")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--silent-description", options.silentDescription,
               "accept connections but never describe the device");
  app.add_option_function<std::string>(
      "--status-at", [&options](const std::string& value) { options.statusAt = ParseStatusAt(value); },
      "N:STATUS, a status byte sent before the answer to data report N");
  app.add_option("--faulty-every", options.faultyEvery,
                 "only every Kth console (counted from 1) misbehaves as told; the others answer well")
      ->check(CLI::PositiveNumber);
  app.add_flag("--answer-early", options.answerEarly, "an ACK on every new connection, before being asked");
  app.add_option_function<unsigned>(
         "--raw-text-length",
         [&options](const unsigned& value) { options.rawTextLength = static_cast<std::uint8_t>(value); },
         "the model text as one report whose length byte is N")
      ->check(CLI::Range(0, 255));
  app.add_flag("--endless-text", options.endlessText, "model text fragments that never end");
  optionalNumber("--model-fragments", options.modelFragments, "the model text spread over N fragments");
}

// What the main thread waits for: the device done, or a signal.
struct Ending {
  std::mutex mutex;
  std::condition_variable changed;
  bool deviceDone = false;  // guarded by mutex
  int signal = 0;           // guarded by mutex
};

int Run(int argc, char** argv) {
  CLI::App app{"A simulated console in update mode on a virtual HID bus.", "tessavo-sim"};
  app.set_version_flag("--version", std::string("tessavo-sim ") + TESSAVO_VERSION);
  SimOptions options;
  std::filesystem::path bus;
  std::filesystem::path recordFile;
  std::filesystem::path readyFile;
  bool verbose = false;
  app.add_option("--bus", bus, "the bus folder")->envname("TESSAVO_BUS")->check(CLI::ExistingDirectory);
#ifdef TESSAVO_HAVE_UHID
  bool uhid = false;
  std::filesystem::path uhidNode = "/dev/uhid";
  app.add_flag("--uhid", uhid, "appear as a kernel HID device instead (needs write access to the node)");
  app.add_option("--uhid-node", uhidNode, "the uhid node")->capture_default_str();
#endif
  AddOptions(app, options);
  app.add_option("--record", recordFile, "write what was received as JSON, after each console and on exit");
  app.add_option("--ready-file", readyFile, "written once the device can be opened");
  app.add_flag("--verbose", verbose, "one line per event on stderr");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here too, with 0; every other code of the parser is wrong usage.
    return app.exit(error) == 0 ? 0 : 2;
  }

  std::unique_ptr<SimDevice> device;
  try {
#ifdef TESSAVO_HAVE_UHID
    if (uhid) {
      device = std::make_unique<UhidDevice>(options, uhidNode);
    }
#endif
    if (!device) {
      if (bus.empty()) {
        std::cerr << "tessavo-sim: say where the bus is: --bus DIR or TESSAVO_BUS\n";
        return 2;
      }
      device = std::make_unique<BusDevice>(bus, options);
    }
  } catch (const std::exception& error) {
    std::cerr << "tessavo-sim: " << error.what() << "\n";
    return 2;
  }

  // The signals are taken by one thread with sigwait; every other thread, the device's included,
  // inherits the mask and never sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Ending ending;
  bool readyWritten = false;
  SimDevice& served = *device;
  served.SetEventLog([&](const SimEvent& event) {
    if (verbose) {
      std::cerr << "tessavo-sim: " << event.text << "\n";
    }
    if (event.kind == SimEventKind::Appeared && !readyFile.empty() && !readyWritten) {
      WriteWhole(readyFile, event.text + "\n");
      readyWritten = true;
    }
    if (event.kind == SimEventKind::GoneAway && !recordFile.empty()) {
      WriteWhole(recordFile, RecordJson(served.Record()));
    }
    if (event.kind == SimEventKind::Done) {
      std::lock_guard lock(ending.mutex);
      ending.deviceDone = true;
      ending.changed.notify_all();
    }
  });
  try {
    served.Start();
  } catch (const std::exception& error) {
    std::cerr << "tessavo-sim: " << error.what() << "\n";
    return 1;
  }

  std::thread signalWatcher([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::lock_guard lock(ending.mutex);
    ending.signal = signal;
    ending.changed.notify_all();
  });
  {
    std::unique_lock lock(ending.mutex);
    ending.changed.wait(lock, [&] { return ending.deviceDone || ending.signal != 0; });
    if (ending.signal == 0) {
      // The watcher still waits: a signal of our own, blocked everywhere, ends its sigwait.
      pthread_kill(signalWatcher.native_handle(), SIGTERM);
    }
  }
  signalWatcher.join();
  served.Stop();
  const SimRecord record = served.Record();
  if (!recordFile.empty()) {
    WriteWhole(recordFile, RecordJson(record));
  }
  if (record.consolesServed == 0 && ending.signal == 0) {
    std::cerr << "tessavo-sim: the device never appeared\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tessavo::sim

int main(int argc, char** argv) {
  return tessavo::sim::Run(argc, argv);
}
