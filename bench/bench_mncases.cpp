// The closed-form lag sum: computeMNcases for q in {2, 5, 10, 20} and
// n in {100, 10^4, 10^6, 2^31-1} (the time should grow with q^4 and not at
// all with n), and the long-run matrix M0 + S + S^T from computeM0cases and
// computeMNcases beside computeMloop at n = 10^4, q = 5. computeMloop prints
// a progress line per lag; its text goes to /dev/null here, so the figure is
// the loop's arithmetic plus one write and flush per lag, as a host sees it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "vestral.h"

namespace {

using vestral_bench::kDelta;
using vestral_bench::kParams;
using vestral_bench::kPsi;
using vestral_bench::weights;

void BM_computeMNcases(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<double> w = weights(q);
  const double mu = 0.3;
  std::vector<double> out(static_cast<std::size_t>(q + 1) * (q + 1));
  for (auto _ : state) {
    computeMNcases(&q, &n, &kDelta, kParams, kPsi, w.data(), &mu, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// M0 + S + S^T, element by element, from the two closed forms.
void BM_longRunClosedForms(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<double> w = weights(q);
  const double mu = 0.3;
  const std::size_t dim = static_cast<std::size_t>(q) + 1;
  std::vector<double> m0(dim * dim), s(dim * dim), out(dim * dim);
  for (auto _ : state) {
    computeM0cases(&q, &kDelta, kParams, kPsi, w.data(), &mu, m0.data());
    computeMNcases(&q, &n, &kDelta, kParams, kPsi, w.data(), &mu, s.data());
    for (std::size_t r = 0; r < dim; ++r)
      for (std::size_t c = 0; c < dim; ++c) out[r * dim + c] = (m0[r * dim + c] + s[r * dim + c]) + s[c * dim + r];
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_longRunLagLoop(benchmark::State &state) {
  const int32_t q = static_cast<int32_t>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  const std::vector<double> w = weights(q);
  const double mu = 0.3;
  std::vector<double> out(static_cast<std::size_t>(q + 1) * (q + 1));
  std::fflush(stdout);
  const int saved = dup(1);
  const int sink = open("/dev/null", O_WRONLY);
  dup2(sink, 1);
  for (auto _ : state) {
    computeMloop(&q, &n, &kDelta, kParams, kPsi, w.data(), &mu, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(sink);
  close(saved);
}

}  // namespace

BENCHMARK(BM_computeMNcases)
    ->ArgsProduct({{2, 5, 10, 20}, {100, 10000, 1000000, INT32_MAX}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_longRunClosedForms)->Args({5, 10000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_longRunLagLoop)->Args({5, 10000})->Unit(benchmark::kMillisecond);
