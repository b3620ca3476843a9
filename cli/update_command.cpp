// SPDX-License-Identifier: MIT
#include "cli/update_command.h"

#include <memory>
#include <optional>

#include "cli/backend_request_of.h"
#include "cli/console_io.h"
#include "cli/interrupt_watcher.h"
#include "cli/json_output.h"
#include "cli/reader_language.h"
#include "cli/text_output.h"
#include "cli/update_record_file.h"
#include "cli/update_session.h"
#include "os/file/open_data_file.h"
#include "os/file/record_history.h"
#include "transfer/data_file.h"
#include "transfer/ui_text.h"

namespace tessavo::cli {
namespace {

// Turns the parsed options of one update run into an output, an optional record file, a backend
// and session settings, then hands control to the session and returns its exit code as an int.
// What can be refused before a console is involved is tried first: the update file, then the
// record, then the backend. Each refusal reports one problem, passes its exit code to Finished and
// returns that same code. The session borrows these locals by reference or raw pointer, so they
// must be declared before it and outlive it.
std::unique_ptr<RunOutput> MakeOutput(const UpdateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.json) {
    return std::make_unique<JsonOutput>(out, options.verbose);
  }
  return std::make_unique<TextOutput>(
      out, err, TextOutputOptions{options.quiet, options.verbose, StderrIsTerminal() && !options.quiet});
}

}  // namespace

int RunUpdateCommand(const UpdateOptions& options, std::ostream& out, std::ostream& err) {
  // Before any thread starts (the simulated console's among them): every thread inherits the
  // blocked interrupt signals.
  InterruptWatcher interrupts(options.jigConsole ? InterruptWatcher::ParentSignals::PassOn
                                                 : InterruptWatcher::ParentSignals::Interrupt);
  const std::unique_ptr<RunOutput> output = MakeOutput(options, out, err);

  // A file that cannot even be opened would only be found out once a console has been switched
  // on and identified; say so now. (Whether its content can be sent depends on the console's report
  // length, so the full check waits for the console.)
  DataFile probe;
  std::string openError;
  if (!OpenDataFile(probe, options.file, openError)) {
    output->Problem(Fill(UiText("{}: cannot open: {}"), {options.file, openError}));
    output->Finished(ExitCode::FileRefused);
    return ToInt(ExitCode::FileRefused);
  }
  // The session gets only the path and opens the file again through its own opener.
  probe.Close();

  std::unique_ptr<AppendFile> record;
  std::optional<RecordHistory> history;
  if (options.recordFile) {
    // Takes only the path here; the session does the reading, first before it waits for any
    // console.
    history.emplace(*options.recordFile);
    std::string problem;
    record = OpenUpdateRecord(*options.recordFile, options.file, problem);
    if (!record) {
      output->Problem(problem);
      output->Finished(ExitCode::Usage);
      return ToInt(ExitCode::Usage);
    }
  }

  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackend(BackendRequestOf(options.backend), whyNot);
  if (!backend) {
    output->Problem(whyNot);
    output->Finished(ExitCode::Usage);
    return ToInt(ExitCode::Usage);
  }
  SessionSettings settings;
  settings.dataFile = options.file;
  settings.device.readTimeout = options.answerTimeout;
  settings.device.reportTimeout = options.reportTimeout;
  if (options.device) {
    // One selector is filled from the choice; the other two keep their defaults.
    switch (options.device->by) {
      case DeviceChoice::By::Path:
        settings.device.devicePath = options.device->value;
        break;
      case DeviceChoice::By::Serial:
        settings.device.serialNumber = options.device->value;
        break;
      case DeviceChoice::By::Port:
        settings.device.port = options.device->value;
        break;
    }
  }
  settings.device.takePresentConsole = options.takePresent || options.jigConsole.has_value();
  settings.oneOfMany = options.jigConsole.has_value();
  settings.waitTimeout = options.waitTimeout;
  settings.keepGoing = options.keepGoing;
  settings.verbose = options.verbose;
  settings.language = options.json ? Language::English : ReaderLanguage();
  settings.record = record.get();
  // Without --record both pointers are null, and the session then skips writing and looking up
  // records.
  settings.history = history ? &*history : nullptr;

  UpdateSession session(*backend, *output, settings);
  // Set only once the session exists, because the lambda holds a reference to it.
  interrupts.SetTarget([&session] { session.Interrupt(); });
  // Run calls Finished itself, so it is not called here as in the early returns above.
  const ExitCode code = session.Run();
  // Must come before the return, which destroys the session the lambda refers to.
  interrupts.ClearTarget();
  return ToInt(code);
}

}  // namespace tessavo::cli
