// Lag-weighted power sums over runs of lags: closed forms away from ratio 1,
// sums of positive terms near it.
#include "matrices/segment_sums.h"

#include <cstdint>

namespace vestral {
namespace lagsum {

void fillSegmentSums(std::int64_t K, std::int64_t uMax, std::int64_t stride, const double *powers,
                     double small, double large, double *forward, double *reversed) {
  const double p = powers[1];
  if (useClosedForm(small, large)) {
    // 1/(1 - p)^2 from the difference of table entries: large/(large -
    // small), squared (1/(x - 1) for one step factor, large = 1), so that
    // neither factor overflows where the entries are small.
    const double r = large / (large - small);
    const double scale = r * r;
    for (std::int64_t L = 1; L <= uMax; ++L) {
      for (std::int64_t U = L; U <= uMax; ++U) {
        const std::int64_t M = U - L;
        const double kl = static_cast<double>(K - L), ku = static_cast<double>(K - U);
        const double f = (((kl - static_cast<double>(K - L + 1) * p) -
                           static_cast<double>(K - U - 1) * powers[M + 1]) +
                          ku * powers[M + 2]);
        const double b = (((ku - static_cast<double>(K - U - 1) * p) -
                           static_cast<double>(K - L + 1) * powers[M + 1]) +
                          kl * powers[M + 2]);
        forward[L * stride + U] = f * scale;
        reversed[L * stride + U] = b * scale;
      }
    }
    return;
  }
  // Term by term, each segment from the next shorter one: positive terms
  // added to a positive sum.
  for (std::int64_t L = 1; L <= uMax; ++L) {
    double f = static_cast<double>(K - L);
    forward[L * stride + L] = f;
    for (std::int64_t U = L + 1; U <= uMax; ++U) {
      f = f + static_cast<double>(K - U) * powers[U - L];
      forward[L * stride + U] = f;
    }
  }
  for (std::int64_t U = 1; U <= uMax; ++U) {
    double b = static_cast<double>(K - U);
    reversed[U * stride + U] = b;
    for (std::int64_t L = U - 1; L >= 1; --L) {
      b = b + static_cast<double>(K - L) * powers[U - L];
      reversed[L * stride + U] = b;
    }
  }
}

void fillTailSums(std::int64_t K, std::int64_t lMax, double x, bool closed, const double *closing,
                  const double *blockRows, int blockCount, double *tail) {
  const std::int64_t N = K - 1;
  if (closed) {
    // (1-x)^2 T(L) = -(N+1) x + ((N + x^(N+2-L)) + (L-1)(x-1)).
    const double d = x - 1.0;
    const double r = 1.0 / d;
    const double r2 = r * r;
    for (std::int64_t L = 1; L <= lMax; ++L) {
      const double num = -static_cast<double>(N + 1) * x +
                         ((static_cast<double>(N) + closing[L]) + static_cast<double>(L - 1) * d);
      tail[L] = num * r2;
    }
    return;
  }
  // Blocks of 2^k lags: G_k = sum_{m<2^k} x^m, T_k = sum_{m<2^k} (2^k-m) x^m,
  // doubled by G_{k+1} = G_k + x^(2^k) G_k, T_{k+1} = T_k + 2^k G_k + x^(2^k) T_k.
  // A run of n lags is the concatenation of the blocks of n's binary digits;
  // a prefix of n1 lags followed by a block of n2 gives
  // T = T(n1) + n2 G(n1) + x^n1 T(n2). Every addition adds positive terms.
  double G[64], T[64];
  G[0] = 1.0;
  T[0] = 1.0;
  for (int k = 0; k + 1 < blockCount; ++k) {
    const double width = static_cast<double>(std::int64_t{1} << k);
    G[k + 1] = G[k] + blockRows[k] * G[k];
    T[k + 1] = (T[k] + width * G[k]) + blockRows[k] * T[k];
  }
  for (std::int64_t L = 1; L <= lMax; ++L) {
    const std::int64_t n = K - L;  // lags L..N
    double t = 0.0, g = 0.0, power = 1.0;
    for (int k = 0; k < blockCount; ++k) {
      if (((n >> k) & 1) == 0) continue;
      const double width = static_cast<double>(std::int64_t{1} << k);
      t = (t + width * g) + power * T[k];
      g = g + power * G[k];
      power = power * blockRows[k];
    }
    tail[L] = t;
  }
}

}  // namespace lagsum
}  // namespace vestral
