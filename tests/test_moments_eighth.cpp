// The eighth moment of one increment, E[G^8].
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "moment_test_util.h"

namespace {

using moment_test::AtDelta;
using moment_test::Call;
using moment_test::Evaluate;
using moment_test::kPrintedTol;
using moment_test::Model;
using moment_test::NearRel;
using moment_test::P1;
using moment_test::SameBits;
using moment_test::WithPhi;
using moment_test::WithPsi;

double EG8c(const Model &m) { return Call("ComputeEG8c", m); }

struct Case {
  const char *what;
  Model model;
  double exact;
  double tol;
};

// Exact values at P1's doubles (40-digit evaluations of the defining
// construction). The direct evaluation of the collected closed form is 1e-9
// off at delta 1, 2.4e-4 at 0.001 and 71 % at 1e-6.
TEST(EighthMoment, ExactValues) {
  Model scaled{0.5, {0.5, 0, 0, 0.6}, {-1.4, -2.62, -3.606, -4.2878}};
  const std::vector<Case> cases = {
      {"delta 1", P1(), 403.32756222272748, 1e-13},
      {"delta 0.5", AtDelta(0.5), 50.910624084823618, 1e-13},
      {"delta 0.1", AtDelta(0.1), 0.76646275734429427, 1e-13},
      {"delta 0.01", AtDelta(0.01), 0.0090605416206507080, 1e-13},
      {"delta 0.001", AtDelta(0.001), 4.6917797866562992e-4, 1e-13},
      {"delta 10", AtDelta(10), 588812.77456206932, 1e-13},
      {"delta 5000", AtDelta(5000), 1.7112850460742059e16, 1e-13},
      {"delta 1e-5", AtDelta(1e-5), 4.2363413979850266e-6, 1e-12},
      {"delta 1e-6", AtDelta(1e-6), 4.2322237579933822e-7, 1e-12},
      // phi and the rates doubled at half the step: 1/256 of the value at P1.
      {"scaled", scaled, 1.5754982899325292, 1e-13},
      // psi4 = psi3 is no singularity.
      {"psi4 = psi3", WithPsi(P1(), 3, -1.803), 832.71181404127940, 1e-13},
  };
  for (const Case &c : cases) EXPECT_TRUE(NearRel(EG8c(c.model), c.exact, c.tol)) << c.what;
  // The doubled inputs are exact, so only the rounding of the prefactor parts them.
  EXPECT_TRUE(NearRel(EG8c(scaled), EG8c(P1()) / 256, 1e-14));
}

// The printed 12-digit exact figures.
TEST(EighthMoment, PrintedExactFigures) {
  const std::vector<Case> cases = {
      {"delta 1", P1(), 403.327562223, kPrintedTol},
      {"delta 0.5", AtDelta(0.5), 50.9106240848, kPrintedTol},
      {"delta 0.001", AtDelta(0.001), 0.000469177978666, kPrintedTol},
      {"delta 0.01", AtDelta(0.01), 0.00906054162065, kPrintedTol},
      {"delta 0.1", AtDelta(0.1), 0.766462757344, kPrintedTol},
      {"delta 10", AtDelta(10), 588812.774562, kPrintedTol},
      {"delta 5000", AtDelta(5000), 1.71128504607e16, kPrintedTol},
      {"delta 1e-5", AtDelta(1e-5), 4.23634139799e-6, kPrintedTol},
      {"delta 1e-6", AtDelta(1e-6), 4.23222375799e-7, kPrintedTol},
      {"psi4 = psi3", WithPsi(P1(), 3, -1.803), 832.711814041, kPrintedTol},
  };
  for (const Case &c : cases) EXPECT_TRUE(NearRel(EG8c(c.model), c.exact, c.tol)) << c.what;
}

TEST(EighthMoment, EvaluatorWritesTheCoefficient) {
  for (double d : {0.001, 0.5, 1.0, 10.0}) {
    const Model m = AtDelta(d);
    EXPECT_TRUE(SameBits(Evaluate("EG8", {}, m), EG8c(m)));
  }
}

// beta enters as beta^4 only.
TEST(EighthMoment, EvenInBeta) {
  Model neg = P1(), zero = P1();
  neg.params[0] = -0.5;
  zero.params[0] = 0.0;
  EXPECT_TRUE(SameBits(EG8c(neg), EG8c(P1())));
  EXPECT_EQ(EG8c(zero), 0.0);
}

// Its expansion begins delta 24 beta^4 J4 / (phi^4 psi1 psi2 psi3 psi4), the
// stationary E V^4 times J4/phi^4, then 45.7487787667 delta^2 at P1.
TEST(EighthMoment, SmallDeltaExpansion) {
  const double c1 = 0.423176626768, c2 = 45.7487787667;
  const double d = 1e-7;
  EXPECT_TRUE(NearRel(EG8c(AtDelta(d)) / d, c1 + c2 * d, 1e-10));
  const Model m = P1();
  const double j4 = m.psi[3] - 4 * m.psi[2] + 6 * m.psi[1] - 4 * m.psi[0];
  const double b = m.beta(), phi = m.phi();
  const double ev4 = 24 * b * b * b * b / (m.psi[0] * m.psi[1] * m.psi[2] * m.psi[3]);
  EXPECT_TRUE(NearRel(ev4 * j4 / (phi * phi * phi * phi), c1, 5e-12));
  // The two-term expansion at 0.001 is 0.000468925405535 against the exact
  // 0.000469177978666: the third order is still 5e-4 of the value there.
  const double twoTerm = c1 * 1e-3 + c2 * 1e-6;
  EXPECT_TRUE(NearRel(twoTerm, 0.000468925405535, kPrintedTol));
  EXPECT_FALSE(NearRel(EG8c(AtDelta(1e-3)), twoTerm, 1e-4));
}

// The collected form at P1's parameters: polynomial part of degree 4, x1 times
// degree 2, x2 times degree 1, x3 times a constant.
TEST(EighthMoment, ReferenceFormAtP1) {
  const double poly[5] = {-9022.99572100, 285.402241941, 806.638666218, 240.834766684, 9375.0 / 343.0};
  const double px1[3] = {9316.81692558, 6307.12108478, 1025.35032504};
  const double px2[2] = {-309.299891006, -447.603087780};
  const double px3 = 15.4786864264;
  // The constant coefficients cancel exactly; the delta^4 one is 105 beta^4 / psi1^4.
  EXPECT_NEAR(poly[0] + px1[0] + px2[0] + px3, 0.0, 1e-8);
  EXPECT_TRUE(NearRel(105 * std::pow(0.5 / 0.7, 4), poly[4], 1e-15));
  for (double d : {0.5, 1.0, 2.0, 5.0, 20.0}) {
    const double x1 = std::exp(-0.7 * d), x2 = std::exp(-1.31 * d), x3 = std::exp(-1.803 * d);
    double sum = 0, size = 0, p = 1;
    for (int k = 0; k < 5; ++k, p *= d) {
      sum += poly[k] * p;
      size += std::fabs(poly[k]) * p;
      if (k < 3) sum += px1[k] * p * x1, size += std::fabs(px1[k]) * p * x1;
      if (k < 2) sum += px2[k] * p * x2, size += std::fabs(px2[k]) * p * x2;
    }
    sum += px3 * x3;
    size += px3 * x3;
    EXPECT_NEAR(EG8c(AtDelta(d)), sum, 5e-12 * size + 1e-12 * std::fabs(sum)) << "delta " << d;
  }
}

// The exact value at delta = 0 is 0; the direct evaluation leaves 5.9e-9.
TEST(EighthMoment, ZeroDeltaGivesZero) { EXPECT_EQ(EG8c(AtDelta(0.0)), 0.0); }

// Equal rates, a zero rate and phi = 0 divide by zero; the moment's finite
// limit at equal rates is not formed.
TEST(EighthMoment, DegeneratePointsAreNotFinite) {
  const std::vector<std::pair<const char *, Model>> points = {
      {"psi3 = psi2", WithPsi(P1(), 2, -1.31)}, {"psi2 = psi1", WithPsi(P1(), 1, -0.7)},
      {"psi3 = psi1", WithPsi(P1(), 2, -0.7)},  {"phi = 0", WithPhi(P1(), 0.0)},
      {"psi4 = 0", WithPsi(P1(), 3, 0.0)},      {"psi1 = 0", WithPsi(P1(), 0, 0.0)},
      {"psi2 = 0", WithPsi(P1(), 1, 0.0)},      {"psi3 = 0", WithPsi(P1(), 2, 0.0)},
  };
  for (const auto &p : points) EXPECT_FALSE(std::isfinite(EG8c(p.second))) << p.first;
}

}  // namespace
