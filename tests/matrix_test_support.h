// Shared pieces of the matrix tests: the two reference points, tables built
// from them, a synthetic moment table, a brute-force joint moment of any list
// of grid indices, and comparisons by matrix region.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "matrices/tables.h"
#include "vestral.h"

namespace vestral_test {

struct ModelPoint {
  const char *name;
  double delta;
  double params[4];
  double psi[4];
};

// P1 and P2 differ only in delta.
inline const ModelPoint kP1 = {"P1", 1.0, {0.5, 0.0, 0.0, 0.3}, {-0.7, -1.31, -1.803, -2.1439}};
inline const ModelPoint kP2 = {"P2", 0.5, {0.5, 0.0, 0.0, 0.3}, {-0.7, -1.31, -1.803, -2.1439}};

// The tables the lag-loop entry points build for `rows` rows.
struct Tables {
  std::vector<double> psiExp;
  std::vector<double> moments;

  Tables(const ModelPoint &p, int32_t rows) : moments(vestral::kMomentTableSize) {
    const double rates[3] = {p.psi[0] * p.delta, p.psi[1] * p.delta, p.psi[2] * p.delta};
    double *block = computePsiExp(&rows, rates);
    if (block == nullptr) {
      ADD_FAILURE() << "computePsiExp returned NULL for " << rows << " rows";
      psiExp.assign(3 * static_cast<std::size_t>(rows), NAN);  // results fail, nothing crashes
    } else {
      psiExp.assign(block, block + 3 * static_cast<std::size_t>(rows));
    }
    std::free(block);
    vestral::fillMomentTable(&p.delta, p.params, p.psi, moments.data());
  }

  // Same exponential rows, but slot k of the moment table holds an arbitrary
  // finite value: structural identities must hold whatever the values are.
  static Tables synthetic(int32_t rows) {
    Tables t(kP1, rows);
    for (int k = 0; k < vestral::kMomentTableSize; ++k)
      t.moments[k] = 0.5 + std::fmod(0.6180339887498949 * (k + 1) * (k + 3), 1.0);
    return t;
  }
};

// E[prod G2_t] over a list of up to four grid indices, through the exported
// look-ups; the empty product is 1.
inline double jointMoment(std::vector<int32_t> idx, const Tables &t) {
  switch (idx.size()) {
    case 0: return 1.0;
    case 1: return t.moments[vestral::slot::eg2c];
    case 2: return moment4(idx[1] - idx[0], t.psiExp.data(), t.moments.data());
    case 3: return moment6(idx.data(), t.psiExp.data(), t.moments.data());
    case 4: return moment8(idx.data(), t.psiExp.data(), t.moments.data());
    default: ADD_FAILURE() << "more than four indices"; return NAN;
  }
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Region of element [r][c] for the tolerance of the printed figures: the
// first row and column hold moments of order six at most; the inner block
// holds order-eight moments, whose directly evaluated coefficients put
// errors of about 1e-8 into the printed figures, hence 1e-7 there.
inline double figureTolerance(int r, int c) { return (r == 0 || c == 0) ? 1e-10 : 1e-7; }

inline void expectFigures(const std::vector<double> &got, const std::vector<double> &want, int dim,
                          const char *what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c) {
      const double w = want[r * dim + c];
      const double tol = std::max(figureTolerance(r, c), 5e-12) * std::fabs(w);
      EXPECT_NEAR(got[r * dim + c], w, tol) << what << " [" << r << "][" << c << "]";
    }
}

// A buffer whose every element carries one recognisable bit pattern, to see
// that a refused call writes nothing.
inline std::vector<double> sentinelBuffer(std::size_t count) {
  std::vector<double> v(count);
  const uint64_t bits = UINT64_C(0xc0ffee0123456789);  // a finite double no result equals
  for (double &x : v) std::memcpy(&x, &bits, sizeof x);
  return v;
}

inline bool allSentinel(const std::vector<double> &v) {
  const uint64_t bits = UINT64_C(0xc0ffee0123456789);
  for (double x : v)
    if (std::memcmp(&x, &bits, sizeof x) != 0) return false;
  return true;
}

}  // namespace vestral_test
