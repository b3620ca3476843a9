// SPDX-License-Identifier: MIT
#pragma once

// The update records the fleet command is given: files, and folders whose *.jsonl files are
// records (a shared folder every machine puts its record in), each read as a stream of lines.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/record_merge.h"

namespace tessavo::cli {

// The record files that `records` name, a folder's in the order of their names (not its
// subfolders). Nothing, and `problem` in one sentence that leads with the name, when one of them
// is neither a file nor a folder, or a folder cannot be listed.
std::optional<std::vector<std::filesystem::path>> RecordFiles(const std::vector<std::string>& records,
                                                              std::string& problem);

// The file's lines, read in large pieces; nothing, and `problem`, when it cannot be opened.
std::unique_ptr<RecordLineSource> OpenRecordLines(const std::filesystem::path& file, std::string& problem);

}  // namespace tessavo::cli
