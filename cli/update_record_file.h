// SPDX-License-Identifier: MIT
#pragma once

// The file --record names, opened before anything is sent: by a single updater for its consoles, by
// the jig to find out before any console's process starts.

#include <memory>
#include <string>

#include "os/file/append_file.h"

namespace tessavo::cli {

// Opens `recordFile` for appending; nothing, and `problem` in one sentence, when it cannot be opened
// or is the update file `dataFile` itself (by another name, a link or a hard link): the record's
// lines would be appended to the update. Both are wrong usage.
std::unique_ptr<AppendFile> OpenUpdateRecord(const std::string& recordFile, const std::string& dataFile,
                                             std::string& problem);

}  // namespace tessavo::cli
