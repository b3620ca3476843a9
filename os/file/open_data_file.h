// SPDX-License-Identifier: MIT
#pragma once

// The platform's data files: the one place that opens a file by its path and watches it. The front
// ends give OpenDataFileSource to the controller as its opener; the check and the tools that read a
// file by its path use the two helpers.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "transfer/data_file.h"
#include "transfer/data_file_check.h"
#include "transfer/data_file_source.h"
#include "transfer/file_fingerprint.h"

namespace tessavo {

// Opens `path` for reading. Only a regular file is taken: a directory, a pipe, a device or a socket is
// refused with a reason ("is a directory", "is not a regular file"), and opening never waits for a
// writer, as a named pipe would. On failure `error` says why and nothing is returned.
std::unique_ptr<DataFileSource> OpenDataFileSource(const std::string& path, std::string& error);

// Opens `path` into `file`, at its first byte; on failure `error` gets the reason and `file` stays
// closed.
bool OpenDataFile(DataFile& file, const std::string& path, std::string& error);

// Opens `path` and checks it for a console whose output reports are `outputReportByteLength` bytes.
// The check stops, refused, once `*cancel` is true.
// The size, SHA-256 and header line of the file at `path` as it is now, read as the check reads it;
// nothing when it cannot be opened (or is no regular file) or read to its end.
std::optional<DataFileFingerprint> FingerprintOfFile(const std::string& path);

CheckResult CheckDataFile(const std::string& path, std::size_t outputReportByteLength,
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace tessavo
