// SPDX-License-Identifier: MIT
// tessavo-sim: a console in update mode on a virtual HID bus (or, with --uhid, as a kernel HID
// device; with --usbip, as a USB device on the kernel's USB/IP host controller), for tests, demos and
// benchmarks. It serves until the last console has gone away or it is told to stop (SIGINT, SIGTERM), and
// leaves no socket behind.

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include <CLI/CLI.hpp>

#include "sim/bus_device.h"
#include "sim/console_option_table.h"
#include "sim/record_json.h"
#include "sim/sim_options.h"
#include "transfer/whole_number.h"
#ifdef TESSAVO_HAVE_UHID
#include "sim/uhid_device.h"
#endif
#ifdef TESSAVO_HAVE_USBIP
#include "sim/usbip/usbip_device.h"
#endif

namespace tessavo::sim {
namespace {

// Turns the command line into SimOptions, builds one device from them (USB/IP, uhid or the socket
// bus) and serves it until it reports Done or a stop signal arrives. Values are checked while
// CLI11 parses, so the callbacks that store them can rely on the checks. Run blocks the stop
// signals before it starts the device, then sleeps on Ending, which the device's event log and a
// thread in sigwait both set under its mutex. The event log also writes the ready file and the
// record of each console that leaves; after the wait the watcher is joined, the device stopped and
// the record written once more.
constexpr int EXIT_USAGE = 2;

// Written next to the target and renamed onto it, so a script never reads half a file.
void WriteWhole(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path temporary = path;
  // Appends to the file name, so "out.json" becomes "out.json.tmp" in the same folder. The rename
  // therefore stays within one file system, where it replaces the target in one step.
  temporary += ".tmp";
  {
    // The inner scope closes the stream before the rename, so its buffered bytes go to the
    // temporary file before that file takes the target's name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
      std::cerr << "tessavo-sim: cannot write " << temporary.string() << "\n";
      return;
    }
  }
  // The error_code overload does not throw. That matters because WriteWhole is also called from
  // the device's event log: a failed rename costs a message, not the run.
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::cerr << "tessavo-sim: cannot write " << path.string() << ": " << error.message() << "\n";
  }
}

// The upper bound for options stored as unsigned counts, so the narrowing casts after parsing lose
// nothing.
constexpr std::uint64_t U32_MAX = 0xFFFF'FFFF;

// Splits at the first colon: "3:0x42" gives report 3 and status 66. The status may be decimal or
// hex and must fit a byte. The ValidationError thrown for anything else is a CLI::ParseError, so
// it leaves app.parse and ends in Run's handler like other wrong use.
StatusInjection ParseStatusAt(const std::string& text) {
  const auto colon = text.find(':');
  const std::string_view whole(text);
  // Without a colon both parts stay empty, so that case shares the one refusal below.
  const std::optional<std::uint64_t> report =
      colon == std::string::npos ? std::nullopt : ParseWholeNumber(whole.substr(0, colon), 0, U32_MAX);
  const std::optional<std::uint64_t> status =
      colon == std::string::npos
          ? std::nullopt
          : ParseWholeNumber(whole.substr(colon + 1), 0, 0xFF, NumberBase::DecimalOrHex);
  if (!report || !status) {
    throw CLI::ValidationError("--status-at", "expected N:STATUS (such as 3:0x42), got '" + text + "'");
  }
  return {static_cast<unsigned>(*report), static_cast<std::uint8_t>(*status)};
}

// Lets AddNumber tell at compile time whether a target is a std::optional, which needs a cast to
// its value type and has no default to show.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A numeric option, read by the parser every front end reads its numbers with: a value that does not
// fit is refused in one sentence, never converted. A plain field shows its default in the help (an
// id's default is named in its help as it is written, in hex); an optional one has none.
template <typename Target>
void AddNumber(CLI::App& app, const std::string& name, Target& target, std::uint64_t least,
               std::uint64_t most, const std::string& help, NumberBase base = NumberBase::Decimal) {
  CLI::Option* option = app.add_option_function<std::string>(
                               name,
                               [&target, least, most, base](const std::string& value) {
                                 // Dereferenced without a test because CLI11 runs the check below,
                                 // with the same bounds and base, before this callback. The bounds
                                 // are captured by value since the lambda runs after AddNumber has
                                 // returned; the target is a reference and must live until parsing
                                 // is over.
                                 const std::uint64_t number = *ParseWholeNumber(value, least, most, base);
                                 if constexpr (IsOptional<Target>::value) {
                                   target = static_cast<typename Target::value_type>(number);
                                 } else {
                                   // The cast checks nothing: `most` has to fit the target's type,
                                   // as 0xFFFF does for a 16-bit id.
                                   target = static_cast<Target>(number);
                                 }
                               },
                               help)
                            ->type_name("N")
                            ->check(CLI::Validator(
                                [least, most, base](std::string& value) {
                                  // For CLI11 an empty string from a validator means accepted, and
                                  // any other text is the refusal shown to the user.
                                  return ParseWholeNumber(value, least, most, base)
                                             ? std::string()
                                             : WholeNumberRefusal(least, most, "", value);
                                },
                                ""));
  if constexpr (!IsOptional<Target>::value) {
    if (base == NumberBase::Decimal) {
      // Reads the target while the option is being registered, so the help shows the value from
      // SimOptions before parsing changes it.
      option->default_str(std::to_string(target));
    }
  }
}

// Registers options that write into `options` through references during app.parse, so `options`
// must outlive the parse.
void AddOptions(CLI::App& app, SimOptions& options) {
  // What every front end offers of the console, from the one table.
  for (const ConsoleOption& option : ConsoleOptions()) {
    const std::string name = "--" + std::string(option.name);
    // Both lambdas keep a reference to the table's entry and run only during parsing, after this
    // loop has ended. The table behind ConsoleOptions must therefore still exist then.
    app.add_option_function<std::string>(
           name,
           [&options, &option](const std::string& value) {
             (void)ApplyConsoleOption(option, value, options);  // checked below, while parsing
           },
           std::string(option.help))
        ->type_name(std::string(option.valueName))
        ->check(CLI::Validator(
            [&option](std::string& value) {
              // A trial run on throwaway options: a refused value yields its message here and
              // never touches the real ones.
              SimOptions scratch;
              return ApplyConsoleOption(option, value, scratch).value_or(std::string());
            },
            std::string(option.valueName)));
  }
  app.add_option("--name", options.name, "device name: the socket is DIR/NAME.sock")->capture_default_str();
  app.add_option("--product-name", options.productName, "product name in the description")
      ->capture_default_str();
  app.add_option("--serial", options.serialNumber, "serial number in the description (default: none)");
  app.add_option("--port", options.port,
                 "the USB port it says it is plugged in, such as 1-2.3 (default: none)");
  AddNumber(app, "--vendor-id", options.vendorId, 0, 0xFFFF, "vendor id (0x4242)", NumberBase::DecimalOrHex);
  AddNumber(app, "--product-id", options.productId, 0, 0xFFFF, "product id (0xC003)",
            NumberBase::DecimalOrHex);
  AddNumber(app, "--input-length", options.inputReportByteLength, 4, 0xFFFF,
            "input report bytes, report ID included");
  AddNumber(app, "--fragment-size", options.fragmentSize, 1, 0xFFFF, "text bytes per fragment");
  AddNumber(app, "--repeat-times", options.repeatTimes, 1, U32_MAX,
            "REPEATs in a row for each report --repeat-at or --repeat-every name, then the ACK");
  app.add_flag("--silent-description", options.silentDescription,
               "accept connections but never describe the device");
  // Has no separate check; ParseStatusAt refuses a bad value itself by throwing from the callback.
  app.add_option_function<std::string>(
      "--status-at", [&options](const std::string& value) { options.statusAt = ParseStatusAt(value); },
      "N:STATUS, a status byte sent before the answer to data report N");
  AddNumber(app, "--faulty-every", options.faultyEvery, 1, U32_MAX,
            "only every Kth console (counted from 1) misbehaves as told; the others answer well");
  app.add_flag("--answer-early", options.answerEarly, "an ACK on every new connection, before being asked");
  AddNumber(app, "--raw-text-length", options.rawTextLength, 0, 0xFF,
            "the model text as one report whose length byte is N");
  app.add_flag("--endless-text", options.endlessText, "model text fragments that never end");
  AddNumber(app, "--model-fragments", options.modelFragments, 0, U32_MAX,
            "the model text spread over N fragments");
}

// What the main thread waits for: the device done, or a signal.
struct Ending {
  // Held for each write to the two fields below and while the main thread tests them, so a change
  // cannot slip in between its test and its sleep.
  std::mutex mutex;
  std::condition_variable changed;
  bool deviceDone = false;  // guarded by mutex
  int signal = 0;           // guarded by mutex
};

// Returns 2 for wrong use and for a device whose constructor throws, and 1 when Start throws. The
// order matters: parse, build the device, block the signals, set the event log, start, and only
// then create the watcher thread.
int Run(int argc, char** argv) {
  CLI::App app{"A simulated console in update mode on a virtual HID bus.", "tessavo-sim"};
  app.set_version_flag("--version", std::string("tessavo-sim ") + TESSAVO_VERSION);
  SimOptions options;
  std::filesystem::path bus;
  std::filesystem::path recordFile;
  std::filesystem::path readyFile;
  bool verbose = false;
  // Not marked as required, because uhid and USB/IP do without a bus; its absence is refused
  // further down, once the kind of device is known.
  app.add_option("--bus", bus, "the bus folder")->envname("TESSAVO_BUS")->check(CLI::ExistingDirectory);
#ifdef TESSAVO_HAVE_UHID
  bool uhid = false;
  std::filesystem::path uhidNode = "/dev/uhid";
  app.add_flag("--uhid", uhid, "appear as a kernel HID device instead (needs write access to the node)");
  app.add_option("--uhid-node", uhidNode, "the uhid node")->capture_default_str();
#endif
#ifdef TESSAVO_HAVE_USBIP
  bool usbip = false;
  std::filesystem::path vhci = usbip::DEFAULT_VHCI_DIRECTORY;
  // One slot shared by the four fault options. Each replaces the whole struct, so a run has at
  // most one USB fault even when several are given.
  usbip::UsbFault usbFault;
  app.add_flag("--usbip", usbip,
               "appear as a USB device on the kernel's USB/IP host controller (module vhci-hcd; needs root)");
  app.add_option("--vhci", vhci, "the host controller's sysfs folder")->capture_default_str();
  const auto addUsbFault = [&](const std::string& name, usbip::UsbFaultKind kind, const std::string& help) {
    app.add_option_function<std::string>(
           name,
           [&usbFault, kind](const std::string& value) {
             // The number has already passed the check below, which uses the same bounds. `kind`
             // is captured by value because it is a parameter of the outer lambda, gone by the
             // time parsing starts.
             usbFault = {.kind = kind,
                         .atDataReport = static_cast<unsigned>(*ParseWholeNumber(value, 1, U32_MAX))};
           },
           help)
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& value) {
              return ParseWholeNumber(value, 1, U32_MAX) ? std::string()
                                                         : WholeNumberRefusal(1, U32_MAX, "", value);
            },
            ""));
  };
  addUsbFault("--usb-unplug-at", usbip::UsbFaultKind::Unplug,
              "USB: the cable is pulled while data report N is sent (its transfer pending)");
  addUsbFault("--usb-nak-at", usbip::UsbFaultKind::Nak,
              "USB: from data report N on the OUT endpoint takes nothing, until the host gives up");
  addUsbFault("--usb-stall-at", usbip::UsbFaultKind::Stall,
              "USB: from data report N on the OUT endpoint stalls");
  addUsbFault("--usb-reset-at", usbip::UsbFaultKind::Reset,
              "USB: the port is reset while data report N is sent");
  app.add_option("--manufacturer", options.manufacturerName, "USB: the manufacturer string")
      ->capture_default_str();
#endif
  AddOptions(app, options);
  app.add_option("--record", recordFile, "write what was received as JSON, after each console and on exit");
  app.add_option("--ready-file", readyFile, "written once the device can be opened");
  app.add_flag("--verbose", verbose, "one line per event on stderr");
  try {
    // CLI11 throws for help and version too, so they reach the handler as well; app.exit prints
    // the text and returns 0 for them.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end well; every wrong use ends with the one code for it.
    return app.exit(error) == 0 ? 0 : EXIT_USAGE;
  }

  std::unique_ptr<SimDevice> device;
  try {
#ifdef TESSAVO_HAVE_USBIP
    // The first match wins: with both --usbip and --uhid given, the USB device is built and the
    // uhid branch is passed over. The bus is what remains when neither was chosen.
    if (usbip) {
      device = std::make_unique<usbip::UsbipDevice>(options, usbFault, vhci);
    }
#endif
#ifdef TESSAVO_HAVE_UHID
    if (uhid && !device) {
      device = std::make_unique<UhidDevice>(options, uhidNode);
    }
#endif
    if (!device) {
      if (bus.empty()) {
        std::cerr << "tessavo-sim: say where the bus is: --bus DIR or TESSAVO_BUS\n";
        return EXIT_USAGE;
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
  // From here a SIGINT or SIGTERM stays pending until sigwait takes it, even if it comes before
  // the watcher runs. Unblocked, its default action would end the process without Stop or the
  // final record.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Ending ending;
  bool readyWritten = false;
  SimDevice& served = *device;
  // Set before Start so that the first console's events are not missed. The lambda refers to
  // locals of Run, so it must not be called after Run returns.
  served.SetEventLog([&](const SimEvent& event) {
    if (verbose) {
      std::cerr << "tessavo-sim: " << event.text << "\n";
    }
    // Written for the first appearance only; with several consoles in a row, later ones leave the
    // ready file alone.
    if (event.kind == SimEventKind::Appeared && !readyFile.empty() && !readyWritten) {
      WriteWhole(readyFile, event.text + "\n");
      readyWritten = true;
    }
    // Replaces the record file each time a console leaves, so a script can read the results so far
    // while the next console is still to come.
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
    // Comes before the watcher thread exists, so the early return on failure leaves no joinable
    // thread behind, whose destructor would call std::terminate.
    served.Start();
  } catch (const std::exception& error) {
    std::cerr << "tessavo-sim: " << error.what() << "\n";
    return 1;
  }

  std::thread signalWatcher([&] {
    int signal = 0;
    // Takes one pending stop signal in ordinary thread context, so what follows may lock a mutex
    // and notify, which a signal handler could not safely do.
    sigwait(&stopSignals, &signal);
    std::lock_guard lock(ending.mutex);
    ending.signal = signal;
    ending.changed.notify_all();
  });
  {
    std::unique_lock lock(ending.mutex);
    // The predicate is tested before sleeping, so a device that finished or a signal that came
    // before this point is not missed.
    ending.changed.wait(lock, [&] { return ending.deviceDone || ending.signal != 0; });
    // Read while the mutex is still held: the watcher needs it to store its signal, so a 0 here
    // means that thread has not finished and can still be sent one.
    if (ending.signal == 0) {
      // The watcher still waits: a signal of our own, blocked everywhere, ends its sigwait.
      pthread_kill(signalWatcher.native_handle(), SIGTERM);
    }
  }
  // The watcher uses `ending` and `stopSignals` by reference, and a std::thread must be joined
  // before it is destroyed.
  signalWatcher.join();
  // Stops the device before its record is taken, whichever way the wait ended.
  served.Stop();
  const SimRecord record = served.Record();
  if (!recordFile.empty()) {
    // Also covers a run in which no console went away, where the event log has written no record.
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
