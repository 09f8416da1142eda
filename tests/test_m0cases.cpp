// computeM0cases: figures at the reference points, piece by piece; agreement
// with the lag loop (computeMi at lag 0) on real and on synthetic
// coefficients; the identities of its accumulation order; bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "matrices/m0cases.h"
#include "matrices/tables.h"
#include "matrix_test_support.h"
#include "moments/coefficient_list.h"
#include "stdout_capture.h"
#include "vestral.h"

namespace {

using vestral_test::ModelPoint;
using vestral_test::kP1;
using vestral_test::kP2;
using vestral_test::sameBits;

using Matrix = std::vector<double>;

Matrix m0cases(const ModelPoint &p, int32_t q, const std::vector<double> &w, double mu) {
  Matrix out(static_cast<std::size_t>(q + 1) * (q + 1));
  computeM0cases(&q, &p.delta, p.params, p.psi, w.data(), &mu, out.data());
  return out;
}

// What the core reads: the 60 values and rows 0..q of exp(g*delta*psi_k).
struct CoreInput {
  std::vector<double> values;
  std::vector<double> rows;
};

// The rows computeM0cases builds itself: exp(psi_k*(g*delta)).
CoreInput coreInput(const ModelPoint &p, int32_t q) {
  CoreInput in{std::vector<double>(vestral::kMomentTableSize), {}};
  vestral::fillMomentTable(&p.delta, p.params, p.psi, in.values.data());
  for (int32_t g = 0; g <= q; ++g)
    for (int k = 0; k < 3; ++k) in.rows.push_back(std::exp(p.psi[k] * (g * p.delta)));
  return in;
}

// computeMi at lag 0 on the same values and rows.
Matrix lagLoop(const CoreInput &in, int32_t q, const std::vector<double> &w, double mu) {
  Matrix out(static_cast<std::size_t>(q + 1) * (q + 1));
  computeMi(0, q, q + 1, w.data(), mu, in.rows.data(), in.values.data(), out.data());
  return out;
}

Matrix core(const CoreInput &in, int32_t q, const std::vector<double> &w, double mu) {
  Matrix work(static_cast<std::size_t>(q + 1) * (q + 1), 0.0);
  const vestral::M0Frame frame = {q, in.values.data(), in.rows.data(), w.data(), mu, work.data()};
  vestral::m0casesCore(frame);
  return work;
}

// Each piece run alone on a buffer of -0.0: an element it reaches becomes
// -0.0 + sum, which never has the bits of -0.0 again, so the pieces an
// element receives are visible even where their sum is zero.
struct PieceRun {
  int piece;
  double value;
};

std::vector<std::vector<PieceRun>> runPiecesAlone(const CoreInput &in, int32_t q,
                                                  const std::vector<double> &w, double mu) {
  const std::size_t count = static_cast<std::size_t>(q + 1) * (q + 1);
  std::vector<std::vector<PieceRun>> received(count);
  for (int k = 0; k < vestral::kM0PieceCount; ++k) {
    Matrix work(count, -0.0);
    const vestral::M0Frame frame = {q, in.values.data(), in.rows.data(), w.data(), mu, work.data()};
    vestral::m0casesPiece(k, frame);
    for (std::size_t e = 0; e < count; ++e)
      if (!sameBits(work[e], -0.0)) received[e].push_back({k, work[e]});
  }
  return received;
}

std::vector<double> seededWeights(int32_t q, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.5);
  std::vector<double> w(q + 1);
  for (double &x : w) x = dist(gen);
  return w;
}

std::string figure(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

double relativeError(double got, double want) {
  if (got == want) return 0.0;
  return std::fabs(got - want) / std::fabs(want);
}

// Tolerances of the printed figures. They were computed from directly
// evaluated coefficients: elements with order-six moments are up to about
// 7e-12 off the exact values, those with four-index moments (the inner-block
// weight terms, with eg8c and eg2G6cAW) up to about 1e-8.
constexpr double kFigureTol = 1e-11;
constexpr double kOrderEightTol = 1e-7;

// --- piece by piece ---------------------------------------------------------

struct ExpectedPiece {
  const char *label;
  double value;
  double tol;
};

void expectPieces(const std::vector<PieceRun> &got, const std::vector<ExpectedPiece> &want,
                  const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_STREQ(vestral::kM0Pieces[got[k].piece].label, want[k].label) << what << " #" << k;
    EXPECT_NEAR(got[k].value, want[k].value, want[k].tol * std::fabs(want[k].value))
        << what << " " << want[k].label;
  }
}

TEST(ComputeM0cases, PiecesOfTheCornerAtQZero) {
  // q = 0: only the corner's pieces 3, 4 and 5 reach [0][0].
  const CoreInput in = coreInput(kP1, 0);
  const auto got = runPiecesAlone(in, 0, {1.0}, -0.2);
  expectPieces(got[0],
               {{"cornerElement weight-weight 3", 2.55400185483, kFigureTol},
                {"cornerElement intercept-weight 4", -0.2857142857142857, 1e-15},
                {"cornerElement intercept-intercept 5", 0.04, 1e-15}},
               "[0][0]");
}

TEST(ComputeM0cases, PiecesAtQOneP1) {
  const CoreInput in = coreInput(kP1, 1);
  const std::vector<double> w = {1.0, -0.5};
  const auto got = runPiecesAlone(in, 1, w, -0.2);
  // [0][1] and [1][0] receive the same pieces of their own region.
  for (int region = 0; region < 2; ++region) {
    const std::string r = region == 0 ? "firstRow" : "firstColumn";
    const std::vector<std::string> labels = {
        r + " weight-weight 9", r + " weight-weight 10", r + " weight-weight 12",
        r + " weight-weight 13", r + " intercept-weight 2 (pass 1)",
        r + " intercept-weight 3 (pass 1)", r + " intercept-weight 2 (pass 2)",
        r + " intercept-weight 3 (pass 2)", r + " intercept-intercept 1"};
    const double values[] = {-1.31813020565,  2.69987095621, -1.31813020565,
                             5.60748916793,   -0.122586874067, 0.255400185483,
                             -0.122586874067, 0.255400185483,  0.0285714285714};
    std::vector<ExpectedPiece> want;
    for (std::size_t k = 0; k < labels.size(); ++k)
      want.push_back({labels[k].c_str(), values[k], kFigureTol});
    expectPieces(got[region == 0 ? 1 : 2], want, region == 0 ? "[0][1]" : "[1][0]");
  }
  // eg2G6cAW (pieces 71 and 74) and eg8c (75) carry their direct-evaluation
  // errors into the figures, about 1e-9 here.
  expectPieces(got[3],
               {{"innerBlock intercept-intercept 3", 0.102160074193, kFigureTol},
                {"innerBlock intercept-weight 12 (pass 1)", -0.527252082260, kFigureTol},
                {"innerBlock intercept-weight 13 (pass 1)", 2.24299566717, kFigureTol},
                {"innerBlock intercept-weight 12 (pass 2)", -0.527252082260, kFigureTol},
                {"innerBlock intercept-weight 13 (pass 2)", 2.24299566717, kFigureTol},
                {"innerBlock weight-weight 71", -14.3709359202, kOrderEightTol},
                {"innerBlock weight-weight 72", 14.488693205, kFigureTol},
                {"innerBlock weight-weight 74", -14.3709359202, kOrderEightTol},
                {"innerBlock weight-weight 75", 100.831890454, kOrderEightTol}},
               "[1][1]");
}

TEST(ComputeM0cases, WeightPiecesOfTheDiagonalAtQOneP2) {
  const CoreInput in = coreInput(kP2, 1);
  const auto got = runPiecesAlone(in, 1, {1.0, -0.5}, 0.0);
  // With intercept 0 the intercept pieces still reach [1][1] (adding 0).
  std::vector<PieceRun> weightTerms;
  for (const PieceRun &p : got[3])
    if (std::string(vestral::kM0Pieces[p.piece].label).find("weight-weight") != std::string::npos)
      weightTerms.push_back(p);
  expectPieces(weightTerms,
               {{"innerBlock weight-weight 71", -1.57005449031, kOrderEightTol},
                {"innerBlock weight-weight 72", 1.6431458806, kFigureTol},
                {"innerBlock weight-weight 74", -1.57005449031, kOrderEightTol},
                {"innerBlock weight-weight 75", 12.7276558995, kOrderEightTol}},
               "[1][1]");
}

// At q = 2, [1][2] receives exactly the weight-weight pieces 19, 20, 21, 24,
// 25, 26, 29, 30, 31, [2][1] their mirrors 50 ... 62.
TEST(ComputeM0cases, WeightPiecesReachingTheOffDiagonalAtQTwo) {
  const CoreInput in = coreInput(kP1, 2);
  const auto got = runPiecesAlone(in, 2, {1.0, -0.5, 0.25}, 0.0);
  const auto weightLabels = [&](int e) {
    std::vector<std::string> labels;
    for (const PieceRun &p : got[e]) {
      const std::string l = vestral::kM0Pieces[p.piece].label;
      if (l.rfind("innerBlock weight-weight", 0) == 0) labels.push_back(l.substr(25));
    }
    return labels;
  };
  EXPECT_EQ(weightLabels(1 * 3 + 2),
            (std::vector<std::string>{"19", "20", "21", "24", "25", "26", "29", "30", "31"}));
  EXPECT_EQ(weightLabels(2 * 3 + 1),
            (std::vector<std::string>{"50", "51", "52", "55", "56", "57", "60", "61", "62"}));
}

// An element's value is its pieces' sums added one by one, in piece order, to
// its initial zero: the whole run equals the fold of the single pieces, bit
// for bit, for every element.
TEST(ComputeM0cases, ElementIsTheFoldOfItsPieces) {
  for (int32_t q : {1, 3, 5}) {
    const CoreInput in = coreInput(kP2, q);
    const std::vector<double> w = seededWeights(q, 7u + q);
    const auto pieces = runPiecesAlone(in, q, w, 0.3);
    const Matrix whole = core(in, q, w, 0.3);
    for (std::size_t e = 0; e < whole.size(); ++e) {
      double acc = 0.0;
      for (const PieceRun &p : pieces[e]) acc = acc + p.value;
      EXPECT_TRUE(sameBits(acc, whole[e])) << "q = " << q << " element " << e;
    }
  }
}

// The entry point is the core on the 60 values of the table fill and the
// rows exp(psi_k*(g*delta)), bit for bit. Rows formed as exp(g*(psi_k*delta)),
// as the lag loop forms them, differ from those in the last bit in places, and
// the check sees that.
TEST(ComputeM0cases, EntryPointIsTheCoreOnItsOwnRows) {
  int otherRowsShow = 0;
  for (double delta : {1.0, 0.5, 0.37, 0.1}) {
    ModelPoint p = kP1;
    p.delta = delta;
    for (int32_t q : {0, 1, 4, 9}) {
      const std::vector<double> w = seededWeights(q, 300u + q);
      const CoreInput in = coreInput(p, q);
      const Matrix want = core(in, q, w, 0.3);
      const Matrix got = m0cases(p, q, w, 0.3);
      for (std::size_t e = 0; e < got.size(); ++e)
        EXPECT_TRUE(sameBits(got[e], want[e])) << "delta " << delta << " q " << q << " element " << e;
      CoreInput other = in;
      for (int32_t g = 0; g <= q; ++g)
        for (int k = 0; k < 3; ++k) other.rows[3 * g + k] = std::exp(g * (p.psi[k] * p.delta));
      const Matrix otherWant = core(other, q, w, 0.3);
      for (std::size_t e = 0; e < got.size(); ++e) otherRowsShow += !sameBits(got[e], otherWant[e]);
    }
  }
  EXPECT_GT(otherRowsShow, 0);
}

// --- whole matrices at the reference points --------------------------------

struct FigureCase {
  const ModelPoint *point;
  int32_t q;
  std::vector<double> weights;
  double intercept;
  Matrix expected;  // NaN: not given
  // Inner-block figures hold four-index moments unless the weights are all
  // zero, when they are intercept-intercept pieces of order four.
  double innerTol = kOrderEightTol;
};

void expectMatrixFigures(const Matrix &got, const FigureCase &c) {
  const int32_t dim = c.q + 1;
  for (int32_t r = 0; r < dim; ++r)
    for (int32_t col = 0; col < dim; ++col) {
      const double want = c.expected[r * dim + col];
      if (std::isnan(want)) continue;
      const double tol = (r > 0 && col > 0) ? c.innerTol : kFigureTol;
      EXPECT_NEAR(got[r * dim + col], want, tol * std::fabs(want))
          << c.point->name << " q = " << c.q << " mu = " << c.intercept << " [" << r << "][" << col << "]";
    }
}

TEST(ComputeM0cases, FiguresAtReferencePoints) {
  const double nan = NAN;
  const std::vector<double> w1 = {1.0, -0.5}, w2 = {1.0, -0.5, 0.25};
  const std::vector<double> w3 = {1.0, -0.5, 0.25, -0.125};
  const std::vector<FigureCase> cases = {
      {&kP1, 0, {1.0}, -0.2, {2.30828756911}},
      {&kP2, 0, {1.0}, -0.2, {0.685436025812}},
      {&kP1, 1, w1, -0.2, {2.47671080534, 5.96529776425, 5.96529776425, 90.1123590629}},
      {&kP2, 1, w1, -0.2, {0.791035303161, 1.22425939797, 1.22425939797, 11.9570774894}},
      {&kP1, 2, w2, -0.2,
       {2.69228297388, 5.69052920105, 3.85132754917, 5.69052920105, 84.8272633435, 7.02250907050,
        3.85132754917, 7.02250907050, 37.4816293741}},
      {&kP2, 2, w2, -0.2,
       {0.840095117830, 1.16383563209, 0.703580594476, 1.16383563209, 11.3018175786,
        0.836167617317, 0.703580594476, 0.836167617317, 4.65942519797}},
      // All weights zero: only the intercept-intercept pieces.
      {&kP1, 2, {0.0, 0.0, 0.0}, -0.2,
       {0.04, 0.0285714285714, 0.0285714285714, 0.0285714285714, 0.102160074193, 0.0245173748134,
        0.0285714285714, 0.0245173748134, 0.102160074193},
       5e-12},
      // Intercept 0: only the weight-weight pieces.
      {&kP1, 1, w1, 0.0, {nan, nan, nan, 86.5787118189}},
      {&kP2, 1, w1, 0.0, {nan, nan, nan, 11.2306927994}},
      {&kP1, 2, w2, 0.0,
       {2.86656868817, 5.45762458668, 4.18005680532, nan, 81.5636031951, 6.95902461532, nan,
        6.95902461532, 39.986213318}},
      {&kP2, 2, w2, 0.0,
       {nan, nan, nan, nan, 10.6224894971, 0.816510328505, nan, 0.816510328505, 5.13353479427}},
      {&kP1, 3, w3, 0.0,
       {nan, nan, nan, nan, nan, 83.7133152458, 7.02237554339, 6.18570921374, nan,
        7.02237554339, 38.0865539519, 4.03480089343, nan, 6.18570921374, 4.03480089343,
        12.4156836566}},
      {&kP2, 3, w3, 0.0,
       {nan, nan, nan, nan, nan, 10.9096474281, 0.82652412752, 0.808898138256, nan,
        0.82652412752, 4.90948548497, 0.485896301254, nan, 0.808898138256, 0.485896301254,
        1.65470932858}},
  };
  for (const FigureCase &c : cases) expectMatrixFigures(m0cases(*c.point, c.q, c.weights, c.intercept), c);
}

// --- against the lag loop -----------------------------------------------------

// computeMi at lag 0 with rows exp(g*(psi_k*delta)), as the lag-loop entry
// points build them; computeM0cases builds exp(psi_k*(g*delta)) and sums the
// same moments in another order, so they agree to rounding.
TEST(ComputeM0cases, AgreesWithTheLagLoop) {
  double worst = 0.0;
  for (double delta : {1.0, 0.5, 0.37}) {
    ModelPoint p = kP1;
    p.delta = delta;
    for (int32_t q = 0; q <= 7; ++q) {
      for (unsigned seed : {1u, 2u}) {
        const std::vector<double> w = seededWeights(q, 100u * seed + q);
        vestral_test::Tables t(p, q + 1);
        Matrix loop(static_cast<std::size_t>(q + 1) * (q + 1));
        computeMi(0, q, q + 1, w.data(), 0.3, t.psiExp.data(), t.moments.data(), loop.data());
        const Matrix got = m0cases(p, q, w, 0.3);
        for (std::size_t e = 0; e < got.size(); ++e) {
          const double err = relativeError(got[e], loop[e]);
          worst = std::max(worst, err);
          EXPECT_LE(err, 2e-15) << "delta " << delta << " q " << q << " seed " << seed << " element " << e
                                << ": " << got[e] << " vs " << loop[e];
        }
      }
    }
  }
  RecordProperty("worst_relative_error", figure(worst));
}

// Arbitrary values in all 60 slots and moderate rates: several real slots are
// equal (products of the same factors), which could hide a piece that reads
// the wrong slot, gap or range; arbitrary values cannot.
TEST(ComputeM0cases, CoreAgreesWithTheLagLoopOnSyntheticValues) {
  std::mt19937_64 gen(20270101u);
  std::uniform_real_distribution<double> slotValue(0.2, 2.0);
  std::uniform_real_distribution<double> rate(-1.2, -0.15);
  double worst = 0.0;
  for (int32_t q = 0; q <= 8; ++q) {
    for (int trial = 0; trial < 3; ++trial) {
      CoreInput in{std::vector<double>(vestral::kMomentTableSize), std::vector<double>(3 * (q + 1))};
      for (double &v : in.values) v = slotValue(gen);
      const double rates[3] = {rate(gen), rate(gen), rate(gen)};
      vestral::fillPsiExpRows(q + 1, rates, in.rows.data());
      const std::vector<double> w = seededWeights(q, 31u * q + trial);
      const double mu = 0.3 - 0.4 * trial;
      const Matrix want = lagLoop(in, q, w, mu);
      const Matrix got = core(in, q, w, mu);
      // Mixed-sign weights cancel in places; the error is measured against
      // the sum of the magnitudes of the terms, the same matrix with |w| and
      // |mu| (slots and rows are positive).
      std::vector<double> wAbs(w);
      for (double &x : wAbs) x = std::fabs(x);
      const Matrix scale = lagLoop(in, q, wAbs, std::fabs(mu));
      for (std::size_t e = 0; e < got.size(); ++e) {
        const double err = std::fabs(got[e] - want[e]) / scale[e];
        worst = std::max(worst, err);
        EXPECT_LE(err, 1e-14) << "q " << q << " trial " << trial << " element " << e << ": "
                              << got[e] << " vs " << want[e];
      }
    }
  }
  RecordProperty("worst_relative_error", figure(worst));
}

// --- symmetry -----------------------------------------------------------------

// The first row and the first column run the same pieces on the same values:
// equal bit for bit. The inner block's upper and lower parts have pieces of
// their own and agree to a few units in the last place.
TEST(ComputeM0cases, SymmetryOfTheResult) {
  int worstUlps = 0;
  for (const ModelPoint *p : {&kP1, &kP2}) {
    for (int32_t q = 1; q <= 9; ++q) {
      const std::vector<double> w = seededWeights(q, 55u + q);
      const Matrix m = m0cases(*p, q, w, 0.3);
      const int32_t dim = q + 1;
      for (int32_t x = 1; x <= q; ++x)
        EXPECT_TRUE(sameBits(m[x], m[x * dim])) << p->name << " q " << q << " x " << x;
      for (int32_t r = 1; r <= q; ++r)
        for (int32_t c = r + 1; c <= q; ++c) {
          const double a = m[r * dim + c], b = m[c * dim + r];
          const double ulp = std::nextafter(std::max(std::fabs(a), std::fabs(b)), INFINITY) -
                             std::max(std::fabs(a), std::fabs(b));
          const int ulps = static_cast<int>(std::lround(std::fabs(a - b) / ulp));
          worstUlps = std::max(worstUlps, ulps);
          EXPECT_LE(ulps, 4) << p->name << " q " << q << " [" << r << "][" << c << "]";
        }
    }
  }
  RecordProperty("worst_inner_asymmetry_ulps", worstUlps);
}

// --- bad input ----------------------------------------------------------------

TEST(ComputeM0cases, RefusesNegativeQ) {
  const double mu = 0.3;
  const double w[1] = {1.0};
  for (int32_t q : {-1, -2, INT32_MIN}) {
    std::vector<double> out = vestral_test::sentinelBuffer(4);
    const std::string text = vestral_test::captureStdout(
        [&] { computeM0cases(&q, &kP1.delta, kP1.params, kP1.psi, w, &mu, out.data()); });
    EXPECT_EQ(text, "computeM0cases: parameter q = " + std::to_string(q) + " is smaller than 0\n");
    EXPECT_TRUE(vestral_test::allSentinel(out)) << "q = " << q;
  }
}

// q = INT32_MAX asks for (2^31)^2 doubles, more than a size_t counts in bytes:
// refused as out of memory before anything is read or written.
TEST(ComputeM0cases, ReportsAnImpossibleAllocation) {
  const int32_t q = INT32_MAX;
  const double mu = 0.3;
  const double w[1] = {1.0};
  std::vector<double> out = vestral_test::sentinelBuffer(4);
  const std::string text = vestral_test::captureStdout(
      [&] { computeM0cases(&q, &kP1.delta, kP1.params, kP1.psi, w, &mu, out.data()); });
  EXPECT_EQ(text, "computeM0cases: out of memory\n");
  EXPECT_TRUE(vestral_test::allSentinel(out));
}

// The function prints nothing on success and leaves its inputs as they were.
TEST(ComputeM0cases, SilentAndReadOnly) {
  const int32_t q = 3;
  const std::vector<double> w = seededWeights(q, 9u);
  std::vector<double> wCopy = w;
  const double mu = -0.2;
  ModelPoint p = kP2;
  Matrix out(16);
  const std::string text = vestral_test::captureStdout(
      [&] { computeM0cases(&q, &p.delta, p.params, p.psi, w.data(), &mu, out.data()); });
  EXPECT_EQ(text, "");
  EXPECT_EQ(w, wCopy);
  EXPECT_EQ(p.delta, kP2.delta);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p.psi[k], kP2.psi[k]);
  for (double v : out) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
