// Cost of the coefficient functions: the 31 full coefficients called once
// each in slot order, as every matrix entry point fills its moment table,
// and each of the 60 functions by itself. The counter "flops" is the number
// of + - * / (and fmin/fmax) of the code per call, exp/expm1 not counted:
// for the generated closed forms as the generator counts them, for the
// hand-written ComputeEG2c and the product coefficients counted from their
// source.
#include <benchmark/benchmark.h>

#include <string>

#include "moments/coefficient_list.h"
#include "moments/generated/flop_counts.h"
#include "vestral.h"

namespace {

using Coefficient = double (*)(const double *, const ModelParams, const PsiValues);

struct Entry {
  const char *name;
  Coefficient fn;
  bool full;
};

#define VESTRAL_BENCH_ENTRY(slot, name, kind) {#name, name, VESTRAL_BENCH_IS_##kind},
#define VESTRAL_BENCH_IS_FULL true
#define VESTRAL_BENCH_IS_PRODUCT false
const Entry kEntries[] = {VESTRAL_COEFFICIENT_LIST(VESTRAL_BENCH_ENTRY)};

// Flops of the full coefficients; ComputeEG2c, -((beta*delta)/psi1), counted
// by hand.
int FullFlops(const std::string &name) {
  if (name == "ComputeEG2c") return 3;
#define VESTRAL_BENCH_FLOPS(n, f) \
  if (name == #n) return f;
  VESTRAL_GENERATED_FLOPS(VESTRAL_BENCH_FLOPS)
#undef VESTRAL_BENCH_FLOPS
  return -1;
}

// A product coefficient: the full coefficients it calls and the operations
// that form it (e = -((delta*beta)/psi1) takes 3, e^2 as ((delta*beta)/psi1)^2
// also 3, and one product per factor).
struct Product {
  const char *name;
  const char *first;
  const char *second;
  int own;
};
const Product kProducts[] = {
    {"ComputeEG2G2c", nullptr, nullptr, 3},
    {"ComputeEG2G2G2cAW", "ComputeEG2G2cAW", nullptr, 4},
    {"ComputeEG2G2G2cAD", "ComputeEG2G2cAW", nullptr, 4},
    {"ComputeEG2G2G2c", nullptr, nullptr, 5},
    {"ComputeEG4G2c", "ComputeEG4c", nullptr, 4},
    {"ComputeEG2G4c", "ComputeEG4c", nullptr, 4},
    {"ComputeEG2G2G2G2cAWAD", "ComputeEG2G2G2cAWAD", nullptr, 4},
    {"ComputeEG2G2G2G2cAWAH", "ComputeEG2G2cAW", nullptr, 1},
    {"ComputeEG2G2G2G2cAWBD", "ComputeEG2G2G2cAWBD", nullptr, 4},
    {"ComputeEG2G2G2G2cAW", "ComputeEG2G2cAW", nullptr, 4},
    {"ComputeEG2G2G2G2cADAH", "ComputeEG2G2G2cAWAD", nullptr, 4},
    {"ComputeEG2G2G2G2cADBH", "ComputeEG2G2G2cAWBD", nullptr, 4},
    {"ComputeEG2G2G2G2cAD", "ComputeEG2G2cAW", nullptr, 4},
    {"ComputeEG2G2G2G2cAH", "ComputeEG2G2cAW", nullptr, 4},
    {"ComputeEG2G2G2G2c", nullptr, nullptr, 4},
    {"ComputeEG4G2G2cAD", "ComputeEG4G2cAD", nullptr, 4},
    {"ComputeEG4G2G2cAH", "ComputeEG2G2cAW", "ComputeEG4c", 1},
    {"ComputeEG4G2G2cBD", "ComputeEG4G2cBD", nullptr, 4},
    {"ComputeEG4G2G2c", "ComputeEG4c", nullptr, 4},
    {"ComputeEG2G4G2cAW", "ComputeEG2G4cAW", nullptr, 4},
    {"ComputeEG2G4G2cAH", "ComputeEG4G2cAD", nullptr, 4},
    {"ComputeEG2G4G2cBH", "ComputeEG4G2cBD", nullptr, 4},
    {"ComputeEG2G4G2c", "ComputeEG4c", nullptr, 4},
    {"ComputeEG6G2c", "ComputeEG6c", nullptr, 4},
    {"ComputeEG2G2G4cAW", "ComputeEG2G2cAW", "ComputeEG4c", 1},
    {"ComputeEG2G2G4cAD", "ComputeEG2G4cAW", nullptr, 4},
    {"ComputeEG2G2G4c", "ComputeEG4c", nullptr, 4},
    {"ComputeEG4G4c", "ComputeEG4c", nullptr, 1},
    {"ComputeEG2G6c", "ComputeEG6c", nullptr, 4},
};

int Flops(const std::string &name) {
  for (const Product &p : kProducts) {
    if (name == p.name) {
      int f = p.own;
      if (p.first) f += FullFlops(p.first);
      if (p.second) f += FullFlops(p.second);
      return f;
    }
  }
  return FullFlops(name);
}

// P1: beta 0.5, phi 0.3, psi -0.7, -1.31, -1.803, -2.1439, delta 1.
const ModelParams kParams = {0.5, 0.0, 0.0, 0.3};
const PsiValues kPsi = {-0.7, -1.31, -1.803, -2.1439};

void BM_FullCoefficientsInSlotOrder(benchmark::State &state) {
  double delta = 1.0;
  int flops = 0;
  for (const Entry &e : kEntries) {
    if (e.full) flops += Flops(e.name);
  }
  // Direct calls, one per full coefficient in slot order, as the matrix
  // entry points make them.
#define VESTRAL_BENCH_CALL_FULL(name) benchmark::DoNotOptimize(name(&delta, kParams, kPsi));
#define VESTRAL_BENCH_CALL_PRODUCT(name)
#define VESTRAL_BENCH_CALL(slot, name, kind) VESTRAL_BENCH_CALL_##kind(name)
  for (auto _ : state) {
    benchmark::DoNotOptimize(delta);
    VESTRAL_COEFFICIENT_LIST(VESTRAL_BENCH_CALL)
  }
#undef VESTRAL_BENCH_CALL
#undef VESTRAL_BENCH_CALL_PRODUCT
#undef VESTRAL_BENCH_CALL_FULL
  state.counters["flops"] = flops;
}
BENCHMARK(BM_FullCoefficientsInSlotOrder);

void BM_Coefficient(benchmark::State &state, Coefficient fn, int flops) {
  double delta = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(delta);
    benchmark::DoNotOptimize(fn(&delta, kParams, kPsi));
  }
  state.counters["flops"] = flops;
}

const int kRegistered = [] {
  for (const Entry &e : kEntries) {
    benchmark::RegisterBenchmark(e.name, BM_Coefficient, e.fn, Flops(e.name));
  }
  return 0;
}();

}  // namespace
