// computeMNcases, the closed-form lag sum S = sum_{a=1..n-q-1} M_a: its
// contract, each accumulation piece against the independent long-double sum
// over its own order cases (lag_sum_test_support.h), the long-run matrix it
// gives with M0, and the inputs where closed forms are at risk.
//
// Accuracy is judged against the element's scale: the same sum with |w|,
// |mu| and |slot| values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lag_sum_test_support.h"
#include "matrices/lag_sum.h"
#include "matrices/tables.h"
#include "matrix_test_support.h"
#include "stdout_capture.h"
#include "vestral.h"

namespace {

using namespace vestral_test;

// --- the entry point -----------------------------------------------------------------

TEST(LagSum, RefusalsPrintOneLineAndTouchNothing) {
  const double delta = 1.0;
  const double params[4] = {0.5, 0, 0, 0.3}, psi[4] = {-0.7, -1.31, -1.803, -2.1439};
  const double w[2] = {1.0, -0.5}, mu = -0.2;
  const struct {
    int32_t q, n;
    const char *text;
  } cases[] = {
      {3, 3, "computeMNcases: parameter n = 3 is smaller than (q + 1 = 4)\n"},
      {5, 2, "computeMNcases: parameter n = 2 is smaller than (q + 1 = 6)\n"},
      {INT32_MAX, 5, "computeMNcases: parameter n = 5 is smaller than (q + 1 = 2147483648)\n"},
      {INT32_MAX, INT32_MAX, "computeMNcases: parameter n = 2147483647 is smaller than (q + 1 = 2147483648)\n"},
      {0, INT32_MIN, "computeMNcases: parameter n = -2147483648 is smaller than (q + 1 = 1)\n"},
      {-1, 5, "computeMNcases: parameter q = -1 is smaller than 0\n"},
      {INT32_MIN, 0, "computeMNcases: parameter q = -2147483648 is smaller than 0\n"},
      {-1, -1, "computeMNcases: parameter n = -1 is smaller than (q + 1 = 0)\n"},
  };
  for (const auto &c : cases) {
    std::vector<double> out = vestral_test::sentinelBuffer(4);
    const std::string text = vestral_test::captureStdout(
        [&] { computeMNcases(&c.q, &c.n, &delta, params, psi, w, &mu, out.data()); });
    EXPECT_EQ(text, c.text) << "q " << c.q << " n " << c.n;
    EXPECT_TRUE(vestral_test::allSentinel(out)) << "q " << c.q << " n " << c.n;
  }
}

// n = q+1 leaves no positive lag: every element is +0.0.
TEST(LagSum, NoPositiveLagGivesZeros) {
  const Model m = models()[0];
  const double delta = 1.0, mu = -0.2;
  for (int32_t q = 0; q <= 12; ++q) {
    const int32_t n = q + 1;
    const std::vector<double> w = weightsFor(q, q);
    std::vector<double> out = vestral_test::sentinelBuffer((q + 1) * (q + 1));
    const std::string text = vestral_test::captureStdout(
        [&] { computeMNcases(&q, &n, &delta, m.params, m.psi, w.data(), &mu, out.data()); });
    EXPECT_EQ(text, "");
    for (double x : out) EXPECT_TRUE(vestral_test::sameBits(x, 0.0)) << "q " << q << ": " << x;
  }
}

// The empty sum depends on no double: a NaN or an infinity in any input, or
// coefficients that overflow (delta from 1014 at P1), still give zeros, and
// the call prints nothing.
TEST(LagSum, NoPositiveLagGivesZerosForEveryInput) {
  struct Input {
    std::string name;
    double delta, params[4], psi[4];
    std::vector<double> weights;  // w_0..w_q, q = 9; shorter q read a prefix
    double mu;
  };
  const std::vector<double> weights = weightsFor(9, 9);
  const Input p1{"P1", kP1.delta, {kP1.params[0], kP1.params[1], kP1.params[2], kP1.params[3]},
                 {kP1.psi[0], kP1.psi[1], kP1.psi[2], kP1.psi[3]}, weights, -0.2};
  std::vector<Input> cases;
  auto vary = [&](const std::string &name, const std::function<void(Input &)> &put) {
    Input in = p1;
    in.name = name;
    put(in);
    cases.push_back(in);
  };
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    const std::string b = std::isnan(bad) ? " = nan" : bad > 0 ? " = +inf" : " = -inf";
    vary("delta" + b, [&](Input &in) { in.delta = bad; });
    for (int k : {0, 3}) vary("params[" + std::to_string(k) + "]" + b, [&](Input &in) { in.params[k] = bad; });
    for (int k = 0; k < 4; ++k) vary("psi[" + std::to_string(k) + "]" + b, [&](Input &in) { in.psi[k] = bad; });
    for (int k = 0; k <= 9; ++k) vary("w[" + std::to_string(k) + "]" + b, [&](Input &in) { in.weights[k] = bad; });
    vary("intercept" + b, [&](Input &in) { in.mu = bad; });
  }
  vary("delta = 1014", [](Input &in) { in.delta = 1014.0; });
  vary("delta = 1e300", [](Input &in) { in.delta = 1e300; });
  for (int32_t q : {0, 1, 2, 5, 9}) {
    const int32_t n = q + 1;
    for (const Input &in : cases) {
      std::vector<double> out = vestral_test::sentinelBuffer((q + 1) * (q + 1));
      const std::string text = vestral_test::captureStdout([&] {
        computeMNcases(&q, &n, &in.delta, in.params, in.psi, in.weights.data(), &in.mu, out.data());
      });
      EXPECT_EQ(text, "") << in.name << ", q " << q;
      for (std::size_t k = 0; k < out.size(); ++k)
        EXPECT_TRUE(out[k] == 0.0) << in.name << ", q " << q << ": [" << k / (q + 1) << "][" << k % (q + 1)
                                   << "] = " << out[k];
    }
  }
}

// The entry point is its core on the 60 values of the model triple.
TEST(LagSum, EntryPointIsItsCore) {
  const Model m = models()[0];
  for (int32_t q : {0, 1, 4}) {
    const int32_t n = 2 * q + 5;
    const LagSumProblem p = problemAt(m, 0.37, q, n, 1, 0.25);
    std::vector<double> out((q + 1) * (q + 1));
    computeMNcases(&q, &n, &p.delta, m.params, m.psi, p.weights.data(), &p.mu, out.data());
    const std::vector<double> want = core(p);
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_TRUE(vestral_test::sameBits(out[k], want[k]));
  }
}

// q = 0: one element, sum_{a=1..N} ((n-a)/n) (w0^2 m4(a) + 2 mu w0 eg2c + mu^2).
TEST(LagSum, SingleElementIsTheLagWeightedCornerSum) {
  const Model m = models()[0];
  for (double delta : {1.0, 0.1, 0.001})
    for (int64_t n : {2, 3, 7, 1000, 100000}) {
      const LagSumProblem p = problemAt(m, delta, 0, n, 0, -0.2);
      const Real w0 = p.weights[0], mu = p.mu, eg2c = p.values[0];
      Real sum = 0, scale = 0;
      for (int64_t a = 1; a < n; ++a) {
        const Real m4 = p.values[1] * std::exp(static_cast<Real>(a) * (static_cast<Real>(delta) * p.psi[0])) +
                        p.values[2];
        const Real f = static_cast<Real>(n - a) / n;
        sum += f * (w0 * w0 * m4 + 2 * mu * w0 * eg2c + mu * mu);
        scale += f * (w0 * w0 * std::fabs(m4) + 2 * std::fabs(mu * w0 * eg2c) + mu * mu);
      }
      const double got = core(p)[0];
      EXPECT_LE(static_cast<double>(std::fabs(got - sum) / scale), toleranceFor(delta))
          << "delta " << delta << " n " << n;
    }
}

// --- pieces against their order cases ----------------------------------------------------

// Every piece against the independent sum over the (element, indices, lag)
// combinations of its own order case, with random slots and rates: the pieces
// partition each term, take its gaps and case, and sum its lags correctly.
TEST(LagSumPieces, EachPieceEqualsItsOrderCases) {
  const PieceIndex index(vestral_test::loadOrderCases());
  std::mt19937_64 rng(20270101);
  double worst = 0;
  std::string worstCase;
  for (double delta : {1.0, 0.02})
    for (int64_t q = 0; q <= 9; ++q) {
      std::vector<int64_t> ns;
      for (int64_t n = q + 1; n <= 2 * q + 4; ++n) ns.push_back(n);
      if (delta == 1.0 || q <= 5) ns.push_back(q + 1000);
      for (int64_t n : ns) {
        const LagSumProblem p = randomProblem(rng, q, n, delta);
        const Buckets ref = vestral_test::referenceSum(p, &index);
        for (int piece = 1; piece <= vestral::lagsum::kLagSumPieceCount; ++piece) {
          const std::vector<double> got = core(p, piece, piece);
          std::string where;
          const double e = vestral_test::worstError(got, ref.range(ref.value, piece, piece),
                                                    ref.range(ref.scale, piece, piece), &where);
          if (e > worst) {
            worst = e;
            worstCase = "piece " + std::to_string(piece) + " q " + std::to_string(q) + " n " +
                        std::to_string(n) + " delta " + sci(delta) + " " + where;
          }
          EXPECT_LE(e, 2e-14) << "piece " << piece << " q " << q << " n " << n << " delta " << delta
                              << " at " << where;
        }
        // The pieces in order add up to the whole.
        std::string where;
        const double e = vestral_test::worstError(core(p), ref.range(ref.value), ref.range(ref.scale), &where);
        EXPECT_LE(e, 2e-14) << "all pieces q " << q << " n " << n << " delta " << delta << " at " << where;
      }
    }
  RecordProperty("worst", sci(worst) + " (" + worstCase + ")");
}

// --- the whole lag sum -------------------------------------------------------------------------

// M0 + (S + S^T) is the long-run matrix of the lag loop.
TEST(LagSum, LongRunMatrixFromClosedForms) {
  double worst = 0;
  for (const Model &m : models())
    for (double delta : {1.0, 0.1})
      for (int32_t q = 0; q <= 8; ++q)
        for (int32_t n : {q + 1, q + 2, 2 * q + 1, 3 * q + 7, 60}) {
          if (n <= q) continue;
          const std::vector<double> w = weightsFor(q, n);
          const double mu = 0.3;
          const int64_t dim = q + 1;
          std::vector<double> m0(dim * dim), s(dim * dim), loop(dim * dim);
          computeM0cases(&q, &delta, m.params, m.psi, w.data(), &mu, m0.data());
          computeMNcases(&q, &n, &delta, m.params, m.psi, w.data(), &mu, s.data());
          vestral_test::captureStdout(
              [&] { computeMloop(&q, &n, &delta, m.params, m.psi, w.data(), &mu, loop.data()); });
          double big = 0;
          for (double x : loop) big = std::max(big, std::fabs(x));
          for (int64_t r = 0; r < dim; ++r)
            for (int64_t c = 0; c < dim; ++c) {
              const double closed = m0[r * dim + c] + (s[r * dim + c] + s[c * dim + r]);
              const double ref = loop[r * dim + c];
              const double e = std::fabs(closed - ref) / std::max(std::fabs(ref), 1e-2 * big);
              worst = std::max(worst, e);
              EXPECT_LE(e, 1e-13) << m.name << " delta " << delta << " q " << q << " n " << n << " [" << r
                                  << "][" << c << "]";
            }
        }
  RecordProperty("worst", sci(worst));
}

// psi2 = 2 psi1 (no jumps: x1^2 = x2 exactly in the rows) and
// psi2 = psi1 + psi3 (x2 = x1 x3 to rounding): the coefficients and the lag
// loop are finite, and so is the lag sum, equal to the loop.
TEST(LagSum, CoincidingStepFactors) {
  const struct {
    const char *what;
    double psi[4];
  } models[] = {
      {"psi2 = 2 psi1", {-0.7, -1.4, -2.1, -2.8}},
      {"psi2 = 2 psi1, jumps of higher order", {-0.5, -1.0, -1.45, -1.85}},
      {"psi2 = psi1 + psi3", {-0.7, -1.9, -1.2, -2.6}},
  };
  for (const auto &mod : models)
    for (double delta : {1.0, 0.1, 0.001})
      for (int64_t q : {2, 4, 6})
        for (int64_t n : {q + 2, 2 * q + 3, 3 * q + 7}) {
          Model m{mod.what, {0.5, 0, 0, 0.3}, {}};
          for (int k = 0; k < 4; ++k) m.psi[k] = mod.psi[k];
          const LagSumProblem p = problemAt(m, delta, q, n, 3, -0.2);
          const std::vector<double> got = core(p);
          for (double x : got) ASSERT_TRUE(std::isfinite(x)) << mod.what << " delta " << delta << " q " << q;
          std::string where;
          EXPECT_LE(worstAgainstLagLoop(got, p, &where), toleranceFor(delta))
              << mod.what << " delta " << delta << " q " << q << " n " << n << " at " << where;
        }
}

// Large delta*q: rows exp(g delta psi) underflow long before the lag loop
// fails, and from delta about 390 at P1 coefficients overflow. The lag sum
// reads no row above 1 and no power of a ratio above 1: it is finite in
// exactly the elements where the lag loop is, and equal to it there.
TEST(LagSum, LargeStepTimesOrder) {
  const Model m = models()[0];
  for (double delta : {10.0, 30.0, 100.0, 300.0, 450.0, 700.0, 1013.0})
    for (int64_t q : {3, 12, 25}) {
      if (q > 12 && delta > 30) continue;
      const LagSumProblem p = problemAt(m, delta, q, q + 15, 4, 0.2);
      const std::vector<double> got = core(p), loop = lagLoop(p), scale = lagLoop(p, true);
      int finite = 0;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(std::isfinite(got[k]), std::isfinite(loop[k])) << "delta " << delta << " q " << q << " element " << k;
        if (!std::isfinite(loop[k])) continue;
        ++finite;
        EXPECT_LE(std::fabs(got[k] - loop[k]), 1e-14 * scale[k]) << "delta " << delta << " q " << q << " element " << k;
      }
      EXPECT_GT(finite, 0) << "delta " << delta << " q " << q;
    }
}

// --- the decompositions and figures of single pieces ------------------------------------------

// slot values of a problem, by slot number
struct Slots {
  const LagSumProblem &p;
  double operator()(int k) const { return p.values[k]; }
};

double x(const LagSumProblem &p, int k, int g) { return std::exp((static_cast<double>(g) * p.delta) * p.psi[k - 1]); }

// One weight set to 1, the others 0; the intercept 0.
LagSumProblem unitWeights(int64_t q, int64_t n, std::vector<int> nonzero, double mu = 0.0) {
  std::mt19937_64 rng(7);
  LagSumProblem p = randomProblem(rng, q, n, 1.0);
  std::fill(p.weights.begin(), p.weights.end(), 0.0);
  for (int k : nonzero) p.weights[k] = 1.0;
  p.mu = mu;
  return p;
}

TEST(LagSumPieces, WorkedExamples) {
  // Piece 77, q = 5, n = 20 (N = 14, K = 15), element [1][4], w2 = w4 = 1:
  // only u = 2, v = 4, at lag 1 with W = D = 1 (case of E[G2 G2 G4]).
  {
    const LagSumProblem p = unitWeights(5, 20, {2, 4});
    const Slots s{p};
    const double want = (14.0 / 15.0) * (s(49) * x(p, 1, 2) + s(50) * x(p, 1, 1) * x(p, 2, 1) +
                                         s(51) * x(p, 1, 1) + s(52) * x(p, 1, 1) + s(53));
    EXPECT_NEAR(core(p, 77, 77)[1 * 6 + 4], want, 1e-14 * std::fabs(want));
  }
  // Piece 92, q = 2, n = 6 (N = 3, K = 4), element [1][1], w2 = 1: the pair
  // u = v = 2 over lags 2..3 with H = W = 1, D = a-1.
  {
    const LagSumProblem p = unitWeights(2, 6, {2});
    const Slots s{p};
    auto V = [&](int D) {
      const int W = 1, H = 1;
      return s(15) * x(p, 1, W + D + H) + s(16) * x(p, 1, W + D) * x(p, 2, H) + s(17) * x(p, 1, W + D) +
             s(18) * x(p, 1, W + H) * x(p, 2, D) + s(19) * x(p, 1, W + H) + s(20) * x(p, 1, W) * x(p, 2, D + H) +
             s(21) * x(p, 1, W) * x(p, 2, D) * x(p, 3, H) + s(22) * x(p, 1, W) * x(p, 2, D) + s(23) * x(p, 1, W) +
             s(24) * x(p, 1, D + H) + s(25) * x(p, 1, D) * x(p, 2, H) + s(26) * x(p, 1, D) + s(27) * x(p, 1, H) +
             s(28);
    };
    const double want = (2.0 / 4.0) * V(1) + (1.0 / 4.0) * V(2);
    EXPECT_NEAR(core(p, 92, 92)[1 * 3 + 1], want, 1e-14 * std::fabs(want));
  }
  // q = 1, n = 3 (N = 1, K = 2): the inner element [1][1] from pieces 139,
  // 141, 149, 151; pieces 128 and 131 add nothing (their tails start at lag 2).
  {
    std::mt19937_64 rng(11);
    LagSumProblem p = randomProblem(rng, 1, 3, 1.0);
    p.mu = 0;
    const Slots s{p};
    const double w0 = p.weights[0], w1 = p.weights[1];
    const double x1 = x(p, 1, 1), x2 = x(p, 2, 1), x3 = x(p, 3, 1);
    EXPECT_EQ(core(p, 128, 128)[3], 0.0);
    EXPECT_EQ(core(p, 131, 131)[3], 0.0);
    const struct {
      int piece;
      double want;
    } rows[] = {
        {139, w0 * w0 * (s(38) * x1 * x1 + s(39) * x1 * x2 + s(40) * x1 * x3 + s(41) * x1 + s(42) * x1 + s(43) * x2 + s(44)) / 2},
        {141, w0 * w1 * (s(45) * x1 + s(46) * x2 + s(47) * x3 + s(48)) / 2},
        {149, w1 * w0 * (s(49) * x1 * x1 + s(50) * x1 * x2 + s(51) * x1 + s(52) * x1 + s(53)) / 2},
        {151, w1 * w1 * (s(54) * x1 + s(55) * x2 + s(56)) / 2},
    };
    for (const auto &row : rows)
      EXPECT_NEAR(core(p, row.piece, row.piece)[3], row.want, 1e-14 * std::fabs(row.want)) << row.piece;
  }
  // q = 6, n = 8 (N = 1, K = 2): piece 154 reaches only the elements with
  // c - r = 1, with w_r w_c eg8c / 2; piece 145 adds at [1][6] only its
  // lag-1 term w1 w6 (s54 x1^4 + s55 x2^4 + s56) / 2.
  {
    std::mt19937_64 rng(13);
    LagSumProblem p = randomProblem(rng, 6, 8, 1.0);
    const Slots s{p};
    const std::vector<double> s154 = core(p, 154, 154);
    for (int r = 1; r <= 6; ++r)
      for (int c = 1; c <= 6; ++c) {
        const double want = c - r == 1 ? p.weights[r] * p.weights[c] * s(59) / 2 : 0.0;
        EXPECT_NEAR(s154[r * 7 + c], want, 1e-15 * std::fabs(want)) << r << " " << c;
      }
    const double want145 = p.weights[1] * p.weights[6] * (s(54) * x(p, 1, 4) + s(55) * x(p, 2, 4) + s(56)) / 2;
    EXPECT_NEAR(core(p, 145, 145)[1 * 7 + 6], want145, 1e-14 * std::fabs(want145));
  }
  // Intercept square, q = 2, n = 6 (N = 3, K = 4): [1][2] gets 3/4 mu^2 eg4c
  // from its crossing lag and 1/4 mu^2 (2 m4(1) + m4(2)) from its tail;
  // [2][1] 1/4 mu^2 (3 m4(2) + 2 m4(3) + m4(4)).
  {
    LagSumProblem p = unitWeights(2, 6, {}, 0.7);
    const Slots s{p};
    auto m4 = [&](int g) { return s(1) * x(p, 1, g) + s(2); };
    const double mu2 = p.mu * p.mu;
    const std::vector<double> S = core(p, 43, 45);
    EXPECT_NEAR(S[1 * 3 + 2], 0.75 * mu2 * s(3) + 0.25 * mu2 * (2 * m4(1) + m4(2)), 1e-14);
    EXPECT_NEAR(S[2 * 3 + 1], 0.25 * mu2 * (3 * m4(2) + 2 * m4(3) + m4(4)), 1e-14);
    EXPECT_NEAR(S[1 * 3 + 1], 0.25 * mu2 * (3 * m4(1) + 2 * m4(2) + m4(3)), 1e-14);
    EXPECT_TRUE(vestral_test::sameBits(S[1 * 3 + 1], S[2 * 3 + 2]));  // one diagonal, one value
  }
  // Corner, q = 2, n = 7 (N = 4, K = 5), pair (j, i) = (0, 2): lag 1 from the
  // head (piece 1), lag 2 the crossing, lags 3 and 4 the tail (piece 2).
  {
    const LagSumProblem p = unitWeights(2, 7, {0, 2});
    const Slots s{p};
    auto m4 = [&](int g) { return g == 0 ? s(3) : s(1) * x(p, 1, g) + s(2); };
    // pairs (0,0), (2,2) have c = 0; (2,0) c = -2; (0,2) c = 2.
    double want1 = 0.8 * m4(1);  // (0, 2) at lag 1, the only head
    EXPECT_NEAR(core(p, 1, 1)[0], want1, 1e-14 * std::fabs(want1));
    double all = 0;
    for (int a = 1; a <= 4; ++a)
      all += ((5.0 - a) / 5.0) * (m4(a) + m4(a) + m4(a + 2) + m4(std::abs(a - 2)));
    EXPECT_NEAR(core(p, 1, 2)[0], all, 1e-14 * std::fabs(all));
  }
}

// The pieces whose element total is scaled apart from the rest.
TEST(LagSumPieces, ScalingExceptionsBitForBit) {
  std::mt19937_64 rng(17);
  const LagSumProblem p = randomProblem(rng, 5, 12, 0.8);
  const int64_t K = p.n - p.q, N = K - 1, dim = p.q + 1;
  const double Kd = static_cast<double>(K), mu = p.mu;
  const double *w = p.weights.data();
  const Slots s{p};
  // 21 and 41: mu N eg4c w 0.5, no division.
  const std::vector<double> p21 = core(p, 21, 21), p41 = core(p, 41, 41);
  // 22 and 42: eg2c N mu^2 0.5.
  const std::vector<double> p22 = core(p, 22, 22), p42 = core(p, 42, 42);
  for (int64_t h = 1; h <= p.q; ++h) {
    EXPECT_TRUE(vestral_test::sameBits(p21[h * dim], (((mu * static_cast<double>(N)) * s(3)) * w[h]) * 0.5));
    EXPECT_TRUE(vestral_test::sameBits(p41[h], (((mu * static_cast<double>(N)) * s(3)) * w[h]) * 0.5));
    EXPECT_TRUE(vestral_test::sameBits(p22[h * dim], ((s(0) * static_cast<double>(N)) * (mu * mu)) * 0.5));
    EXPECT_TRUE(vestral_test::sameBits(p42[h], ((s(0) * static_cast<double>(N)) * (mu * mu)) * 0.5));
  }
  // 58 and 71: (K - c + r) mu eg6c w_c (or w_r) / K, at the crossing c - r.
  const std::vector<double> p58 = core(p, 58, 58), p71 = core(p, 71, 71);
  for (int64_t r = 1; r <= p.q; ++r)
    for (int64_t c = 1; c <= p.q; ++c) {
      const bool on = c > r && c - r <= N;
      const double lagWeight = static_cast<double>(K - c + r);
      EXPECT_TRUE(vestral_test::sameBits(p58[r * dim + c], on ? (((lagWeight * mu) * s(14)) * w[c]) / Kd : 0.0));
      EXPECT_TRUE(vestral_test::sameBits(p71[r * dim + c], on ? (((lagWeight * mu) * s(14)) * w[r]) / Kd : 0.0));
    }
  // 63 and 67: the weight indices share the crossing c - r: (sum_u w_u V(u)) mu (K - c + r) / K.
  const std::vector<double> p63 = core(p, 63, 63), p67 = core(p, 67, 67);
  for (int64_t r = 1; r <= p.q; ++r)
    for (int64_t c = r + 1; c <= p.q; ++c) {
      const double lagWeight = static_cast<double>(K - c + r);
      double t63 = 0, t67 = 0;
      for (int64_t u = r + 1; u <= p.q; ++u)
        t63 += w[u] * (s(9) * x(p, 1, static_cast<int>(u - r)) + s(10) * x(p, 2, static_cast<int>(u - r)) + s(11));
      for (int64_t u = 0; u < r; ++u) t67 += w[u] * (s(12) * x(p, 1, static_cast<int>(r - u)) + s(13));
      EXPECT_NEAR(p63[r * dim + c], ((t63 * mu) * lagWeight) / Kd, 2e-16 * std::fabs(t63 * mu));
      EXPECT_NEAR(p67[r * dim + c], ((t67 * mu) * lagWeight) / Kd, 2e-16 * std::fabs(t67 * mu));
    }
}

}  // namespace
