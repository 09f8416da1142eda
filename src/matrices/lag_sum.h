// Closed-form lag sum S = sum_{a=1..N} ((K-a)/K) E[f_0 f_a^T], N = n-q-1,
// K = N+1: the internal core of computeMNcases and what its pieces share.
//
// Each accumulation piece (generated/lag_sum_*_generated.cpp) takes one
// order case of one term of E[f_0 f_a^T]. On a run of lags L..U where the
// order case holds, a term of the moment is a slot value times rows x_k^g
// whose exponents are affine in the lag, T(a) = T(A) rho^(a-A) for one lag
// ratio rho. Its lag-weighted sum is T(A) times a segment sum that depends
// only on rho, L, U and K; the segment sums are tabulated once per call
// (segment_sums.cpp), so a piece costs a fixed number of operations per index
// tuple, whatever n.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vestral {
namespace lagsum {

// Read-only views of the tables the pieces read. Built with
// VESTRAL_CHECKED_ROWS (the library the tests link), every read is checked
// against the table's extent and a read outside it stops the program; built
// without, a read is a plain load.
[[noreturn]] inline void tableReadOutside(const char *table, std::int64_t i, std::int64_t j) {
#ifdef VESTRAL_CHECKED_ROWS
  std::fprintf(stderr, "lag sum: read outside the %s table at %lld, %lld\n", table,
               static_cast<long long>(i), static_cast<long long>(j));
#else
  (void)table, (void)i, (void)j;
#endif
  std::abort();
}

// Rows g = 0..count-1 of one step factor.
struct Rows {
  const double *p = nullptr;
  std::int64_t count = 0;
  double operator[](std::int64_t g) const {
#ifdef VESTRAL_CHECKED_ROWS
    if (g < 0 || g >= count) tableReadOutside("row", g, count);
#endif
    return p[g];
  }
};

// Segment sums of one ratio, 1 <= L <= U <= last.
struct Segments {
  const double *p = nullptr;
  std::int64_t stride = 0, last = 0;
  double at(std::int64_t L, std::int64_t U) const {
#ifdef VESTRAL_CHECKED_ROWS
    if (L < 1 || U < L || U > last) tableReadOutside("segment-sum", L, U);
#endif
    return p[L * stride + U];
  }
};

// Tail sums of one ratio, 1 <= L <= last.
struct Tails {
  const double *p = nullptr;
  std::int64_t last = 0;
  double operator[](std::int64_t L) const {
#ifdef VESTRAL_CHECKED_ROWS
    if (L < 1 || L > last) tableReadOutside("tail-sum", L, last);
#endif
    return p[L];
  }
};

// Signed lag ratios: 2p is rho_p = x1^e1 x2^e2 x3^e3 (kRatioPairExponents),
// 2p+1 is 1/rho_p.
constexpr int kRatioPairCount = 7;
constexpr int kRatioCount = 2 * kRatioPairCount;
extern const int kRatioPairExponents[kRatioPairCount][3];
constexpr int kTailRatioCount = 2;
extern const int kTailRatios[kTailRatioCount];

// Everything a piece reads, and the accumulator it adds into.
struct LagSumFrame {
  std::int64_t q;      // the matrix is (q+1)x(q+1)
  std::int64_t N;      // number of positive lags, n-q-1
  std::int64_t K;      // N+1: lag a has weight K-a
  double Kd, K2d;      // K and K+K as doubles, the divisors of element totals
  const double *s;     // the 60 moment values in slot order
  Rows x1, x2, x3;     // rows g = 0..2q+4 of x_k^g, x_k = exp(delta psi_k)
  const double *weights;       // w_0..w_q
  double mu, mu2;              // intercept and intercept * intercept
  // seg[id].at(L, U), 1 <= L <= U <= min(N, q): sum_{a=L..U} (K-a) rho^(a-A)
  // for signed ratio id, A = U when up[id] (rho > 1) and L otherwise.
  Segments seg[kRatioCount];
  bool up[kRatioCount];
  // tail[id][L], 1 <= L <= min(N, q+2): sum_{a=L..N} (K-a) rho^(a-L), for the
  // ratios of kTailRatios (empty for the others).
  Tails tail[kRatioCount];
  double *work;        // (q+1)^2 accumulator, row-major
  std::int64_t dim;    // q+1
};

using LagSumPieceFunction = void (*)(const LagSumFrame &);
constexpr int kLagSumPieceCount = 154;
extern const LagSumPieceFunction kLagSumPieces[kLagSumPieceCount];

// Adds pieces firstPiece..lastPiece (numbered 1..154, in execution order) of
// the lag sum for sample size n into out, which it overwrites with the
// (q+1)^2 result: S when the range is 1..154. values holds the 60 moment
// values, psi the rates psi1..psi3. Requires 0 <= q < n; at n = q+1 the
// result is zeros and no input but q and n is read. Returns false, leaving
// out untouched, when its work memory cannot be allocated.
bool lagSumCore(std::int64_t q, std::int64_t n, const double *values, double delta,
                const double *psi, const double *weights, double mu, int firstPiece,
                int lastPiece, double *out);

// Integer helpers of the generated pieces.
inline std::int64_t imax(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
inline std::int64_t imin(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t d = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? d - 1 : d;
}
inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// sum_{a=L..U} (K-a) = (U-L+1)(2K-L-U)/2: the integer product is below K^2,
// so it is exact in 64 bits and rounds once to double.
inline double arithmeticSum(std::int64_t L, std::int64_t U, std::int64_t K) {
  return static_cast<double>((U - L + 1) * (2 * K - L - U)) * 0.5;
}

}  // namespace lagsum
}  // namespace vestral
