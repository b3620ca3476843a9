// SPDX-License-Identifier: MIT
#include "cli/update_record_file.h"
#include "transfer/ui_text.h"

#include "os/file/same_file.h"

namespace tessavo::cli {

std::unique_ptr<AppendFile> OpenUpdateRecord(const std::string& recordFile, const std::string& dataFile,
                                             std::string& problem) {
  // Asked before the open, which would create a record that is not there yet.
  if (IsSameFile(recordFile, dataFile)) {
    problem =
        Fill(UiText("{}: --record names the update file itself, and the record would be appended to it: "
                    "name another file"),
             {recordFile});
    return nullptr;
  }
  std::string error;
  std::unique_ptr<AppendFile> record = AppendFile::Open(recordFile, error);
  if (!record) {
    problem = Fill(UiText("{}: cannot open the update record: {}"), {recordFile, error});
  }
  return record;
}

}  // namespace tessavo::cli
