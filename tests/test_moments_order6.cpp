// Moments of order six: E[G^2 G^2 G^2], E[G^4 G^2], E[G^2 G^4], E[G^6].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "moment_test_util.h"

namespace {

using moment_test::AtDelta;
using moment_test::Call;
using moment_test::Evaluate;
using moment_test::EvaluatorFigure;
using moment_test::ExpectEvaluatorFigures;
using moment_test::ExpectFigures;
using moment_test::ExpectNonFinite;
using moment_test::kPrintedTol;
using moment_test::Model;
using moment_test::NearRel;
using moment_test::P1;
using moment_test::P2;
using moment_test::WithPhi;
using moment_test::WithPsi;

const std::vector<std::string> kFull = {"ComputeEG2G2G2cAWAD", "ComputeEG2G2G2cAWBD", "ComputeEG4G2cAD",
                                        "ComputeEG4G2cBD",     "ComputeEG2G4cAW",     "ComputeEG6c"};
const std::vector<std::string> kProducts = {"ComputeEG2G2G2cAW", "ComputeEG2G2G2cAD", "ComputeEG2G2G2c",
                                            "ComputeEG4G2c", "ComputeEG2G4c"};

std::vector<std::string> All() {
  std::vector<std::string> all = kFull;
  all.insert(all.end(), kProducts.begin(), kProducts.end());
  return all;
}

TEST(OrderSix, CoefficientFigures) {
  ExpectFigures({
      {"ComputeEG2G2G2cAWAD", 0.293111019187, 0.0355393293026},
      {"ComputeEG2G2G2cAWBD", 0.0745088702571, 0.00860172110158},
      {"ComputeEG2G2G2cAW", 0.147766712152, 0.0179165213840},
      {"ComputeEG2G2G2cAD", 0.147766712152, 0.0179165213840},
      {"ComputeEG2G2G2c", 0.364431486880, 0.0455539358601},
      {"ComputeEG4G2cAD", 1.61131005727, 0.239529609135},
      {"ComputeEG4G2cBD", 0.279560473638, 0.0389632435973},
      {"ComputeEG4G2c", 1.82428703916, 0.281533274525},
      {"ComputeEG2G4c", 1.82428703916, 0.281533274525},
      {"ComputeEG2G4cAW", 1.63511357654, 0.229575519480},
      // At P2 the exact value; the library's printed figure 4.36088963363 is 3e-12 off it.
      {"ComputeEG6c", 22.4299566717, 4.36088963364},
  });
}

TEST(OrderSix, EvaluatorFigures) {
  ExpectEvaluatorFigures({
      {"EG2G2G2", P1(), {1, 2}, 0.512836122255},
      {"EG2G2G2", P1(), {1, 1}, 0.593452674375},
      {"EG4G2", P1(), {1}, 2.69987095621},
      {"EG2G4", P1(), {1}, 2.63626041130},
      {"EG6", P1(), {}, 22.4299566717},
      {"EG2G2G2", P2(), {0.5, 1}, 0.0811486516813},
      {"EG2G2G2", P2(), {2.5, 4}, 0.0501403391630},
      {"EG4G2", P2(), {0.5}, 0.470566084836},
      {"EG4G2", P2(), {3}, 0.311630596119},
      {"EG2G4", P2(), {0.5}, 0.443312408794},  // exact; printed ...793
      {"EG2G4", P2(), {3}, 0.309646272655},
      {"EG6", P2(), {}, 4.36088963364},  // exact; printed ...363
      // One large gap splits the moment.
      {"EG2G2G2", P1(), {1, 80}, 0.437810264525},
      {"EG2G2G2", P1(), {80, 2}, 0.400870309469},
  });
}

// With one gap large the blocks on either side become independent.
TEST(OrderSix, LargeGapSplitsTheMoment) {
  for (const Model &m : {P1(), P2()}) {
    const double e = Call("ComputeEG2c", m);
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2", {1, 80}, m), Evaluate("EG2G2", {1}, m) * e, 1e-14));
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2", {80, 2}, m), e * Evaluate("EG2G2", {2}, m), 1e-14));
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2", {80, 80}, m), Call("ComputeEG2G2G2c", m), 1e-15));
    EXPECT_TRUE(NearRel(Evaluate("EG4G2", {80}, m), Call("ComputeEG4G2c", m), 1e-15));
    EXPECT_TRUE(NearRel(Evaluate("EG2G4", {80}, m), Call("ComputeEG2G4c", m), 1e-15));
  }
}

// The large-gap limits against the joint moment computed directly at 40
// digits (the variance polynomial propagated over the free time between the
// increments, no term splitting; tools/reference/vestral_reference.py at P1's
// doubles). The surviving terms carry coefficients within about 2e-15 of
// their exact values.
TEST(OrderSix, LargeGapsAgainstTheDirectMoment) {
  ExpectEvaluatorFigures({{"EG2G2G2", P1(), {1, 80}, 0.4378102645247899355},
                          {"EG2G2G2", P1(), {80, 2}, 0.40087030946881516484},
                          {"EG4G2", P1(), {80}, 1.8242870391617721778},
                          {"EG2G4", P1(), {80}, 1.8242870391617721778}},
                         3e-15);
}

// E[G^4 G^2] and E[G^2 G^4] are different moments with the same constant term.
TEST(OrderSix, FourthPowerOnEitherIncrement) {
  const Model m = P1();
  EXPECT_FALSE(NearRel(Evaluate("EG4G2", {1}, m), Evaluate("EG2G4", {1}, m), 1e-3));
  EXPECT_EQ(Call("ComputeEG4G2c", m), Call("ComputeEG2G4c", m));
}

// The small-delta figures of the largest forms; the direct evaluation loses
// 8e-9 (E[G^6]) and 5e-10 (AW of E[G^2 G^4]) here. 40-digit evaluations of
// the defining construction at the doubles of P1.
TEST(OrderSix, SmallDelta) {
  EXPECT_TRUE(NearRel(Call("ComputeEG6c", AtDelta(0.001)), 4.6381056505049042e-4, 1e-13));
  EXPECT_TRUE(NearRel(Call("ComputeEG2G4cAW", AtDelta(0.001)), 2.0171347989163685e-7, 1e-13));
}

TEST(OrderSix, DegeneratePoints) {
  ExpectNonFinite("psi2 = psi1", WithPsi(P1(), 1, -0.7), All(), kFull);
  std::vector<std::string> phi0 = All();
  phi0.erase(std::find(phi0.begin(), phi0.end(), "ComputeEG2G2G2c"));
  ExpectNonFinite("phi = 0", WithPhi(P1(), 0.0), All(), phi0);
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2G2c", WithPhi(P1(), 0.0)), 0.364431486880, kPrintedTol));
  ExpectNonFinite("psi1 = 0", WithPsi(P1(), 0, 0.0), All(), All());
  // psi3 divides only the forms that read it.
  ExpectNonFinite("psi3 = 0", WithPsi(P1(), 2, 0.0), All(),
                  {"ComputeEG2G2G2cAWBD", "ComputeEG4G2cBD", "ComputeEG2G4cAW", "ComputeEG6c"});
  // No psi3 difference is a divisor of order six.
  ExpectNonFinite("psi3 = psi2", WithPsi(P1(), 2, -1.31), All(), {});
  ExpectNonFinite("psi3 = psi1", WithPsi(P1(), 2, -0.7), All(), {});
  // E[G^6] has no growing exponential: it grows like delta^3 only.
  EXPECT_TRUE(std::isfinite(Call("ComputeEG6c", AtDelta(2000))));
}

}  // namespace
