// Lag-weighted sums of powers of one lag ratio over a run of lags, the
// building block of every segment of the closed-form lag sum:
//
//   forward  F(L, U) = sum_{a=L..U} (K-a) p^(a-L)   (a term that decays: anchor L)
//   reversed R(L, U) = sum_{a=L..U} (K-a) p^(U-a)   (a term that grows: anchor U)
//   tail     T(L)    = sum_{a=L..N} (K-a) x^(a-L),  N = K-1
//
// with 0 < p <= 1, so every power read stays at or below 1 whatever the
// step. Far from p = 1 they are the closed forms, (1-p)^2 F =
//   (K-L) - (K-L+1) p - (K-U-1) p^(M+1) + (K-U) p^(M+2),  M = U-L,
// and the like, over the square of one difference of table entries. Near
// p = 1 those cancel: numerator and (1-p)^2 both vanish, and the rounding of
// p alone costs about u/eps^2 on a short segment (eps = 1-p, 3e-8 at
// eps = 9e-5). There the sums are formed directly from the powers (short
// segments: at most q lags) or by concatenating blocks of 2^k lags (tails):
// sums of positive terms only, within a few units of rounding at any eps,
// and exactly the arithmetic sum at p = 1.
#pragma once

#include <cstdint>

namespace vestral {
namespace lagsum {

// The closed forms are used where 1 - p >= 1/4: their loss is then below
// about 64 units of rounding.
constexpr double kClosedFormGap = 0.25;

// Whether the ratio small/large (0 < small <= large) is far enough from 1
// for the closed forms.
inline bool useClosedForm(double small, double large) {
  return large - small >= kClosedFormGap * large;
}

// F and R of one ratio p = small/large for 1 <= L <= U <= uMax, element
// [L*stride + U]. powers[m] = p^m for m = 0..uMax+1 (powers[1] the ratio
// itself). The closed forms divide by ((large - small)/large)^2.
void fillSegmentSums(std::int64_t K, std::int64_t uMax, std::int64_t stride, const double *powers,
                     double small, double large, double *forward, double *reversed);

// T(L) for L = 1..lMax (lMax <= N), element [L], for the step factor x of
// one rate. closing[L] = x^(N+2-L) is read by the closed form (closed), the
// block rows blockRows[k] = x^(2^k), k = 0..blockCount-1 (2^blockCount > N),
// by the direct form.
void fillTailSums(std::int64_t K, std::int64_t lMax, double x, bool closed, const double *closing,
                  const double *blockRows, int blockCount, double *tail);

}  // namespace lagsum
}  // namespace vestral
