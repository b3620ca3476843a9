// SPDX-License-Identifier: MIT
// tessavo-gen-dat: writes a data file shaped like a real update, with correct checksums.
//   tessavo-gen-dat --records N --seed S OUT

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tests/support/srecord_generator.h"

namespace {

// Turns the command line into generator options, then streams the generated file to the single
// output path. Bad arguments end with exit code 2 before the output is touched; a file that cannot
// be opened or completely written ends with 1.
int Usage() {
  std::cerr << "usage: tessavo-gen-dat [--records N] [--seed S] OUT\n"
               "  writes a header line, an S0 record, N S3 records of 16 data bytes (default 400)\n"
               "  and an S7 record to OUT, with CR LF line ends\n";
  return 2;
}

// The whole text must be consumed, so "12x" fails because end stops at the x. "-1" is refused by
// its first character, since strtoull would accept it and wrap.
bool ParseNumber(std::string_view text, unsigned long long& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const std::string copy(text);
  value = std::strtoull(copy.c_str(), &end, 10);
  return *end == '\0' && copy[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  tessavo::test_support::SRecordFileOptions options;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    unsigned long long value = 0;
    // An option given last, without a value, falls through to the check for a leading dash and
    // gets the usage text.
    if ((arg == "--records" || arg == "--seed") && i + 1 < argc) {
      if (!ParseNumber(argv[++i], value)) {
        return Usage();
      }
      if (arg == "--records") {
        options.dataRecords = static_cast<std::size_t>(value);
      } else {
        options.seed = static_cast<std::uint32_t>(value);
      }
      continue;
    }
    if (arg.starts_with("-") || !out.empty()) {
      return Usage();
    }
    out = arg;
  }
  if (out.empty()) {
    return Usage();
  }

  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::cerr << "tessavo-gen-dat: cannot write " << out << "\n";
    return 1;
  }
  tessavo::test_support::WriteSRecordFile(file, options);
  // Closing flushes what is still buffered, so a late write error shows in the check below.
  file.close();
  if (!file) {
    std::cerr << "tessavo-gen-dat: writing " << out << " failed\n";
    return 1;
  }
  return 0;
}
