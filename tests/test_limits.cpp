// What the library gives outside the inputs where its figures are moments,
// and how far it keeps its digits where two rates nearly meet. These are
// the limits the README states; a change that moves one fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "matrix_test_support.h"
#include "stdout_capture.h"
#include "vestral.h"

namespace {

using vestral_test::captureStdout;

constexpr int32_t kQ = 2, kN = 6, kSize = 3;
const double kWeights[kSize] = {1.0, -0.6, -0.2};
constexpr double kIntercept = -0.1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Model {
  double delta;
  double params[4];
  double psi[4];
  const double *weights = kWeights;
  double intercept = kIntercept;
};

Model p1() { return {1.0, {0.5, 0.0, 0.0, 0.3}, {-0.7, -1.31, -1.803, -2.1439}}; }

using Matrix = std::vector<double>;

Matrix m0Closed(const Model &m) {
  Matrix out(kSize * kSize, 7.0);
  computeM0cases(&kQ, &m.delta, m.params, m.psi, m.weights, &m.intercept, out.data());
  return out;
}

Matrix m0Loop(const Model &m) {
  Matrix out(kSize * kSize, 7.0);
  const int32_t lag = 0;
  computeMi_R(&lag, &kQ, &kN, &m.delta, m.params, m.psi, m.weights, &m.intercept, out.data());
  return out;
}

Matrix longRun(const Model &m) {
  Matrix out(kSize * kSize, 7.0);
  captureStdout([&] { computeMloop(&kQ, &kN, &m.delta, m.params, m.psi, m.weights, &m.intercept, out.data()); });
  return out;
}

// The smallest pivot of an LDL^T factorisation of the symmetric part: negative
// exactly when the matrix is not positive semi-definite (for these 3x3
// matrices, whose leading minors are not zero).
double smallestPivot(const Matrix &a) {
  double l[kSize][kSize] = {}, d[kSize] = {};
  double smallest = kInf;
  for (int j = 0; j < kSize; ++j) {
    double s = a[j * kSize + j];
    for (int k = 0; k < j; ++k) s -= l[j][k] * l[j][k] * d[k];
    d[j] = s;
    smallest = std::min(smallest, s);
    for (int i = j + 1; i < kSize; ++i) {
      double t = 0.5 * (a[i * kSize + j] + a[j * kSize + i]);
      for (int k = 0; k < j; ++k) t -= l[i][k] * l[j][k] * d[k];
      l[i][j] = t / s;
    }
  }
  return smallest;
}

// ---------------------------------------------------------------------------
// Rates that no jump measure gives are computed all the same, silently.

// psi = (-1, -3, -4, -5): psi2 - 2 psi1 = phi^2 int y^4 Pi(dy) would be -1.
// Every figure is finite and nothing is printed, but M_0 = E[f f^T] comes out
// indefinite, with a negative E[e^2] in its corner.
TEST(InadmissibleRates, ComputedSilentlyWithAnIndefiniteM0) {
  Model m = p1();
  const double psi[4] = {-1.0, -3.0, -4.0, -5.0};
  std::copy(psi, psi + 4, m.psi);
  EXPECT_LT(m.psi[1] - 2 * m.psi[0], 0.0);
  for (const auto &compute : {m0Closed, m0Loop}) {
    Matrix out;
    EXPECT_EQ(captureStdout([&] { out = compute(m); }), "");
    for (double x : out) EXPECT_TRUE(std::isfinite(x));
    EXPECT_LT(out[0], 0.0);
    EXPECT_LT(smallestPivot(out), 0.0);
  }
  // The same weights at P1 give a positive definite M_0.
  EXPECT_GT(smallestPivot(m0Closed(p1())), 0.0);
}

// Positive rates and a negative delta describe no stationary model: the
// figures are finite and silent, and some "second moments" come out negative.
TEST(InadmissibleRates, PositiveRatesOrNegativeDeltaGiveFiniteNonMoments) {
  Model positive = p1();
  for (double &p : positive.psi) p = -p;
  Model backwards = p1();
  backwards.delta = -1.0;
  for (const Model &m : {positive, backwards}) {
    double eg2 = kNaN;
    EG2(&m.delta, m.params, m.psi, &eg2);
    EXPECT_LT(eg2, 0.0);
    Matrix out;
    EXPECT_EQ(captureStdout([&] { out = m0Closed(m); }), "");
    for (double x : out) EXPECT_TRUE(std::isfinite(x));
    EXPECT_LT(*std::min_element(out.begin(), out.end()), 0.0);
    EXPECT_LT(smallestPivot(out), 0.0);
  }
}

// A NaN or an infinity in any input reaches every element that depends on it
// as NaN. The corner E[e^2] is of order four and reads neither psi3 nor psi4;
// psi4 enters only the order-eight moments of the inner block.
enum class Reaches { all, allButCorner, innerBlock };

struct Poison {
  const char *what;
  std::function<void(Model &)> apply;
  Reaches reaches;
};

bool reached(Reaches region, int i) {
  const int r = i / kSize, c = i % kSize;
  switch (region) {
    case Reaches::all: return true;
    case Reaches::allButCorner: return r > 0 || c > 0;
    default: return r > 0 && c > 0;
  }
}

TEST(NonFiniteInputs, ReachEveryElementThatDependsOnThem) {
  static const double nanWeights[kSize] = {1.0, -0.6, kNaN};
  const std::vector<Poison> cases = {
      {"delta NaN", [](Model &m) { m.delta = kNaN; }, Reaches::all},
      {"delta +inf", [](Model &m) { m.delta = kInf; }, Reaches::all},
      {"beta +inf", [](Model &m) { m.params[0] = kInf; }, Reaches::all},
      {"phi NaN", [](Model &m) { m.params[3] = kNaN; }, Reaches::all},
      {"psi1 NaN", [](Model &m) { m.psi[0] = kNaN; }, Reaches::all},
      {"psi1 -inf", [](Model &m) { m.psi[0] = -kInf; }, Reaches::all},
      {"psi2 NaN", [](Model &m) { m.psi[1] = kNaN; }, Reaches::all},
      {"psi3 NaN", [](Model &m) { m.psi[2] = kNaN; }, Reaches::allButCorner},
      {"psi4 NaN", [](Model &m) { m.psi[3] = kNaN; }, Reaches::innerBlock},
      {"intercept NaN", [](Model &m) { m.intercept = kNaN; }, Reaches::all},
      {"last weight NaN", [](Model &m) { m.weights = nanWeights; }, Reaches::all},
  };
  const Matrix clean[] = {m0Closed(p1()), m0Loop(p1()), longRun(p1())};
  for (const Poison &c : cases) {
    Model m = p1();
    c.apply(m);
    const Matrix got[] = {m0Closed(m), m0Loop(m), longRun(m)};
    for (int f = 0; f < 3; ++f)
      for (int i = 0; i < kSize * kSize; ++i) {
        if (!reached(c.reaches, i))
          EXPECT_TRUE(vestral_test::sameBits(got[f][i], clean[f][i])) << c.what << " function " << f << " [" << i << "]";
        else
          EXPECT_TRUE(std::isnan(got[f][i])) << c.what << " function " << f << " [" << i << "] = " << got[f][i];
      }
  }
}

// ---------------------------------------------------------------------------
// psi3 close to psi2: the exact values of tests/data/near_equal_rates.txt
// (tools/reference/limits.py --table, from the direct construction).

struct NearCase {
  double phi = 0.0, psi[4] = {};
  std::map<std::string, double> moments;
  Matrix m0, mloop;
};

std::map<double, NearCase> readNearCases() {
  std::ifstream in(std::string(VESTRAL_TEST_DATA_DIR) + "/near_equal_rates.txt");
  std::map<double, NearCase> cases;
  std::string line;
  auto number = [](const std::string &s) { return std::strtod(s.c_str(), nullptr); };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string kind, eps, word;
    s >> kind >> eps;
    NearCase &c = cases[number(eps)];
    if (kind == "point") {
      s >> word, c.phi = number(word);
      for (double &p : c.psi) s >> word, p = number(word);
    } else if (kind == "evaluator") {
      std::string name;
      s >> name >> word;
      c.moments[name] = number(word);
    } else {
      Matrix &m = kind == "m0" ? c.m0 : c.mloop;
      while (s >> word) m.push_back(number(word));
    }
  }
  return cases;
}

// The order-eight evaluators with factor gaps of 1, 2, 3 steps in argument
// order (delta 1), as the table has them.
const std::map<std::string, std::function<void(const Model &, double *)>> &orderEight() {
  static const double g1 = 1.0, g2 = 2.0, g3 = 3.0;
  static const std::map<std::string, std::function<void(const Model &, double *)>> calls = {
      {"EG2G2G2G2", [](const Model &x, double *o) { EG2G2G2G2(&g1, &g2, &g3, &x.delta, x.params, x.psi, o); }},
      {"EG4G2G2", [](const Model &x, double *o) { EG4G2G2(&g1, &g2, &x.delta, x.params, x.psi, o); }},
      {"EG2G4G2", [](const Model &x, double *o) { EG2G4G2(&g1, &g2, &x.delta, x.params, x.psi, o); }},
      {"EG6G2", [](const Model &x, double *o) { EG6G2(&g1, &x.delta, x.params, x.psi, o); }},
      {"EG2G2G4", [](const Model &x, double *o) { EG2G2G4(&g1, &g2, &x.delta, x.params, x.psi, o); }},
      {"EG4G4", [](const Model &x, double *o) { EG4G4(&g1, &x.delta, x.params, x.psi, o); }},
      {"EG2G6", [](const Model &x, double *o) { EG2G6(&g1, &x.delta, x.params, x.psi, o); }},
      {"EG8", [](const Model &x, double *o) { EG8(&x.delta, x.params, x.psi, o); }},
  };
  return calls;
}

double scaledError(const Matrix &got, const Matrix &want) {
  double scale = 0.0, err = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    scale = std::max(scale, std::fabs(want[i]));
    err = std::max(err, std::fabs(got[i] - want[i]));
  }
  return err / scale;
}

// Worst errors at jumps +-1 at rate 1, phi 0.5 (README: near-equal rates).
// The loss grows as 1/eps^2; `floor` is a tenth of the measured loss, so an
// arrangement that removes it fails here and the README changes with it.
struct NearBound {
  double eps, ceiling, floor;
};

TEST(NearEqualRates, OrderEightMomentsAndMatricesLoseDigitsAsMeasured) {
  const auto cases = readNearCases();
  const std::vector<NearBound> bounds = {
      {1e-1, 4e-15, 0.0}, {1e-2, 4e-12, 1e-13}, {1e-3, 4e-10, 1e-11}, {1e-4, 6e-8, 1e-9}};
  for (const NearBound &b : bounds) {
    ASSERT_EQ(cases.count(b.eps), 1u) << b.eps;
    const NearCase &c = cases.at(b.eps);
    Model m = {1.0, {0.5, 0.0, 0.0, c.phi}, {c.psi[0], c.psi[1], c.psi[2], c.psi[3]}};
    ASSERT_NEAR(c.psi[2] / c.psi[1] - 1, b.eps, 1e-6 * b.eps) << "table point";
    double worstMoment = 0.0;
    for (const auto &[name, call] : orderEight()) {
      ASSERT_EQ(c.moments.count(name), 1u) << name;
      const double exact = c.moments.at(name);
      double value = kNaN;
      call(m, &value);
      const double err = std::fabs(value - exact) / std::fabs(exact);
      EXPECT_LE(err, b.ceiling) << name << " at eps " << b.eps;
      worstMoment = std::max(worstMoment, err);
    }
    const double matrixErrors[] = {scaledError(m0Closed(m), c.m0), scaledError(m0Loop(m), c.m0),
                                   scaledError(longRun(m), c.mloop)};
    for (double err : matrixErrors) EXPECT_LE(err, b.ceiling) << "matrix at eps " << b.eps;
    EXPECT_GE(std::max(worstMoment, *std::max_element(matrixErrors, matrixErrors + 3)), b.floor)
        << "eps " << b.eps;
    std::printf("eps %-6g worst order-8 moment %.2e, M_0 closed %.2e, lag 0 %.2e, long-run %.2e\n", b.eps,
                worstMoment, matrixErrors[0], matrixErrors[1], matrixErrors[2]);
  }
}

// At eps = 1e-9 the exact M_0 is positive definite; the library's is not.
TEST(NearEqualRates, M0TurnsIndefiniteAtTheSmallestSeparation) {
  const auto cases = readNearCases();
  ASSERT_EQ(cases.count(1e-9), 1u);
  const NearCase &c = cases.at(1e-9);
  Model m = {1.0, {0.5, 0.0, 0.0, c.phi}, {c.psi[0], c.psi[1], c.psi[2], c.psi[3]}};
  EXPECT_GT(smallestPivot(c.m0), 0.0);
  EXPECT_LT(smallestPivot(m0Closed(m)), 0.0);
  EXPECT_LT(smallestPivot(m0Loop(m)), 0.0);
}

}  // namespace
