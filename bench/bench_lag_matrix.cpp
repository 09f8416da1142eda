// computeMi per lag as q grows (the work is dominated by q^2 (q+1)^2
// four-index look-ups), and computeMloop as the number of lags grows, with
// the cost of its progress text: the loop's time minus the time of the same
// lags through computeMi alone is what the text and the flushes add.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "matrices/tables.h"
#include "vestral.h"

namespace {

const double kDelta = 1.0;
const double kParams[4] = {0.5, 0.0, 0.0, 0.3};
const double kPsi[4] = {-0.7, -1.31, -1.803, -2.1439};

struct RequestTables {
  double *psiExp;
  std::vector<double> moments;
  explicit RequestTables(int32_t rows) : moments(vestral::kMomentTableSize) {
    const double rates[3] = {kPsi[0] * kDelta, kPsi[1] * kDelta, kPsi[2] * kDelta};
    psiExp = computePsiExp(&rows, rates);
    vestral::fillMomentTable(&kDelta, kParams, kPsi, moments.data());
  }
  ~RequestTables() { std::free(psiExp); }
};

std::vector<double> weightsFor(int32_t q) {
  std::vector<double> w(q + 1);
  for (int32_t k = 0; k <= q; ++k) w[k] = 1.0 / (1.0 + k);
  return w;
}

void BM_computeMi(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const int32_t n = 2 * q + 2, lag = q;
  const RequestTables t(n);
  const std::vector<double> w = weightsFor(q);
  std::vector<double> out((q + 1) * (q + 1));
  for (auto _ : state) {
    computeMi(lag, q, n, w.data(), -0.2, t.psiExp, t.moments.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["moment8_calls"] = static_cast<double>(q) * q * (q + 1) * (q + 1);
}
BENCHMARK(BM_computeMi)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The whole entry point, progress text going to whatever stdout is (run with
// >/dev/null to leave the terminal out of it).
void BM_computeMloop(benchmark::State &state) {
  const int32_t q = 5, n = static_cast<int32_t>(state.range(0));
  const std::vector<double> w = weightsFor(q);
  const double mu = -0.2;
  std::vector<double> out((q + 1) * (q + 1));
  for (auto _ : state) {
    computeMloop(&q, &n, &kDelta, kParams, kPsi, w.data(), &mu, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lags"] = n - q;
}
BENCHMARK(BM_computeMloop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same tables and lags without any text: computeMi over every lag and the
// M_a + M_a^T accumulation.
void BM_lagsWithoutText(benchmark::State &state) {
  const int32_t q = 5, n = static_cast<int32_t>(state.range(0)), dim = q + 1;
  const std::vector<double> w = weightsFor(q);
  std::vector<double> acc(dim * dim), buf(dim * dim);
  for (auto _ : state) {
    const RequestTables t(n);
    computeMi(0, q, n, w.data(), -0.2, t.psiExp, t.moments.data(), acc.data());
    for (int32_t a = 1; a <= n - q - 1; ++a) {
      computeMi(a, q, n, w.data(), -0.2, t.psiExp, t.moments.data(), buf.data());
      for (int32_t r = 0; r < dim; ++r)
        for (int32_t c = 0; c < dim; ++c)
          acc[r * dim + c] = (buf[r * dim + c] + buf[c * dim + r]) + acc[r * dim + c];
    }
    benchmark::DoNotOptimize(acc.data());
  }
  state.counters["lags"] = n - q;
}
BENCHMARK(BM_lagsWithoutText)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
