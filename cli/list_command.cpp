// SPDX-License-Identifier: MIT
#include "cli/list_command.h"
#include "cli/reader_language.h"
#include "transfer/ui_text.h"

#include <algorithm>
#include <cstdio>

#include "cli/backend_request_of.h"
#include "cli/exit_codes.h"
#include "cli/json_events.h"
#include "cli/text_escape.h"
#include "device/interface_list.h"

namespace tessavo::cli {
namespace {

// Lists the HID interfaces either as text lines or as JSON events. RunListCommand makes the
// backend, takes one list of interfaces from it and formats each entry with Describe or
// InterfaceJson. The text form leaves out what is unknown and escapes device texts for the
// terminal; the JSON form passes them raw, leaves escaping to JsonLine and writes null for what is
// unknown. Only the text form ends with a count.
std::string Ids(const std::optional<HidAttributes>& attributes) {
  if (!attributes) {
    return "????:????";
  }
  char text[16];
  (void)std::snprintf(text, sizeof text, "%04x:%04x", attributes->vendorId, attributes->productId);
  return text;
}

std::string Describe(const InterfaceInfo& info, bool identify) {
  std::string line = PathForTerminal(info.path) + "  " + Ids(info.attributes);
  if (!info.identity.productName.empty()) {
    line += "  \"" + EscapeForTerminal(info.identity.productName) + "\"";
  }
  if (!info.identity.serialNumber.empty()) {
    line += Said(Fill(UiText("  serial {}"), {EscapeForTerminal(info.identity.serialNumber)}));
  }
  if (!info.identity.port.empty()) {
    line += Said(Fill(UiText("  port {}"), {EscapeForTerminal(info.identity.port)}));
  }
  if (info.isConsole) {
    line += Said(UiText("  console in update mode"));
    if (info.inUse) {
      line += Said(UiText("  in use by another updater"));
    } else if (identify && info.claim && *info.claim != ClaimOutcome::Claimed) {
      line += Said(UiText("  no model: it could not be taken for this listing alone"));
    } else if (identify) {
      line += info.model ? Said(Fill(UiText("  model \"{}\""), {EscapeForTerminal(*info.model)}))
                         : Said(UiText("  no model: it did not answer"));
    }
  }
  if (!info.error.empty()) {
    line += Said(Fill(UiText("  cannot open: {}"), {EscapeForTerminal(info.error)}));
  }
  return line;
}

Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

Json InterfaceJson(const InterfaceInfo& info, bool identify) {
  Json event = {{"event", "interface"}, {"path", info.path}};
  event["vendor_id"] = info.attributes ? Json(info.attributes->vendorId) : Json(nullptr);
  event["product_id"] = info.attributes ? Json(info.attributes->productId) : Json(nullptr);
  event["product_name"] = TextOrNull(info.identity.productName);
  event["serial_number"] = TextOrNull(info.identity.serialNumber);
  event["port"] = TextOrNull(info.identity.port);
  if (identify && info.isConsole) {
    event["model"] = info.model ? Json(*info.model) : Json(nullptr);
  }
  event["console"] = info.isConsole;
  event["in_use"] = info.inUse;
  event["permission_denied"] = info.permissionDenied;
  event["error"] = info.error;
  event["advice"] = info.permissionDenied ? PermissionAdvice(info.path) : std::string();
  return event;
}

// A listing place this user may not read, as the first event: what follows is not all there is.
Json UnreadableJson(const UnreadablePlace& place) {
  return {{"event", "unreadable"},
          {"path", place.path},
          {"permission_denied", place.error.permissionDenied},
          {"error", place.error.message},
          {"advice", UnreadableAdvice(place)}};
}

// A console, or what may be one (its ids unreadable), that this user may not open: a keyboard
// that refuses is no reason to fail.
bool LocksOutAConsole(const std::vector<InterfaceInfo>& interfaces) {
  return std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceInfo& info) {
    return info.permissionDenied && (info.isConsole || !info.attributes);
  });
}

}  // namespace

int RunListCommand(const ListOptions& options, std::ostream& out, std::ostream& err) {
  std::string whyNot;
  const std::unique_ptr<HidBackend> backend = MakeBackendToList(BackendRequestOf(options.backend), whyNot);
  if (!backend) {
    err << Said(whyNot) << '\n';
    return ToInt(ExitCode::Usage);
  }
  const std::vector<InterfaceInfo> interfaces =
      ListInterfaces(*backend, ListRequest{.identify = options.identify});
  const std::optional<UnreadablePlace> unreadable = backend->LastEnumerationFailure();
  const ExitCode code = unreadable || LocksOutAConsole(interfaces) ? ExitCode::NoAccess : ExitCode::Completed;
  if (options.json) {
    if (unreadable) {
      out << JsonLine(UnreadableJson(*unreadable));
    }
    for (const InterfaceInfo& info : interfaces) {
      out << JsonLine(InterfaceJson(info, options.identify));
    }
    out << std::flush;
    return ToInt(code);
  }
  if (unreadable) {
    err << PathForTerminal(Said(UnreadableAdvice(*unreadable))) << '\n' << std::flush;
    return ToInt(code);
  }
  if (interfaces.empty()) {
    out << Said(UiText("No HID interfaces found.")) << '\n' << std::flush;
    return ToInt(code);
  }
  unsigned consoles = 0;
  for (const InterfaceInfo& info : interfaces) {
    out << Describe(info, options.identify) << '\n';
    if (info.permissionDenied) {
      out << "    " << PathForTerminal(Said(PermissionAdvice(info.path))) << '\n';
    }
    consoles += info.isConsole ? 1 : 0;
  }
  const std::string interfaceCount =
      interfaces.size() == 1 ? Said(UiText("1 interface"))
                             : Said(Fill(UiText("{} interfaces"), {std::to_string(interfaces.size())}));
  const std::string consoleCount =
      consoles == 1 ? Said(UiText("1 console in update mode"))
                    : Said(Fill(UiText("{} consoles in update mode"), {std::to_string(consoles)}));
  out << interfaceCount << ", " << consoleCount << '\n' << std::flush;
  return ToInt(code);
}

}  // namespace tessavo::cli
