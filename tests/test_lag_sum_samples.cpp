// The closed-form lag sum of whole samples against the sum over the lags:
// the library's lag loop (computeMi on the same moment values) for short
// samples, an independent long-double evaluation (lag_sum_test_support.h)
// for every sample length up to 2^31-1; at P1, P2 (P1 at delta 0.5) and
// random physical points, from delta 1 down to 0.001. Errors are relative
// to the element's scale: the same sum with |w|, |mu| and |slot| values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lag_sum_test_support.h"
#include "vestral.h"

namespace {

using namespace vestral_test;

// Short samples against the lag loop, at P1, P2 (P1 at delta 0.5) and
// random physical points, down to delta 0.001.
TEST(LagSum, ShortSamplesEqualTheLagLoop) {
  double worst[5] = {0, 0, 0, 0, 0};
  const double deltas[5] = {1.0, 0.5, 0.1, 0.01, 0.001};
  for (const Model &m : models())
    for (int d = 0; d < 5; ++d)
      for (int64_t q = 0; q <= 10; ++q) {
        std::vector<int64_t> ns;
        for (int64_t n = q + 1; n <= 2 * q + 4; ++n) ns.push_back(n);
        ns.push_back(3 * q + 7);
        for (int64_t n : ns) {
          const LagSumProblem p = problemAt(m, deltas[d], q, n, static_cast<int>(n), n % 2 ? -0.2 : 0.35);
          std::string where;
          const double e = worstAgainstLagLoop(core(p), p, &where);
          worst[d] = std::max(worst[d], e);
          EXPECT_LE(e, toleranceFor(deltas[d]))
              << m.name << " delta " << deltas[d] << " q " << q << " n " << n << " at " << where;
        }
      }
  for (int d = 0; d < 5; ++d) RecordProperty("worst_delta_" + sci(deltas[d]), sci(worst[d]));
}

// Long samples against the independent evaluation, up to n = 2^31-1.
TEST(LagSum, LongSamplesEqualTheLagSum) {
  double worst[5] = {0, 0, 0, 0, 0};
  const double deltas[5] = {1.0, 0.5, 0.1, 0.01, 0.001};
  for (const Model &m : models())
    for (int d = 0; d < 5; ++d)
      for (int64_t q = 0; q <= 10; ++q) {
        vestral_test::ExpectationCache cache(problemAt(m, deltas[d], q, q + 1, static_cast<int>(q), -0.2),
                                             nullptr, nullptr);
        for (int64_t n : {q + 1000, int64_t{1000000}, int64_t{INT32_MAX}}) {
          const LagSumProblem p = problemAt(m, deltas[d], q, n, static_cast<int>(q), -0.2);
          const Buckets ref = vestral_test::referenceSum(cache, n);
          std::string where;
          const double e = vestral_test::worstError(core(p), ref.value, ref.scale, &where);
          worst[d] = std::max(worst[d], e);
          EXPECT_LE(e, toleranceFor(deltas[d]))
              << m.name << " delta " << deltas[d] << " q " << q << " n " << n << " at " << where;
        }
      }
  for (int d = 0; d < 5; ++d) RecordProperty("worst_delta_" + sci(deltas[d]), sci(worst[d]));
}

// The corner element against the lag sum taken literally: every lag until
// each decaying term is below 1e-19 of the limit, then the limit times the
// remaining lag weights. This also checks the long-sample evaluation above.
TEST(LagSum, CornerOfLongSamplesSummedLagByLag) {
  const Model m = models()[0];
  for (double delta : {1.0, 0.01, 0.001})
    for (int64_t q : {0, 3, 9})
      for (int64_t n : {q + 1000, q + 100000, int64_t{INT32_MAX}}) {
        if (delta < 0.01 && q > 3) continue;  // 62,000 lags of (q+1)^2 terms
        const LagSumProblem p = problemAt(m, delta, q, n, 2, -0.2);
        const int64_t K = n - q, N = K - 1, dim = q + 1;
        std::vector<bool> corner(dim * dim, false);
        corner[0] = true;
        vestral_test::RealMoments mom(p, false), absMom(p, true);
        Buckets sum(dim * dim, false);
        // x1^(a-q) below 1e-19: every gap of the corner is at least a-q.
        const int64_t last = std::min<int64_t>(N, q + static_cast<int64_t>(std::ceil(44.0 / (delta * 0.7))));
        for (int64_t a = 1; a <= last; ++a)
          vestral_test::expectationsAt(mom, absMom, p, a, nullptr, static_cast<Real>(K - a) / K, sum, &corner);
        if (last < N) {
          Buckets limit(dim * dim, false);
          vestral_test::expectationsAt(mom, absMom, p, last, nullptr, 1, limit, &corner);
          const Real weights = static_cast<Real>(N - last) * static_cast<Real>(2 * K - (last + 1) - N) / (2 * static_cast<Real>(K));
          sum.value[0] += limit.value[0] * weights;
          sum.scale[0] += limit.scale[0] * weights;
        }
        const double got = core(p)[0];
        const double e = static_cast<double>(std::fabs(got - sum.value[0]) / sum.scale[0]);
        EXPECT_LE(e, toleranceFor(delta)) << "delta " << delta << " q " << q << " n " << n;
        const Buckets fit = vestral_test::referenceSum(p, nullptr, &corner);
        EXPECT_LE(static_cast<double>(std::fabs(fit.value[0] - sum.value[0]) / sum.scale[0]), 1e-16)
            << "the two evaluations differ: delta " << delta << " q " << q << " n " << n;
      }
}

// The corner, first row and first column of long samples, every q up to 9
// and n = q+1000, q+100000, 10^6, 2^31-1, at P1, P2 and random points.
TEST(LagSum, EdgesOfLongSamplesEqualTheLagSum) {
  double worst = 0;
  for (const Model &m : models())
    for (double delta : {1.0, 0.5, 0.1, 0.01, 0.001})
      for (int64_t q = 0; q <= 9; ++q) {
        const int64_t dim = q + 1;
        std::vector<bool> edges(dim * dim, false);
        for (int64_t k = 0; k < dim; ++k) edges[k] = edges[k * dim] = true;
        vestral_test::ExpectationCache cache(problemAt(m, delta, q, q + 1, 5, 0.4), nullptr, &edges);
        for (int64_t n : {q + 1000, q + 100000, int64_t{1000000}, int64_t{INT32_MAX}}) {
          const LagSumProblem p = problemAt(m, delta, q, n, 5, 0.4);
          const Buckets ref = vestral_test::referenceSum(cache, n);
          std::string where;
          const double e = vestral_test::worstError(core(p), ref.value, ref.scale, &where, &edges);
          worst = std::max(worst, e);
          EXPECT_LE(e, toleranceFor(delta)) << m.name << " delta " << delta << " q " << q << " n " << n << " at " << where;
        }
      }
  RecordProperty("worst", sci(worst));
}

// The intercept alone (every weight zero), and the part linear in the
// intercept, (S(mu) - S(-mu))/2, against the same parts of the lag sum.
TEST(LagSum, InterceptTermsEqualTheLagSum) {
  for (const Model &m : models())
    for (double delta : {1.0, 0.01})
      for (int64_t q = 0; q <= 9; ++q) {
        std::vector<int64_t> ns;
        for (int64_t n = q + 1; n <= 2 * q + 4; ++n) ns.push_back(n);
        ns.push_back(q + 500);
        for (int64_t n : ns) {
          const LagSumProblem p = problemAt(m, delta, q, n, 7, 0.6);
          LagSumProblem only = p, minus = p;
          std::fill(only.weights.begin(), only.weights.end(), 0.0);
          minus.mu = -p.mu;
          const auto refOnly = lagSumOf(only), refPlus = lagSumOf(p), refMinus = lagSumOf(minus);
          std::string where;
          EXPECT_LE(vestral_test::worstError(core(only), refOnly.first, refOnly.second, &where), toleranceFor(delta))
              << m.name << " weights zero, delta " << delta << " q " << q << " n " << n << " at " << where;
          const std::vector<double> sp = core(p), sm = core(minus);
          for (std::size_t k = 0; k < sp.size(); ++k) {
            const Real got = (static_cast<Real>(sp[k]) - sm[k]) / 2;
            const Real want = (refPlus.first[k] - refMinus.first[k]) / 2;
            const Real scale = refPlus.second[k] > 0 ? refPlus.second[k] : 1;
            EXPECT_LE(static_cast<double>(std::fabs(got - want) / scale), toleranceFor(delta))
                << m.name << " linear in mu, delta " << delta << " q " << q << " n " << n << " element " << k;
          }
        }
      }
}

// One unit weight w = e_k, intercept 0: the weight-product term of inner
// element [r][c] is m8(-k, a-k, -r, a-c) alone, so it comes from the pieces
// with u > r (72-106) for r < k, u < r (107-141) for r > k and u = r
// (142-154) for r = k; the other pieces add nothing there.
TEST(LagSumPieces, UnitWeightIsolatesEachFamily) {
  const struct {
    int first, last;
  } families[] = {{72, 106}, {107, 141}, {142, 154}};
  for (const Model &m : models())
    for (double delta : {1.0, 0.1})
      for (int64_t q = 1; q <= 7; ++q)
        for (int64_t n : {q + 2, 2 * q, 2 * q + 3, 3 * q + 7}) {
          if (n <= q) continue;
          for (int64_t k = 0; k <= q; ++k) {
            LagSumProblem p = problemAt(m, delta, q, n, 0, 0.0);
            std::fill(p.weights.begin(), p.weights.end(), 0.0);
            p.weights[k] = 1.0;
            const std::vector<double> loop = lagLoop(p), scale = lagLoop(p, true);
            const int64_t dim = q + 1;
            for (const auto &fam : families) {
              const std::vector<double> part = core(p, fam.first, fam.last);
              for (int64_t r = 1; r <= q; ++r)
                for (int64_t c = 1; c <= q; ++c) {
                  const int family = r < k ? 0 : r > k ? 1 : 2;
                  const double want = &fam == &families[family] ? loop[r * dim + c] : 0.0;
                  EXPECT_LE(std::fabs(part[r * dim + c] - want), toleranceFor(delta) * scale[r * dim + c])
                      << m.name << " delta " << delta << " q " << q << " n " << n << " k " << k << " pieces "
                      << fam.first << "-" << fam.last << " [" << r << "][" << c << "]";
                }
            }
          }
        }
}

}  // namespace
