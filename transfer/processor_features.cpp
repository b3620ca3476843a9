// SPDX-License-Identifier: MIT
#include "transfer/processor_features.h"

#include <cstdint>

#if TESSAVO_X86 && defined(_MSC_VER)
#include <intrin.h>
#elif TESSAVO_X86
#include <cpuid.h>
#endif

namespace tessavo {
namespace {

#if TESSAVO_X86
struct CpuidLeaf {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

// Leaf `leaf`, sub-leaf 0; all zeros for a leaf beyond the highest this processor answers, so that a
// feature bit there reads as absent.
CpuidLeaf Cpuid(std::uint32_t leaf) {
  CpuidLeaf registers;
#if defined(_MSC_VER)
  int answer[4] = {};
  __cpuid(answer, 0);
  if (static_cast<std::uint32_t>(answer[0]) < leaf) {
    return registers;
  }
  __cpuidex(answer, static_cast<int>(leaf), 0);
  registers = {static_cast<std::uint32_t>(answer[0]), static_cast<std::uint32_t>(answer[1]),
               static_cast<std::uint32_t>(answer[2]), static_cast<std::uint32_t>(answer[3])};
#else
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid_count(leaf, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return registers;
  }
  registers = {eax, ebx, ecx, edx};
#endif
  return registers;
}

constexpr std::uint32_t LEAF1_ECX_SSSE3 = 1U << 9;
constexpr std::uint32_t LEAF1_ECX_SSE41 = 1U << 19;
constexpr std::uint32_t LEAF7_EBX_SHA = 1U << 29;

bool AskProcessor() {
  const CpuidLeaf features = Cpuid(1);
  const CpuidLeaf extended = Cpuid(7);
  return (features.ecx & LEAF1_ECX_SSSE3) != 0 && (features.ecx & LEAF1_ECX_SSE41) != 0 &&
         (extended.ebx & LEAF7_EBX_SHA) != 0;
}
#else
bool AskProcessor() {
  return false;
}
#endif

}  // namespace

bool ProcessorHasShaInstructions() {
  static const bool has = AskProcessor();
  return has;
}

}  // namespace tessavo
