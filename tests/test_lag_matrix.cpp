// computeMi: figures at the reference points, agreement with a brute-force
// expansion of E[f_0 f_a^T] through the look-ups, and identities that must
// hold bit for bit whatever the table values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "matrix_test_support.h"
#include "vestral.h"

namespace {

using vestral_test::ModelPoint;
using vestral_test::Tables;
using vestral_test::kP1;
using vestral_test::kP2;

std::vector<double> lagMatrix(const Tables &t, int32_t a, int32_t q, int32_t n,
                              const std::vector<double> &w, double mu) {
  std::vector<double> out((q + 1) * (q + 1));
  computeMi(a, q, n, w.data(), mu, t.psiExp.data(), t.moments.data(), out.data());
  return out;
}

struct FigureCase {
  const ModelPoint *point;
  int32_t q, n, lag;
  std::vector<double> weights;
  std::vector<double> expected;
};

TEST(ComputeMi, FiguresAtReferencePoints) {
  const std::vector<double> w1 = {1.0, -0.5};
  const std::vector<FigureCase> cases = {
      {&kP1, 1, 5, 1, w1, {-0.670724492985, -6.36644903748, -0.825550313965, -7.33998251640}},
      {&kP2, 1, 5, 1, w1, {-0.223633760143, -1.30959430232, -0.138216984183, -0.883809520385}},
      {&kP1, 1, 5, 0, w1, {2.47671080534, 5.96529776425, 5.96529776425, 90.1123590629}},
      {&kP2, 1, 5, 0, w1, {0.791035303161, 1.22425939797, 1.22425939797, 11.9570774894}},
      // The last lag, lagFactor 1/4.
      {&kP1, 1, 5, 3, w1, {0.00614073281218, -0.0589789321161, -0.0316767632953, 0.181004455646}},
      {&kP1, 0, 3, 0, {1.0}, {2.30828756911}},
      {&kP2, 0, 3, 0, {1.0}, {0.685436025812}},
      {&kP1, 0, 3, 2, {1.0}, {0.105168049181}},
      {&kP2, 0, 3, 2, {1.0}, {0.0165352349837}},
      {&kP1, 2, 6, 2, {1.0, -0.5, 0.25},
       {0.306857658122, 0.0336271770339, 2.81633989143, 0.124641172383, 0.534147938712,
        3.00279009200, 0.357493730805, -0.154277426465, 3.06582111009}},
  };
  for (const FigureCase &fc : cases) {
    const Tables t(*fc.point, fc.n);
    const std::string what = std::string(fc.point->name) + " q=" + std::to_string(fc.q) +
                             " n=" + std::to_string(fc.n) + " lag=" + std::to_string(fc.lag);
    vestral_test::expectFigures(lagMatrix(t, fc.lag, fc.q, fc.n, fc.weights, -0.2), fc.expected,
                                fc.q + 1, what.c_str());
  }
}

// E[f_0[r] f_a[c]] expanded term by term from e_t = mu + sum_k w_k G2_{t-k},
// every joint moment looked up for the plain list of its grid indices. The
// two sides add the same terms in different orders, so they agree to a few
// units of rounding of the sum of the terms' magnitudes.
void expectBruteForce(const Tables &t, int32_t q, int32_t n, int32_t a,
                      const std::vector<double> &w, double mu, const std::string &what) {
  const std::vector<double> got = lagMatrix(t, a, q, n, w, mu);
  const double factor = static_cast<double>(n - q - a) / static_cast<double>(n - q);
  for (int32_t r = 0; r <= q; ++r)
    for (int32_t c = 0; c <= q; ++c) {
      std::vector<int32_t> own;  // the element's own squared increments
      if (r > 0) own.push_back(-r);
      if (c > 0) own.push_back(a - c);
      long double sum = 0.0L, size = 0.0L;
      auto add = [&](double coeff, std::vector<int32_t> extra) {
        extra.insert(extra.end(), own.begin(), own.end());
        const long double term = static_cast<long double>(coeff) * vestral_test::jointMoment(extra, t);
        sum += term;
        size += std::fabs(term);
      };
      add(mu * mu, {});
      for (int32_t v = 0; v <= q; ++v) add(mu * w[v], {a - v});
      for (int32_t u = 0; u <= q; ++u) add(mu * w[u], {-u});
      for (int32_t u = 0; u <= q; ++u)
        for (int32_t v = 0; v <= q; ++v) add(w[u] * w[v], {-u, a - v});
      const double want = static_cast<double>(sum) * factor;
      EXPECT_NEAR(got[r * (q + 1) + c], want, 1e-14 * static_cast<double>(size) * factor + 1e-300)
          << what << " [" << r << "][" << c << "]";
    }
}

std::vector<double> weightsWithZeros(int32_t q) {
  const double pattern[] = {1.0, 0.0, -0.5, 0.25, 0.0, 0.3};
  std::vector<double> w(q + 1);
  for (int32_t k = 0; k <= q; ++k) w[k] = pattern[k % 6];
  return w;
}

void bruteForceSweep(const Tables &t, int32_t n, const char *label) {
  for (int32_t q : {0, 1, 2, 3, 5}) {
    if (q >= n) continue;
    const int32_t last = n - q - 1;
    for (int32_t a : {0, 1, last / 2, last}) {
      if (a > last) continue;
      for (double mu : {0.0, -0.2}) {
        const std::string what = std::string(label) + " q=" + std::to_string(q) +
                                 " lag=" + std::to_string(a) + " mu=" + std::to_string(mu);
        expectBruteForce(t, q, n, a, weightsWithZeros(q), mu, what);
      }
    }
  }
}

TEST(ComputeMi, MatchesTermByTermExpansionOnSyntheticTable) {
  const int32_t n = 9;
  bruteForceSweep(Tables::synthetic(n), n, "synthetic");
}

TEST(ComputeMi, MatchesTermByTermExpansionAtReferencePoints) {
  const int32_t n = 9;
  bruteForceSweep(Tables(kP1, n), n, "P1");
  bruteForceSweep(Tables(kP2, n), n, "P2");
}

// At lag 0, [r][c] and [c][r] run over the same look-ups in the same order.
TEST(ComputeMi, LagZeroIsSymmetricBitForBit) {
  const int32_t n = 8;
  const Tables tables[] = {Tables::synthetic(n), Tables(kP1, n), Tables(kP2, n)};
  for (const Tables &t : tables)
    for (int32_t q : {1, 2, 4, 6})
      for (double mu : {0.0, -0.2}) {
        const std::vector<double> m = lagMatrix(t, 0, q, n, weightsWithZeros(q), mu);
        for (int32_t r = 0; r <= q; ++r)
          for (int32_t c = 0; c < r; ++c)
            EXPECT_TRUE(vestral_test::sameBits(m[r * (q + 1) + c], m[c * (q + 1) + r]))
                << "q=" << q << " mu=" << mu << " [" << r << "][" << c << "]";
      }
}

// With every weight zero only the intercept-intercept terms remain:
// mu^2 (1, eg2c, ...; eg2c, m4(c-r-a), ...) times the lag factor, exactly.
TEST(ComputeMi, ZeroWeightsLeaveInterceptTermsExactly) {
  // Many lags and intercepts, so that (X*(n-q-a))/(n-q) and
  // X*((n-q-a)/(n-q)) differ in some elements.
  const int32_t n = 43, q = 3;
  const std::vector<double> zeros(q + 1, 0.0);
  const Tables t = Tables::synthetic(n);
  const double eg2c = t.moments[vestral::slot::eg2c];
  int associationShows = 0;  // elements where the other grouping differs
  for (double mu : {-0.2, 0.37, 1.1, -3.3})
    for (int32_t a = 0; a <= n - q - 1; ++a) {
      const std::vector<double> m = lagMatrix(t, a, q, n, zeros, mu);
      const double num = static_cast<double>(n - q - a), den = static_cast<double>(n - q);
      for (int32_t r = 0; r <= q; ++r)
        for (int32_t c = 0; c <= q; ++c) {
          double moment = 1.0;
          if (r > 0 && c > 0)
            moment = moment4(c - r - a, t.psiExp.data(), t.moments.data());
          else if (r > 0 || c > 0)
            moment = eg2c;
          const double x = (r == 0 && c == 0) ? mu * mu : moment * (mu * mu);
          EXPECT_TRUE(vestral_test::sameBits(m[r * (q + 1) + c], (x * num) / den))
              << "mu=" << mu << " lag=" << a << " [" << r << "][" << c << "]";
          associationShows += !vestral_test::sameBits((x * num) / den, x * (num / den));
        }
    }
  EXPECT_GT(associationShows, 0) << "the cases do not tell the two groupings apart";
  RecordProperty("elements_telling_groupings_apart", associationShows);
}

}  // namespace
