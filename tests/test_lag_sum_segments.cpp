// The segment sums of the closed-form lag sum against the same sums taken
// term by term in long double:
//   forward  F(L, U) = sum_{a=L..U} (K-a) p^(a-L)
//   reversed R(L, U) = sum_{a=L..U} (K-a) p^(U-a)
//   tail     T(L)    = sum_{a=L..N} (K-a) x^(a-L)
// for every 1 <= L <= U <= N <= 12 and ratios from 1e-5 to 0.9 away from 1,
// on both sides of the switch between closed forms and direct sums, and the
// worked figures the forms are known by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "matrices/segment_sums.h"

namespace {

using vestral::lagsum::fillSegmentSums;
using vestral::lagsum::fillTailSums;
using Real = long double;

std::string sci(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", x);
  return text;
}

// Powers p^m as doubles, each the rounding of the exact power, like the
// library's rows.
std::vector<double> powersOf(Real p, int count) {
  std::vector<double> out(count);
  for (int m = 0; m < count; ++m) out[m] = static_cast<double>(std::pow(p, static_cast<Real>(m)));
  return out;
}

const double kGaps[] = {1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.2, 0.2499, 0.25, 0.3, 0.5, 0.9};

TEST(SegmentSums, ForwardAndReversedAgainstTermByTerm) {
  double worst = 0;
  for (double gap : kGaps) {
    const double p = 1.0 - gap;
    for (int64_t N = 1; N <= 12; ++N) {
      const int64_t K = N + 1, uMax = N, stride = uMax + 1;
      const std::vector<double> pw = powersOf(p, static_cast<int>(uMax + 2));
      std::vector<double> F(stride * stride, NAN), R(stride * stride, NAN);
      // small/large = p with large = 1, as for the ratio of one step factor.
      fillSegmentSums(K, uMax, stride, pw.data(), p, 1.0, F.data(), R.data());
      for (int64_t L = 1; L <= N; ++L)
        for (int64_t U = L; U <= N; ++U) {
          Real f = 0, r = 0;
          for (int64_t a = L; a <= U; ++a) {
            f += static_cast<Real>(K - a) * std::pow(static_cast<Real>(p), static_cast<Real>(a - L));
            r += static_cast<Real>(K - a) * std::pow(static_cast<Real>(p), static_cast<Real>(U - a));
          }
          const double ef = static_cast<double>(std::fabs(F[L * stride + U] - f) / f);
          const double er = static_cast<double>(std::fabs(R[L * stride + U] - r) / r);
          worst = std::max(worst, std::max(ef, er));
          EXPECT_LE(ef, 1e-14) << "1-p " << gap << " K " << K << " L " << L << " U " << U;
          EXPECT_LE(er, 1e-14) << "1-p " << gap << " K " << K << " L " << L << " U " << U;
        }
    }
  }
  RecordProperty("worst_relative_error", sci(worst));
}

// Two step factors: the ratio x2/x1 of rows, the closed form over
// (x1 - x2)^2 / x1^2.
TEST(SegmentSums, TwoRateRatioGivesTheWorkedSum) {
  const double x1 = 0.6, x2 = 0.3;
  const int64_t K = 5, uMax = 4, stride = 5;
  std::vector<double> pw(uMax + 2);
  for (int m = 0; m < uMax + 2; ++m) pw[m] = std::pow(x2, m) / std::pow(x1, m);
  std::vector<double> F(stride * stride), R(stride * stride);
  fillSegmentSums(K, uMax, stride, pw.data(), x2, x1, F.data(), R.data());
  // sum over lags 1..2 of (K-a) x1^(3-a) x2^a: anchored at lag 1, x1^2 x2.
  const double got = (x1 * x1 * x2) * F[1 * stride + 2];
  const double want = (K - 1) * x1 * x1 * x2 + (K - 2) * x1 * x2 * x2;
  EXPECT_NEAR(got, want, 1e-15 * want);
}

TEST(SegmentSums, RatioOneIsTheArithmeticSumExactly) {
  for (int64_t N = 1; N <= 12; ++N) {
    const int64_t K = N + 1, stride = N + 1;
    const std::vector<double> pw(N + 2, 1.0);
    std::vector<double> F(stride * stride), R(stride * stride);
    fillSegmentSums(K, N, stride, pw.data(), 1.0, 1.0, F.data(), R.data());
    for (int64_t L = 1; L <= N; ++L)
      for (int64_t U = L; U <= N; ++U) {
        const double want = static_cast<double>((U - L + 1) * (2 * K - L - U)) / 2;
        EXPECT_EQ(F[L * stride + U], want);
        EXPECT_EQ(R[L * stride + U], want);
      }
  }
}

TEST(SegmentSums, WorkedFigures) {
  // Head of gap 3-a over lags 1..2, x = 2, K = 5: 4*2^2 + 3*2 = 22; the
  // term decays along the lags with ratio 1/2 from x^2 at lag 1.
  {
    const std::vector<double> pw = powersOf(0.5L, 6);
    std::vector<double> F(25), R(25);
    fillSegmentSums(5, 4, 5, pw.data(), 0.5, 1.0, F.data(), R.data());
    EXPECT_EQ(4.0 * F[1 * 5 + 2], 22.0);
    // A single lag has its lag weight K-L in every form.
    for (int64_t L = 1; L <= 4; ++L) {
      EXPECT_EQ(F[L * 5 + L], static_cast<double>(5 - L));
      EXPECT_EQ(R[L * 5 + L], static_cast<double>(5 - L));
    }
  }
  // The clipped head N = 1, c = 3: the single lag 1 with weight 1.
  {
    const std::vector<double> pw = powersOf(0.5L, 3);
    std::vector<double> F(4), R(4);
    fillSegmentSums(2, 1, 2, pw.data(), 0.5, 1.0, F.data(), R.data());
    EXPECT_EQ(F[1 * 2 + 1], 1.0);
  }
  // Tail of ratio 2 from lag 1, K = 5: x^1 T(1) = 4*2 + 3*4 + 2*8 + 1*16 = 52.
  {
    const int64_t K = 5, N = 4, lMax = 4;
    std::vector<double> closing(lMax + 1), tail(lMax + 1);
    for (int64_t L = 1; L <= lMax; ++L) closing[L] = std::pow(2.0, static_cast<double>(N + 2 - L));
    fillTailSums(K, lMax, 2.0, true, closing.data(), nullptr, 0, tail.data());
    EXPECT_EQ(2.0 * tail[1], 52.0);
    const double blocks[3] = {2.0, 4.0, 16.0};
    fillTailSums(K, lMax, 2.0, false, nullptr, blocks, 3, tail.data());
    EXPECT_EQ(2.0 * tail[1], 52.0);
  }
}

// sum_{m=0..A-1} (A-m) x^m term by term, stopping where the powers no longer
// count; the rest is the arithmetic part, which x^m < 1e-25 leaves out.
Real tailTermByTerm(Real x, int64_t A) {
  Real sum = 0, power = 1;
  for (int64_t m = 0; m < A; ++m) {
    sum += static_cast<Real>(A - m) * power;
    power *= x;
    if (power < 1e-25L * sum / static_cast<Real>(A)) break;
  }
  return sum;
}

TEST(SegmentSums, TailsShortAndLong) {
  double worst = 0;
  const int64_t samples[] = {2, 3, 5, 8, 13, 100, 1001, 100001, 1000001, INT64_C(2147483647)};
  for (double gap : kGaps) {
    const double xd = 1.0 - gap;
    const Real x = xd;  // the rows below are roundings of its exact powers
    for (int64_t K : samples) {
      const int64_t N = K - 1, lMax = N < 12 ? N : 12;
      int blockCount = 0;
      while ((int64_t{1} << blockCount) <= N) ++blockCount;
      std::vector<double> closing(lMax + 1), blocks(blockCount), tail(lMax + 1, NAN);
      for (int64_t L = 1; L <= lMax; ++L)
        closing[L] = static_cast<double>(std::pow(x, static_cast<Real>(N + 2 - L)));
      for (int k = 0; k < blockCount; ++k)
        blocks[k] = static_cast<double>(std::pow(x, static_cast<Real>(int64_t{1} << k)));
      const bool closed = vestral::lagsum::useClosedForm(xd, 1.0);
      fillTailSums(K, lMax, xd, closed, closing.data(), blocks.data(), blockCount, tail.data());
      for (int64_t L = 1; L <= lMax; ++L) {
        const Real want = tailTermByTerm(x, K - L);
        const double e = static_cast<double>(std::fabs(tail[L] - want) / want);
        worst = std::max(worst, e);
        EXPECT_LE(e, 1e-14) << "1-x " << gap << " K " << K << " L " << L << (closed ? " closed" : " direct");
      }
    }
  }
  RecordProperty("worst_relative_error", sci(worst));
}

}  // namespace
