// Moments of order two and four: E[G^2], E[G^2 G^2], E[G^4]. ComputeEG2c and
// ComputeEG2G2c keep their short grouping, so their non-finite results are
// fixed; the generated ComputeEG2G2cAW and ComputeEG4c are held to their exact
// values down to delta 1e-6.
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
      // Small delta: the closed forms cancel to leading order, which the
      // generated forms do exactly. At delta 1e-4 the library's figure for
      // ComputeEG4c (5.45468918998e-5) is 8e-12 off the exact value, which is
      // tested instead. Exact values: 50-digit evaluation of the defining
      // construction at P1's doubles (tools/reference/vestral_reference.py).
      {"delta 0.01", AtDelta(0.01), "ComputeEG2G2cAW", 1.98629881019e-5, kPrintedTol},
      {"delta 0.01", AtDelta(0.01), "ComputeEG4c", 0.00566507385258, kPrintedTol},
      {"delta 1e-4", AtDelta(1e-4), "ComputeEG2G2cAW", 1.98629070030e-9, kPrintedTol},
      {"delta 0.01 exact", AtDelta(0.01), "ComputeEG2G2cAW", 1.9862988101861686729e-5, 1e-14},
      {"delta 0.01 exact", AtDelta(0.01), "ComputeEG4c", 0.0056650738525768611884, 1e-14},
      {"delta 0.001 exact", AtDelta(0.001), "ComputeEG2G2cAW", 1.9862907805927698588e-7, 1e-14},
      {"delta 0.001 exact", AtDelta(0.001), "ComputeEG4c", 0.00054738263088583276483, 1e-14},
      {"delta 1e-4 exact", AtDelta(1e-4), "ComputeEG2G2cAW", 1.9862907002969671152e-9, 1e-14},
      {"delta 1e-4 exact", AtDelta(1e-4), "ComputeEG4c", 5.454689190022045747e-5, 1e-14},
      {"delta 1e-6 exact", AtDelta(1e-6), "ComputeEG2G2cAW", 1.9862906994859791495e-13, 1e-14},
      {"delta 1e-6 exact", AtDelta(1e-6), "ComputeEG4c", 5.4525839694642501231e-7, 1e-14},
      // Large delta.
      {"delta 100", AtDelta(100), "ComputeEG2G2cAW", 1.01967192595e30, kPrintedTol},
      {"delta 100", AtDelta(100), "ComputeEG4c", 15528.4693719, kPrintedTol},
      {"delta 1014", AtDelta(1014), "ComputeEG2c", 724.285714286, kPrintedTol},
      {"delta 1014", AtDelta(1014), "ComputeEG4c", 1576046.21579, kPrintedTol},
  };
  for (const ValueCase &c : cases)
    EXPECT_TRUE(NearRel(Call(c.function, c.model), c.expected, c.tol)) << c.what << ": " << c.function;
}

// At P1 and P2 the two cancelling full coefficients are within two units in
// the last place of their exact values (the printed grouping of ComputeEG4c
// gives 0.7882931686695919 at P2, six units off).
TEST(OrderTwoFour, CancellingCoefficientsWithinTwoUlpAtP1AndP2) {
  struct UlpCase {
    const char *what;
    Model model;
    const char *function;
    double exact;  // 20 digits of the 50-digit reference at the doubles
  };
  const std::vector<UlpCase> cases = {
      {"P1", P1(), "ComputeEG2G2cAW", 0.20687339701298241111},
      {"P1", P1(), "ComputeEG4c", 2.5540018548264808869},
      {"P2", P2(), "ComputeEG2G2cAW", 0.050166259875103688083},
      {"P2", P2(), "ComputeEG4c", 0.78829316866959251197},
  };
  for (const UlpCase &c : cases) {
    const double v = Call(c.function, c.model);
    const double ulp = std::nextafter(v, kInf) - v;
    EXPECT_LE(std::fabs(v - c.exact), 2.0 * ulp) << c.what << ": " << c.function << " = " << v;
  }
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
};

// ComputeEG2c and ComputeEG2G2c keep their grouping, which fixes their
// infinities; which non-finite value the generated forms give depends on
// their arrangement, so only "not finite" is asserted for them.
TEST(OrderTwoFour, ZeroDivisorsAndOverflow) {
  EXPECT_EQ(Call("ComputeEG2c", WithPsi(P1(), 0, 0.0)), -kInf);
  EXPECT_EQ(Call("ComputeEG2G2c", WithPsi(P1(), 0, 0.0)), kInf);
  const std::vector<NonFiniteCase> cases = {
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG2G2cAW"},
      {"psi1 = 0", WithPsi(P1(), 0, 0.0), "ComputeEG4c"},
      {"psi2 = 0", WithPsi(P1(), 1, 0.0), "ComputeEG2G2cAW"},
      {"psi2 = 0", WithPsi(P1(), 1, 0.0), "ComputeEG4c"},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG2G2cAW"},
      {"phi = 0", WithPhi(P1(), 0.0), "ComputeEG4c"},
      // exp(-psi1 delta) overflows, although E[G^2 G^2] is finite.
      {"delta 1014", AtDelta(1014), "ComputeEG2G2cAW"},
  };
  for (const NonFiniteCase &c : cases) {
    const double v = Call(c.function, c.model);
    EXPECT_FALSE(std::isfinite(v)) << c.what << ": " << c.function << " = " << v;
  }
  // The threshold is exp's, 709.78 / 0.7 = 1013.97: one step below, the
  // coefficient is still finite.
  EXPECT_TRUE(std::isfinite(Call("ComputeEG2G2cAW", AtDelta(1013))));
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
  // exp(-psi1 delta) overflows inside the AW coefficient: the sum is not finite.
  const Model big = AtDelta(1100);
  EXPECT_FALSE(std::isfinite(Evaluate("EG2G2", {1100.0}, big)));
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
  // The next term is psi1^4 delta^4 / 360 of the first: 7e-16 here.
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2cAW", AtDelta(d)), series, 1e-14));
  // E[G^4] starts as delta J2 E V^2 / phi^2, then
  // 6 beta^2 (psi2 - 2 psi1 + phi) delta^2 / (phi psi1 psi2); at delta 1e-7 the
  // two terms are within 3e-15 of the value (the printed grouping misses them
  // by 1.2e-8).
  const double ev2 = 2 * b * b / (p1 * p2);
  const double e = 1e-7;
  const double lead = e * (p2 - 2 * p1) / (phi * phi) * ev2;
  EXPECT_TRUE(NearRel(Call("ComputeEG4c", AtDelta(e)), lead, 1e-5));
  const double second = 6 * b * b * (p2 - 2 * p1 + phi) * e * e / (phi * p1 * p2);
  EXPECT_TRUE(NearRel(Call("ComputeEG4c", AtDelta(e)), lead + second, 2e-14));
}

}  // namespace
