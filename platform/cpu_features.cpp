/*
 * Caches each processor check in a function-local static, initialised thread-safely on first call;
 * builds other than x86-64 GCC or Clang get false.
 */
#include "platform/cpu_features.h"

namespace qs::rt {

bool HasWideVectors() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

bool HasWideWordCompress() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Never true while HasWideVectors() is false, so testing this one alone suffices.
  static const bool has = HasWideVectors() && __builtin_cpu_supports("avx512vbmi2");
  return has;
#else
  return false;
#endif
}

}  // namespace qs::rt
