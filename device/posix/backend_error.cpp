// SPDX-License-Identifier: MIT
#include "device/posix/backend_error.h"

#include <cerrno>
#include <string>

#include "os/posix/system_error_text.h"

namespace tessavo {
namespace {

// The code and the reason only: the system's text is looked up when someone asks for it, as most
// calls succeed and nobody asks (a write per report on the hot path).
struct RecordedError {
  int code = 0;
  std::string reason;  // empty: the system's text alone
};

thread_local RecordedError t_lastError;

}  // namespace

void RecordBackendError(int code) {
  t_lastError.code = code;
  t_lastError.reason.clear();
}

void RecordBackendError(int code, std::string_view reason) {
  t_lastError.code = code;
  t_lastError.reason.assign(reason);
}

void RecordErrno() {
  RecordBackendError(errno);
}

HidError LastBackendError() {
  HidError error{.code = t_lastError.code,
                 .message = SystemErrorText(t_lastError.code),
                 .permissionDenied = t_lastError.code == EACCES || t_lastError.code == EPERM};
  if (!t_lastError.reason.empty()) {
    error.message += " (";
    error.message += t_lastError.reason;
    error.message += ")";
  }
  return error;
}

}  // namespace tessavo
