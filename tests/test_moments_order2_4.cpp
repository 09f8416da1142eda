// Moments of order two and four: E[G^2], E[G^2 G^2], E[G^4]. These closed
// forms are evaluated in one fixed grouping, so their non-finite results and
// some of their bits are fixed too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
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
using moment_test::P2;
using moment_test::WithPhi;
using moment_test::WithPsi;

const double kInf = std::numeric_limits<double>::infinity();

struct ValueCase {
  const char *what;
  Model model;
  const char *function;
  double expected;
  double tol;
};

TEST(OrderTwoFour, FiguresAndEdgeCases) {
  const std::vector<ValueCase> cases = {
      {"P1", P1(), "ComputeEG2c", 5.0 / 7.0, 1e-15},
      {"P1", P1(), "ComputeEG2G2cAW", 0.206873397013, kPrintedTol},
      {"P1", P1(), "ComputeEG2G2c", 0.510204081633, kPrintedTol},
      {"P1", P1(), "ComputeEG4c", 2.55400185483, kPrintedTol},
      {"P2", P2(), "ComputeEG2c", 0.357142857143, kPrintedTol},
      {"P2", P2(), "ComputeEG2G2cAW", 0.0501662598751, kPrintedTol},
      {"P2", P2(), "ComputeEG2G2c", 0.127551020408, kPrintedTol},
      // 40-digit evaluation of the defining construction at P2's doubles.
      {"P2 exact", P2(), "ComputeEG4c", 0.78829316866959251197, 2e-15},
      // Equal rates are harmless here: no divisor is a difference of rates.
      {"psi2 = psi1", WithPsi(P1(), 1, -0.7), "ComputeEG2G2cAW", 3.01115722319, kPrintedTol},
      {"psi2 = psi1", WithPsi(P1(), 1, -0.7), "ComputeEG4c", 16.4266165672, kPrintedTol},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG2c", 0.714285714286, kPrintedTol},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG2G2c", 0.510204081633, kPrintedTol},
      // Small delta: the closed forms cancel to leading order; the printed
      // grouping gives the library's figures, the exact values are met at 1e-10.
      {"delta 0.01", AtDelta(0.01), "ComputeEG2G2cAW", 1.98629881019e-5, kPrintedTol},
      {"delta 0.01", AtDelta(0.01), "ComputeEG4c", 0.00566507385258, kPrintedTol},
      {"delta 1e-4", AtDelta(1e-4), "ComputeEG2G2cAW", 1.98629070030e-9, kPrintedTol},
      {"delta 1e-4", AtDelta(1e-4), "ComputeEG4c", 5.45468918998e-5, kPrintedTol},
      {"delta 1e-4 exact", AtDelta(1e-4), "ComputeEG2G2cAW", 1.9862907002969671e-9, 1e-10},
      {"delta 1e-4 exact", AtDelta(1e-4), "ComputeEG4c", 5.454689190022046e-5, 1e-10},
      {"delta 1e-6 exact", AtDelta(1e-6), "ComputeEG2G2cAW", 1.9862906994859791e-13, 1e-9},
      {"delta 1e-6 exact", AtDelta(1e-6), "ComputeEG4c", 5.4525839694642501e-7, 1e-9},
      // Large delta.
      {"delta 100", AtDelta(100), "ComputeEG2G2cAW", 1.01967192595e30, kPrintedTol},
      {"delta 100", AtDelta(100), "ComputeEG4c", 15528.4693719, kPrintedTol},
      {"delta 1014", AtDelta(1014), "ComputeEG2c", 724.285714286, kPrintedTol},
      {"delta 1014", AtDelta(1014), "ComputeEG4c", 1576046.21579, kPrintedTol},
  };
  for (const ValueCase &c : cases)
    EXPECT_TRUE(NearRel(Call(c.function, c.model), c.expected, c.tol)) << c.what << ": " << c.function;
}

// The grouping fixes these bits; the moment table's association figures
// depend on them.
TEST(OrderTwoFour, EG4cAtP2HasTheBitsOfItsGrouping) {
  EXPECT_EQ(Call("ComputeEG4c", P2()), 0.7882931686695919);
}

TEST(OrderTwoFour, ZeroDeltaGivesZero) {
  const Model m = AtDelta(0.0);
  for (const char *f : {"ComputeEG2c", "ComputeEG2G2cAW", "ComputeEG2G2c", "ComputeEG4c"})
    EXPECT_EQ(Call(f, m), 0.0) << f;
  EXPECT_EQ(Evaluate("EG2G2", {1.0}, m), 0.0);
  EXPECT_EQ(Evaluate("EG2", {}, m), 0.0);
  EXPECT_EQ(Evaluate("EG4", {}, m), 0.0);
}

struct NonFiniteCase {
  const char *what;
  Model model;
  const char *function;
  double expected;  // an infinity, or NaN
};

// The printed grouping fixes which non-finite value comes out.
TEST(OrderTwoFour, ZeroDivisorsAndOverflow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<NonFiniteCase> cases = {
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG2c", -kInf},
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG2G2c", kInf},
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG2G2cAW", nan},
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG4c", nan},
      {"psi2 = 0", WithPsi(P1(), 1, 0.0), "ComputeEG2G2cAW", -kInf},
      {"psi2 = 0", WithPsi(P1(), 1, 0.0), "ComputeEG4c", -kInf},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG2G2cAW", kInf},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG4c", kInf},
      {"delta 1014", AtDelta(1014), "ComputeEG2G2cAW", kInf},
  };
  for (const NonFiniteCase &c : cases) {
    const double v = Call(c.function, c.model);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(v)) << c.what << ": " << c.function << " = " << v;
    else
      EXPECT_EQ(v, c.expected) << c.what << ": " << c.function;
  }
  // psi2 = 0 and phi = 0 leave E[G^2] and its square alone.
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2c", WithPsi(P1(), 1, 0.0)), 0.510204081633, kPrintedTol));
}

struct GapCase {
  Model model;
  double lagW;
  double expected;
};

TEST(OrderTwoFour, EG2G2AtGaps) {
  const std::vector<GapCase> cases = {
      {P1(), 1, 0.612934370335},   {P1(), 2, 0.561218433256},   {P1(), 3, 0.535537058931},
      {P2(), 0.5, 0.162902586248}, {P2(), 1, 0.152462847808},   {P2(), 1.5, 0.145106088470},
      {WithPsi(P1(), 1, -0.7), 1, 2.00550050607},
      // Gaps below delta are accepted; the sum is then not a moment.
      {P1(), 0, 0.717077478646},   {P1(), -1, 0.926795944971},
      // A large gap leaves the constant term.
      {P1(), 10000, 0.510204081633},
  };
  for (const GapCase &c : cases)
    EXPECT_TRUE(NearRel(Evaluate("EG2G2", {c.lagW}, c.model), c.expected, kPrintedTol)) << "lagW " << c.lagW;
}

TEST(OrderTwoFour, EvaluatorsWriteTheirTerms) {
  for (const Model &m : {P1(), P2(), AtDelta(0.01), AtDelta(7.5)}) {
    EXPECT_EQ(Evaluate("EG2", {}, m), Call("ComputeEG2c", m));
    EXPECT_EQ(Evaluate("EG4", {}, m), Call("ComputeEG4c", m));
    for (double w : {0.0, 1.0, 2.5, -1.0, 40.0}) {
      const double expected = Call("ComputeEG2G2cAW", m) * std::exp(w * m.psi[0]) + Call("ComputeEG2G2c", m);
      EXPECT_EQ(Evaluate("EG2G2", {w}, m), expected) << "lagW " << w;
    }
  }
  // The exponential underflows: exactly the constant term.
  EXPECT_EQ(Evaluate("EG2G2", {10000.0}, P1()), Call("ComputeEG2G2c", P1()));
  // exp(-psi1 delta) overflows inside the AW coefficient: the sum is NaN.
  const Model big = AtDelta(1100);
  EXPECT_TRUE(std::isnan(Evaluate("EG2G2", {1100.0}, big)));
}

// E[G^2 G^2]'s AW coefficient is 4 Q sinh^2(psi1 delta / 2): even in delta,
// starting as Q psi1^2 delta^2 (1 + psi1^2 delta^2 / 12).
TEST(OrderTwoFour, AWIsEvenInDeltaWithItsLeadingTerms) {
  for (double d : {0.3, 1.0, 2.5}) {
    EXPECT_TRUE(NearRel(Call("ComputeEG2G2cAW", AtDelta(-d)), Call("ComputeEG2G2cAW", AtDelta(d)), 1e-14))
        << d;
  }
  const Model m = P1();
  const double b = m.beta(), phi = m.phi(), p1 = m.psi[0], p2 = m.psi[1];
  const double q = -b * b * (2 * p1 - p2) * (2 * p1 - phi) / (p1 * p1 * p1 * p1 * p2 * phi);
  const double d = 1e-3;
  const double series = q * (p1 * p1 * d * d) * (1 + p1 * p1 * d * d / 12);
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2cAW", AtDelta(d)), series, 1e-11));
  // E[G^4] starts as delta J2 E V^2 / phi^2.
  const double ev2 = 2 * b * b / (p1 * p2);
  const double lead = 1e-7 * (p2 - 2 * p1) / (phi * phi) * ev2;
  EXPECT_TRUE(NearRel(Call("ComputeEG4c", AtDelta(1e-7)), lead, 1e-5));
}

}  // namespace
