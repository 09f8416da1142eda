// Joint moments of squared increments at integer grid indices, read from a
// MomentTable and a table of exponentials (row g = exp(g*delta*psi_k),
// k = 1, 2, 3, three doubles per row). They run in the innermost loops of the
// matrix code, so the cores are inline here; the exported moment4/6/8 wrap
// them.
//
// Gaps are index differences in grid steps, formed in 64 bits: indices far
// apart (or |INT32_MIN|) do not fit a 32-bit difference. Every nonzero gap must
// be a row of the exponential table; nothing is checked. Row 0 is never read.
//
// Each term is its slot times the exponentials of its rate-gap pairs,
// multiplied left to right in the gap order W, D, H; terms are added left to
// right in the order written. Both orders are fixed so that results are
// reproducible bit for bit.
#pragma once

#include <cstdint>

#include "matrices/tables.h"

namespace vestral {
namespace lookup_detail {

// E_k(g): element k (1, 2, 3) of row g.
inline double e1(const double *psiExp, std::int64_t g) { return psiExp[3 * g]; }
inline double e2(const double *psiExp, std::int64_t g) { return psiExp[3 * g + 1]; }
inline double e3(const double *psiExp, std::int64_t g) { return psiExp[3 * g + 2]; }

// Branch-free compare-exchange: afterwards a <= b. The exchange is an
// exclusive-or with a mask that is all ones when a > b.
inline void compareExchange(std::int32_t &a, std::int32_t &b) {
  const std::int32_t mask = -static_cast<std::int32_t>(a > b);
  const std::int32_t flip = (a ^ b) & mask;
  a ^= flip;
  b ^= flip;
}

}  // namespace lookup_detail

// E[G2_0 G2_lag].
inline double moment4Core(std::int32_t lag, const double *psiExp, const double *momentTable) {
  const std::int64_t g = lag < 0 ? -static_cast<std::int64_t>(lag) : static_cast<std::int64_t>(lag);
  if (g == 0) return momentTable[slot::eg4c];
  return momentTable[slot::eg2G2cAW] * lookup_detail::e1(psiExp, g) + momentTable[slot::eg2G2c];
}

// Joint moment of the squared increments at three grid indices; leaves the
// indices sorted ascending.
inline double moment6Core(std::int32_t *indices, const double *psiExp, const double *momentTable) {
  using namespace lookup_detail;
  std::int32_t t0 = indices[0], t1 = indices[1], t2 = indices[2];
  compareExchange(t0, t1);
  compareExchange(t1, t2);  // t2 is now the largest
  compareExchange(t0, t1);
  indices[0] = t0;
  indices[1] = t1;
  indices[2] = t2;

  const std::int64_t D = static_cast<std::int64_t>(t1) - t0;
  const std::int64_t W = static_cast<std::int64_t>(t2) - t1;
  const int coincidence = (W == 0) + 2 * (D == 0);
  const double *m = momentTable;
  switch (coincidence) {
    case 0: {  // E[G2 G2 G2], gaps W, D
      const double e1W = e1(psiExp, W), e1D = e1(psiExp, D), e2D = e2(psiExp, D);
      double sum = m[slot::eg2G2G2cAW] * e1W + m[slot::eg2G2G2c];
      sum += m[slot::eg2G2G2cAD] * e1D;
      sum += (m[slot::eg2G2G2cAWAD] * e1W) * e1D;
      sum += (m[slot::eg2G2G2cAWBD] * e1W) * e2D;
      return sum;
    }
    case 1: {  // E[G4 G2], gap D
      double sum = m[slot::eg4G2c] + m[slot::eg4G2cAD] * e1(psiExp, D);
      sum += m[slot::eg4G2cBD] * e2(psiExp, D);
      return sum;
    }
    case 2:  // E[G2 G4], gap W
      return m[slot::eg2G4cAW] * e1(psiExp, W) + m[slot::eg2G4c];
    default:  // 3: E[G6]
      return m[slot::eg6c];
  }
}

// Joint moment of the squared increments at four grid indices; leaves the
// indices sorted ascending. The coincidence case selects the joint moment
// through one indexed jump.
inline double moment8Core(std::int32_t *indices, const double *psiExp, const double *momentTable) {
  using namespace lookup_detail;
  std::int32_t t0 = indices[0], t1 = indices[1], t2 = indices[2], t3 = indices[3];
  compareExchange(t0, t1);
  compareExchange(t2, t3);
  compareExchange(t0, t2);  // minima: t0 is the smallest
  compareExchange(t1, t3);  // maxima: t3 is the largest
  compareExchange(t1, t2);  // middle values
  indices[0] = t0;
  indices[1] = t1;
  indices[2] = t2;
  indices[3] = t3;

  const std::int64_t H = static_cast<std::int64_t>(t1) - t0;
  const std::int64_t D = static_cast<std::int64_t>(t2) - t1;
  const std::int64_t W = static_cast<std::int64_t>(t3) - t2;
  const int coincidence = (W == 0) + 2 * (D == 0) + 4 * (H == 0);
  const double *m = momentTable;
  switch (coincidence) {
    case 0: {  // E[G2 G2 G2 G2], gaps W, D, H
      const double e1W = e1(psiExp, W);
      const double e1D = e1(psiExp, D), e2D = e2(psiExp, D);
      const double e1H = e1(psiExp, H), e2H = e2(psiExp, H), e3H = e3(psiExp, H);
      double sum = m[slot::eg2G2G2G2cAW] * e1W + m[slot::eg2G2G2G2c];
      sum += m[slot::eg2G2G2G2cAD] * e1D;
      sum += (m[slot::eg2G2G2G2cAWAD] * e1W) * e1D;
      sum += (m[slot::eg2G2G2G2cAWBD] * e1W) * e2D;
      sum += m[slot::eg2G2G2G2cAH] * e1H;
      sum += (m[slot::eg2G2G2G2cAWAH] * e1W) * e1H;
      sum += (m[slot::eg2G2G2G2cADAH] * e1D) * e1H;
      sum += ((m[slot::eg2G2G2G2cAWADAH] * e1W) * e1D) * e1H;
      sum += ((m[slot::eg2G2G2G2cAWAHBD] * e1W) * e2D) * e1H;
      sum += (m[slot::eg2G2G2G2cADBH] * e1D) * e2H;
      sum += ((m[slot::eg2G2G2G2cAWADBH] * e1W) * e1D) * e2H;
      sum += ((m[slot::eg2G2G2G2cAWBDBH] * e1W) * e2D) * e2H;
      sum += ((m[slot::eg2G2G2G2cAWBDCH] * e1W) * e2D) * e3H;
      return sum;
    }
    case 1: {  // W = 0: E[G4 G2 G2], gaps D, H
      const double e1D = e1(psiExp, D), e2D = e2(psiExp, D);
      const double e1H = e1(psiExp, H), e2H = e2(psiExp, H), e3H = e3(psiExp, H);
      double sum = m[slot::eg4G2G2c] + m[slot::eg4G2G2cAD] * e1D;
      sum += m[slot::eg4G2G2cBD] * e2D;
      sum += m[slot::eg4G2G2cAH] * e1H;
      sum += (m[slot::eg4G2G2cADAH] * e1D) * e1H;
      sum += (m[slot::eg4G2G2cAHBD] * e2D) * e1H;
      sum += (m[slot::eg4G2G2cADBH] * e1D) * e2H;
      sum += (m[slot::eg4G2G2cBDBH] * e2D) * e2H;
      sum += (m[slot::eg4G2G2cBDCH] * e2D) * e3H;
      return sum;
    }
    case 2: {  // D = 0: E[G2 G4 G2], gaps W, H
      const double e1W = e1(psiExp, W);
      const double e1H = e1(psiExp, H), e2H = e2(psiExp, H), e3H = e3(psiExp, H);
      double sum = m[slot::eg2G4G2cAW] * e1W + m[slot::eg2G4G2c];
      sum += m[slot::eg2G4G2cAH] * e1H;
      sum += (m[slot::eg2G4G2cAWAH] * e1W) * e1H;
      sum += m[slot::eg2G4G2cBH] * e2H;
      sum += (m[slot::eg2G4G2cAWBH] * e1W) * e2H;
      sum += (m[slot::eg2G4G2cAWCH] * e1W) * e3H;
      return sum;
    }
    case 3: {  // W = D = 0: E[G6 G2], gap H
      double sum = m[slot::eg6G2cAH] * e1(psiExp, H) + m[slot::eg6G2c];
      sum += m[slot::eg6G2cBH] * e2(psiExp, H);
      sum += m[slot::eg6G2cCH] * e3(psiExp, H);
      return sum;
    }
    case 4: {  // H = 0: E[G2 G2 G4], gaps W, D
      const double e1W = e1(psiExp, W);
      const double e1D = e1(psiExp, D), e2D = e2(psiExp, D);
      double sum = m[slot::eg2G2G4cAW] * e1W + m[slot::eg2G2G4c];
      sum += m[slot::eg2G2G4cAD] * e1D;
      sum += (m[slot::eg2G2G4cAWAD] * e1W) * e1D;
      sum += (m[slot::eg2G2G4cAWBD] * e1W) * e2D;
      return sum;
    }
    case 5: {  // W = H = 0: E[G4 G4], gap D
      double sum = m[slot::eg4G4c] + m[slot::eg4G4cAD] * e1(psiExp, D);
      sum += m[slot::eg4G4cBD] * e2(psiExp, D);
      return sum;
    }
    case 6:  // D = H = 0: E[G2 G6], gap W
      return m[slot::eg2G6cAW] * e1(psiExp, W) + m[slot::eg2G6c];
    default:  // 7: E[G8]
      return m[slot::eg8c];
  }
}

}  // namespace vestral
