// The closed-form lag-0 matrix beside the lag loop at lag 0, for the same q:
// computeM0cases whole (coefficients, rows, pieces), its pieces alone, and
// computeMi at lag 0 on prebuilt tables. Compare the times per q for the
// speed ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "matrices/m0cases.h"
#include "matrices/tables.h"
#include "bench_support.h"
#include "vestral.h"

namespace {

using vestral_bench::kDelta;
using vestral_bench::kParams;
using vestral_bench::kPsi;
using vestral_bench::weights;

void BM_computeM0cases(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const std::vector<double> w = weights(q);
  const double mu = 0.3;
  std::vector<double> out(static_cast<std::size_t>(q + 1) * (q + 1));
  for (auto _ : state) {
    computeM0cases(&q, &kDelta, kParams, kPsi, w.data(), &mu, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// Times the core by itself: the moment table, exponential rows and work buffer are set up before
// the loop, so the gap to BM_computeM0cases is the cost of that setup.
void BM_m0casesPieces(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const std::vector<double> w = weights(q);
  double values[vestral::kMomentTableSize];
  vestral::fillMomentTable(&kDelta, kParams, kPsi, values);
  std::vector<double> rows(3 * static_cast<std::size_t>(q + 1));
  // Row g holds exp(psi_k * g * delta) for the first three rates, with gaps 0..q. For g = 2, k = 0
  // the slot is 6 and the value exp(-0.7 * 1.0).
  for (int32_t g = 0; g <= q; ++g)
    for (int k = 0; k < 3; ++k) rows[3 * g + k] = std::exp(kPsi[k] * (g * kDelta));
  std::vector<double> work(static_cast<std::size_t>(q + 1) * (q + 1));
  for (auto _ : state) {
    // The reset sits inside the timed loop, so each pass starts from zeros and its (q+1)^2 writes
    // count in the time.
    for (double &x : work) x = 0.0;
    const vestral::M0Frame frame = {q, values, rows.data(), w.data(), 0.3, work.data()};
    vestral::m0casesCore(frame);
    benchmark::DoNotOptimize(work.data());
  }
}

void BM_computeMiLag0(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const std::vector<double> w = weights(q);
  // computeMi needs lag+q+1 rows, which at lag 0 is q+1.
  const int32_t rowCount = q + 1;
  const double rates[3] = {kPsi[0] * kDelta, kPsi[1] * kDelta, kPsi[2] * kDelta};
  double *psiExp = computePsiExp(&rowCount, rates);
  double table[vestral::kMomentTableSize];
  vestral::fillMomentTable(&kDelta, kParams, kPsi, table);
  std::vector<double> out(static_cast<std::size_t>(q + 1) * (q + 1));
  for (auto _ : state) {
    // n = q+1 is the smallest n allowed; the factor (n-q-lag)/(n-q) is then 1/1, leaving M_0
    // unscaled.
    computeMi(0, q, q + 1, w.data(), 0.3, psiExp, table, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // The caller owns the block from computePsiExp, and computeMi reads it until the loop ends.
  std::free(psiExp);
}

}  // namespace

BENCHMARK(BM_computeM0cases)->Arg(5)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(BM_m0casesPieces)->Arg(5)->Arg(10)->Arg(20)->Arg(40);
BENCHMARK(BM_computeMiLag0)->Arg(5)->Arg(10)->Arg(20)->Arg(40);
