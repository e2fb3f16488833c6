#include "wordlists/WordlistTreeStats.h"

#include <algorithm>
#include <cmath>

namespace qs {

void TRunningStat::Add(double x) {
  const double n0 = n;
  const double n1 = n0 + 1.0;
  const double d = x - static_cast<double>(mean);
  m2 = static_cast<float>(static_cast<double>(m2) + d * d * n0 / n1);
  mean = static_cast<float>((n0 * static_cast<double>(mean) + x) / n1);
  ++n;
}

float TRunningStat::StandardDeviation() const {
  if (n < 2) return 0.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(m2) / (n - 1)));
}

int32_t CorrectDivision(const std::vector<int64_t>& byte_divisions, int64_t position) {
  if (position < 0 || byte_divisions.empty()) return -1;
  const auto it = std::upper_bound(byte_divisions.begin(), byte_divisions.end(), position);
  if (it == byte_divisions.end()) return -1;
  return static_cast<int32_t>(it - byte_divisions.begin());
}

}  // namespace qs
