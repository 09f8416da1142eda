// computeMklu as n grows, for the smallest q and a moderate one: a plain lag
// loop of (q+1)(2n+1) three-index and (q+1)^2 (2n+1) four-index look-ups.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vestral.h"

namespace {

void BM_computeMklu(benchmark::State &state) {
  const double delta = 1.0;
  const double params[4] = {0.5, 0.0, 0.0, 0.3};
  const double psi[4] = {-0.7, -1.31, -1.803, -2.1439};
  const int32_t n = static_cast<int32_t>(state.range(0)), q = static_cast<int32_t>(state.range(1));
  std::vector<double> out((q + 2) * (q + 2));
  for (auto _ : state) {
    computeMklu(&q, &n, &delta, params, psi, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["moment8_calls"] = static_cast<double>(q + 1) * (q + 1) * (2.0 * n + 1);
}
BENCHMARK(BM_computeMklu)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 4}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
