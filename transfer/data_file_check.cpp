#include "transfer/data_file_check.h"

namespace tessavo {

std::string CheckProblem::Text() const {
  return line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
}

bool CheckResult::Refused() const { return !opened || FirstRefusal() != nullptr; }

const CheckProblem* CheckResult::FirstRefusal() const {
  for (const CheckProblem& problem : problems) {
    if (problem.severity == Severity::Refusal) {
      return &problem;
    }
  }
  return nullptr;
}

CheckResult CheckDataFile(const std::string& path, std::size_t outputReportByteLength) {
  DataFile file;
  CheckResult result;
  if (!file.Open(path, result.openError)) {
    return result;
  }
  return CheckData(file, outputReportByteLength);
}

CheckResult CheckData(DataFile& file, std::size_t outputReportByteLength) {
  (void)outputReportByteLength;
  CheckResult result;
  result.opened = file.IsOpen();
  return result;
}

}  // namespace tessavo
