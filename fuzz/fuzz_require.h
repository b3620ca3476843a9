// SPDX-License-Identifier: MIT
#pragma once

// What the fuzz targets check beyond "no crash": a broken promise aborts with a line that says which
// one, so that libFuzzer keeps the input as a crash like any other.

#include <cstdio>
#include <cstdlib>

namespace tessavo::fuzz {

[[noreturn]] inline void Broken(const char* promise, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, promise);
  std::abort();
}

}  // namespace tessavo::fuzz

#define FUZZ_REQUIRE(condition)                                \
  do {                                                         \
    if (!(condition)) {                                        \
      ::tessavo::fuzz::Broken(#condition, __FILE__, __LINE__); \
    }                                                          \
  } while (false)
