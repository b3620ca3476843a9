// SPDX-License-Identifier: MIT
#include "os/file/open_data_file.h"
#include "transfer/ui_text.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tessavo {

// Builds the ways of reading a file by its path on top of OpenDataFileSource. OpenDataFile
// attaches the source to a DataFile, and CheckDataFile runs the data check on a file opened that
// way. FingerprintOfFile reads the source directly, block by block.
bool OpenDataFile(DataFile& file, const std::string& path, std::string& error) {
  // Closed first, so that a failed open does not leave the previous file attached.
  file.Close();
  std::unique_ptr<DataFileSource> source = OpenDataFileSource(path, error);
  if (!source) {
    return false;
  }
  file.Attach(std::move(source));
  if (!file.Rewind()) {
    error = UiText("cannot read from the start of the file");
    file.Close();
    return false;
  }
  return true;
}

std::optional<DataFileFingerprint> FingerprintOfFile(const std::string& path) {
  std::string error;
  const std::unique_ptr<DataFileSource> source = OpenDataFileSource(path, error);
  if (!source) {
    return std::nullopt;
  }
  FingerprintBuilder fingerprint;
  std::vector<std::uint8_t> block(256 * 1024);
  for (;;) {
    const std::ptrdiff_t got = source->Read(block);
    // A failed read drops what was gathered: a fingerprint of part of a file is never returned.
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return fingerprint.Finish();
    }
    fingerprint.Add(std::span(block.data(), static_cast<std::size_t>(got)));
  }
}

CheckResult CheckDataFile(const std::string& path, std::size_t outputReportByteLength,
                          const std::atomic<bool>* cancel) {
  DataFile file;
  file.SetCancel(cancel);
  CheckResult result;
  // On failure the result goes back with openError filled in and CheckData is not run.
  if (!OpenDataFile(file, path, result.openError)) {
    return result;
  }
  return CheckData(file, outputReportByteLength);
}

}  // namespace tessavo
