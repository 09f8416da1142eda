// Cost of one moment look-up, in ns per call: moment8 for each coincidence
// case and moment6, through the exported functions and through the inline
// cores that the matrix loops use. The index array is refilled before every
// call, as the callers do, since the look-up sorts it in place. The Mixed runs
// cycle through index sets of every case, so the case jump is not always
// predicted.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "matrices/lookups.h"
#include "matrices/tables.h"
#include "vestral.h"

namespace {

struct Tables {
  double *psiExp = nullptr;
  std::vector<double> moments = std::vector<double>(vestral::kMomentTableSize);
  Tables() {
    const double delta = 1.0;
    const double params[4] = {0.5, 0.0, 0.0, 0.3};
    const double psi[4] = {-0.7, -1.31, -1.803, -2.1439};
    const double rates[3] = {psi[0] * delta, psi[1] * delta, psi[2] * delta};
    const std::int32_t rows = 64;
    psiExp = computePsiExp(&rows, rates);
    vestral::fillMomentTable(&delta, params, psi, moments.data());
  }
  ~Tables() { std::free(psiExp); }
};

const Tables &tables() {
  static const Tables t;
  return t;
}

// One unsorted quad per case of moment8, one triple per case of moment6.
const std::int32_t kQuads[8][4] = {{6, 0, 3, 5}, {5, 0, 5, 3}, {4, 3, 3, 0}, {3, 0, 3, 3},
                                   {2, 0, 3, 0}, {0, 2, 0, 2}, {1, 0, 0, 0}, {4, 4, 4, 4}};
const std::int32_t kTriples[4][3] = {{5, 2, 7}, {1, 4, 4}, {6, 3, 3}, {2, 2, 2}};

void Moment8(benchmark::State &state) {
  const Tables &t = tables();
  const std::int32_t *q = kQuads[state.range(0)];
  for (auto _ : state) {
    std::int32_t indices[4] = {q[0], q[1], q[2], q[3]};
    benchmark::DoNotOptimize(indices);
    benchmark::DoNotOptimize(moment8(indices, t.psiExp, t.moments.data()));
  }
}
BENCHMARK(Moment8)->DenseRange(0, 7)->ArgName("case");

void Moment8Core(benchmark::State &state) {
  const Tables &t = tables();
  const std::int32_t *q = kQuads[state.range(0)];
  for (auto _ : state) {
    std::int32_t indices[4] = {q[0], q[1], q[2], q[3]};
    benchmark::DoNotOptimize(indices);
    benchmark::DoNotOptimize(vestral::moment8Core(indices, t.psiExp, t.moments.data()));
  }
}
BENCHMARK(Moment8Core)->DenseRange(0, 7)->ArgName("case");

void Moment6(benchmark::State &state) {
  const Tables &t = tables();
  const std::int32_t *tr = kTriples[state.range(0)];
  for (auto _ : state) {
    std::int32_t indices[3] = {tr[0], tr[1], tr[2]};
    benchmark::DoNotOptimize(indices);
    benchmark::DoNotOptimize(moment6(indices, t.psiExp, t.moments.data()));
  }
}
BENCHMARK(Moment6)->DenseRange(0, 3)->ArgName("case");

// Index sets of all cases in a fixed pseudo-random sequence.
std::vector<std::int32_t> mixedIndices(int perSet) {
  std::vector<std::int32_t> out;
  std::uint64_t s = 7;
  for (int n = 0; n < 1024 * perSet; ++n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    out.push_back(static_cast<std::int32_t>((s >> 33) % 4));
  }
  return out;
}

void Moment8Mixed(benchmark::State &state) {
  const Tables &t = tables();
  const std::vector<std::int32_t> all = mixedIndices(4);
  std::size_t at = 0;
  for (auto _ : state) {
    std::int32_t indices[4] = {all[at], all[at + 1], all[at + 2], all[at + 3]};
    at = (at + 4) % all.size();
    benchmark::DoNotOptimize(indices);
    benchmark::DoNotOptimize(moment8(indices, t.psiExp, t.moments.data()));
  }
}
BENCHMARK(Moment8Mixed);

void Moment6Mixed(benchmark::State &state) {
  const Tables &t = tables();
  const std::vector<std::int32_t> all = mixedIndices(3);
  std::size_t at = 0;
  for (auto _ : state) {
    std::int32_t indices[3] = {all[at], all[at + 1], all[at + 2]};
    at = (at + 3) % all.size();
    benchmark::DoNotOptimize(indices);
    benchmark::DoNotOptimize(moment6(indices, t.psiExp, t.moments.data()));
  }
}
BENCHMARK(Moment6Mixed);

}  // namespace
