// The point and weights the matrix benchmarks share, so that their times
// compare: P2 (P1's rates at delta 0.5) and weights 1/(1+k) - 0.3.
#pragma once

#include <cstdint>
#include <vector>

namespace vestral_bench {

const double kDelta = 0.5;
const double kParams[4] = {0.5, 0.0, 0.0, 0.3};
const double kPsi[4] = {-0.7, -1.31, -1.803, -2.1439};

inline std::vector<double> weights(int32_t q) {
  std::vector<double> w(q + 1);
  for (int32_t k = 0; k <= q; ++k) w[k] = 1.0 / (1.0 + k) - 0.3;
  return w;
}

}  // namespace vestral_bench
