// SPDX-License-Identifier: MIT
#include "device/posix/backend_error.h"

#include <cerrno>
#include <system_error>

namespace tessavo {
namespace {

thread_local HidError t_lastError{.code = 0, .message = "Success", .permissionDenied = false};

}  // namespace

void RecordBackendError(int code) {
  t_lastError.code = code;
  t_lastError.message = std::generic_category().message(code);
  t_lastError.permissionDenied = code == EACCES || code == EPERM;
}

void RecordBackendError(int code, std::string_view reason) {
  RecordBackendError(code);
  t_lastError.message += " (";
  t_lastError.message += reason;
  t_lastError.message += ")";
}

void RecordErrno() {
  RecordBackendError(errno);
}

HidError LastBackendError() {
  return t_lastError;
}

}  // namespace tessavo
