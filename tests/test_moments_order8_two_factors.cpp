// Two-factor moments of order eight: E[G^6 G^2], E[G^4 G^4], E[G^2 G^6].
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
using moment_test::ExpectEvaluatorFigures;
using moment_test::ExpectFigures;
using moment_test::ExpectNonFinite;
using moment_test::kPrintedTol;
using moment_test::Model;
using moment_test::NearRel;
using moment_test::P1;
using moment_test::P2;
using moment_test::SameBits;
using moment_test::WithPhi;
using moment_test::WithPsi;

// The nine coefficients of the three moments. DegeneratePoints passes this list as the whole
// family and also walks through it, so a coefficient missing here goes unchecked there.
const std::vector<std::string> kAll = {"ComputeEG6G2cAH", "ComputeEG6G2cBH", "ComputeEG6G2cCH",
                                       "ComputeEG6G2c",   "ComputeEG4G4cAD", "ComputeEG4G4cBD",
                                       "ComputeEG4G4c",   "ComputeEG2G6cAW", "ComputeEG2G6c"};

// Exact values where the direct evaluation's figure is off them (its own
// tolerances reach 2e-9); the 12-digit exact figures are met at 5e-12.
TEST(TwoFactorsOrderEight, CoefficientFigures) {
  // The first figure is at P1, the second at P2. EG6G2c and EG2G6c agree because a constant term
  // is the product of the two single-factor means, in either order.
  ExpectFigures({
      {"ComputeEG6G2cAH", 23.4016471963, 2.17948959320},
      {"ComputeEG6G2cBH", 9.15539904830, 0.796666887687},
      {"ComputeEG6G2cCH", 0.395379797513, 0.0319384215843},
      {"ComputeEG6G2c", 16.0213976227, 1.55746058344},
      {"ComputeEG4G4cAD", 12.7356875688, 1.09615774795},
      {"ComputeEG4G4cBD", 6.08335967386, 0.479919647148},
      {"ComputeEG4G4c", 6.52292547446, 0.621406119771},
      {"ComputeEG2G6cAW", 25.6158894166, 2.24588498107},
      {"ComputeEG2G6c", 16.0213976227, 1.55746058344},
  });
}

// Each moment has one gap. The order of the powers matters while the gap is short: at P1 and gap
// 1, EG6G2 is 30.1777820596 and EG2G6 is 28.7418718505, yet both reach 16.0213976227 at gap 2000.
TEST(TwoFactorsOrderEight, EvaluatorFigures) {
  ExpectEvaluatorFigures({
      {"EG6G2", P1(), {1}, 30.1777820596},   {"EG6G2", P1(), {2}, 22.4694506560},
      {"EG6G2", P1(), {3}, 19.0686951796},   {"EG6G2", P2(), {0.5}, 3.52010896278},
      {"EG6G2", P2(), {1}, 2.85998336090},   {"EG6G2", P2(), {1.5}, 2.43394062061},
      {"EG4G4", P1(), {1}, 14.4886932050},   {"EG4G4", P1(), {2}, 10.1063933625},
      {"EG4G4", P1(), {3}, 8.20199181093},   {"EG4G4", P2(), {0.5}, 1.64314588060},
      {"EG4G4", P2(), {1}, 1.29523389430},   {"EG4G4", P2(), {1.5}, 1.07225665841},
      {"EG2G6", P1(), {1}, 28.7418718505},   {"EG2G6", P1(), {2}, 22.3381981815},
      {"EG2G6", P1(), {3}, 19.1582279471},   {"EG2G6", P2(), {0.5}, 3.14010898048},
      {"EG2G6", P2(), {1}, 2.67273405905},   {"EG2G6", P2(), {1.5}, 2.34338051848},
      // Large gaps leave the constant terms.
      {"EG6G2", P1(), {2000}, 16.0213976227}, {"EG2G6", P1(), {2000}, 16.0213976227},
      {"EG4G4", P1(), {2000}, 6.52292547446},
      // A gap of 0 gives the plain sum of the coefficients.
      {"EG6G2", P1(), {0}, 48.9738236648},
  });
}

// At gap 0 each exponential is exactly 1, so what remains is the order of the additions.
// Floating-point addition is not associative, and the comparison is bit for bit.
TEST(TwoFactorsOrderEight, GapZeroIsThePlainSumInOrder) {
  for (const Model &m : {P1(), P2()}) {
    // AH is added to the constant first, then BH, then CH. Reordering the evaluator's sum can
    // change the last bit and fail this test, even though the value stays correct to rounding.
    const double sum = ((Call("ComputeEG6G2cAH", m) + Call("ComputeEG6G2c", m)) + Call("ComputeEG6G2cBH", m)) +
                       Call("ComputeEG6G2cCH", m);
    EXPECT_TRUE(SameBits(Evaluate("EG6G2", {0}, m), sum));
  }
}

// The collected forms at P1's parameters: for each exponential x1^i x2^j x3^k
// the coefficients of delta^0, delta^1, delta^2, exact to 12 digits.
struct Row {
  // Exponents may be negative. {-1, 1, 0} stands for exp((0.7 - 1.31) * delta), that is exp(-0.61
  // * delta).
  int e1, e2, e3;
  double c[3];
};

// Rebuilds a coefficient from its table at four deltas and compares it with the library's value.
// The decimal rates in the exponent belong to P1, so a table for other parameters cannot be passed
// in.
void ExpectReferenceForm(const char *name, const std::vector<Row> &rows) {
  for (double d : {0.5, 1.0, 2.0, 5.0}) {
    // size collects the magnitudes of the terms before they cancel, which is what the rounding of
    // the table entries scales with.
    double sum = 0, size = 0;
    for (const Row &r : rows) {
      const double x = std::exp((-0.7 * r.e1 - 1.31 * r.e2 - 1.803 * r.e3) * d);
      // The polynomial is evaluated from the highest power down. For the first AH row at delta 2
      // this is 79.0580610945 + (46.9427645875 + 9.30685979559 * 2) * 2, about 210.171, and times
      // exp(1.4) about 852.29.
      const double t = (r.c[0] + (r.c[1] + r.c[2] * d) * d) * x;
      sum += t;
      size += (std::fabs(r.c[0]) + (std::fabs(r.c[1]) + std::fabs(r.c[2]) * d) * d) * x;
    }
    // Half a unit of the 12th digit per entry, and the decimal parameters
    // against their doubles (below 3e-13 relative).
    EXPECT_NEAR(Call(name, AtDelta(d)), sum, 5e-12 * size + 3e-13 * std::fabs(sum)) << name << " delta " << d;
  }
}

// In each table the delta^0 column sums to zero up to rounding, a quick check after editing an
// entry. For AH, 79.0580610945 - 101.632107266 + 22.5740461712 is about -3e-10, and the two
// entries of 56.4840149233 cancel.
TEST(TwoFactorsOrderEight, ReferenceFormsAtP1) {
  ExpectReferenceForm("ComputeEG6G2cAH", {{-1, 0, 0, {79.0580610945, 46.9427645875, 9.30685979559}},
                                          {0, 0, 0, {-101.632107266, -183.048818869, -45.9265142614}},
                                          {-1, 1, 0, {-56.4840149233, 0, 0}},
                                          {1, 0, 0, {22.5740461712, 136.106054282, 36.6196544658}},
                                          {0, 1, 0, {56.4840149233, 0, 0}}});
  ExpectReferenceForm("ComputeEG6G2cBH", {{0, -1, 0, {18.1752376411, 3.90697937304, 0}},
                                          {1, -1, 0, {-46.4099058247, -15.2726286206, 0}},
                                          {0, 0, 0, {10.0594305425, 12.0788451905, 0}},
                                          {1, 0, 0, {46.4099058247, 15.2726286206, 0}},
                                          {0, 1, 0, {-28.2346681836, -15.9858245636, 0}}});
  // CH has no delta or delta^2 entries, so its start at delta^2 comes entirely from cancellation
  // between the exponentials.
  ExpectReferenceForm("ComputeEG6G2cCH", {{0, 0, -1, {0.493534668158, 0, 0}},
                                          {1, 0, -1, {-1.50113629063, 0, 0}},
                                          {0, 1, -1, {1.56041185199, 0, 0}},
                                          {0, 0, 0, {-1.04634489767, 0, 0}},
                                          {1, 0, 0, {1.50113629063, 0, 0}},
                                          {0, 1, 0, {-1.56041185199, 0, 0}},
                                          {0, 0, 1, {0.552810229516, 0, 0}}});
  ExpectReferenceForm("ComputeEG4G4cAD", {{-1, 0, 0, {26.6312820399, 28.2072814193, 7.44548783647}},
                                          {0, 0, 0, {-58.7681633779, -87.2391995468, -29.5378369906}},
                                          {-1, 1, 0, {5.50559929812, 3.07976973838, 0}},
                                          {1, 0, 0, {32.1368813380, 62.0611998374, 29.2957235726}},
                                          {0, 1, 0, {-5.50559929812, -6.10905144826, 0}}});
  ExpectReferenceForm("ComputeEG4G4cBD", {{0, -1, 0, {15.5499971669, 1.56279174922, 0}},
                                          {1, -1, 0, {-53.9200891260, -3.07976973838, 0}},
                                          {0, 0, 0, {22.1770798546, -5.07046491663, 0}},
                                          {2, -1, 0, {45.8695541018, 0, 0}},
                                          {0, -1, 1, {0.643014937618, 0, 0}},
                                          {1, 0, 0, {-36.5518393992, 12.9817727312, 0}},
                                          {1, -1, 1, {-1.26717967842, 0, 0}},
                                          {0, 1, 0, {6.87529740192, -6.39432982543, 0}},
                                          {0, 0, 1, {0.624164740797, 0, 0}}});
  ExpectReferenceForm("ComputeEG2G6cAW", {{-1, 0, 0, {104.280912515, 50.9107450853, 9.30685979559}},
                                          {0, 0, 0, {-204.645336129, -210.160340123, -45.9265142614}},
                                          {-1, 1, 0, {-2.24967599543, 32.4544318281, 0}},
                                          {1, 0, 0, {100.364423614, 159.249595038, 36.6196544658}},
                                          {-1, 0, 1, {-1.66681290540, 0, 0}},
                                          {0, 1, 0, {2.24967599543, -32.4544318281, 0}},
                                          {0, 0, 1, {1.66681290540, 0, 0}}});
}

// Near delta = 0 each full coefficient starts as c2 delta^2 + c3 delta^3
// (its delta^0 and delta^1 coefficients vanish identically). c2 from delta
// 1e-7, to the 12-digit rounding of the figures; c3 by Richardson
// extrapolation of (f/delta^2 - c2)/delta at 1e-4 and 2e-4, where the
// rounding of c2 alone moves it by up to 3e-9 (measured: below 8e-9). The
// direct evaluation keeps no digit of AH at 1e-5.
TEST(TwoFactorsOrderEight, StartingCoefficientsAtSmallDelta) {
  // c2 and c3 are the delta^2 and delta^3 coefficients of the expansion around delta = 0, at P1's
  // parameters.
  struct Start {
    const char *name;
    double c2, c3;
  };
  const std::vector<Start> starts = {
      {"ComputeEG6G2cAH", 0.442821522410, 9.93027264004}, {"ComputeEG6G2cBH", 0.156799235319, 3.51622285202},
      {"ComputeEG6G2cCH", 0.00608101623543, 0.136366789080}, {"ComputeEG4G4cAD", 0.328266681932, 3.69156599691},
      {"ComputeEG4G4cBD", 0.0895974168447, 1.49229240500}, {"ComputeEG2G6cAW", 0.226112339753, 8.77156620251},
  };
  for (const Start &s : starts) {
    const double d = 1e-7;
    // Dividing by delta^2 brings a value near 1e-15 back to the size of c2. The c3 term cannot be
    // dropped even at 1e-7: for AH it is 9.9e-7 against 0.4428, about 2e-6 relative.
    EXPECT_TRUE(NearRel(Call(s.name, AtDelta(d)) / (d * d), s.c2 + s.c3 * d, kPrintedTol)) << s.name;
    // g(h) is c3 plus an error that is linear in h to leading order.
    const auto g = [&](double h) { return (Call(s.name, AtDelta(h)) / (h * h) - s.c2) / h; };
    // Doubling the value at the half step and subtracting the one at the full step cancels that
    // linear error: 2 * (c3 + a * h) - (c3 + 2 * a * h) = c3.
    EXPECT_TRUE(NearRel(2 * g(1e-4) - g(2e-4), s.c3, 5e-8)) << s.name;
  }
}

TEST(TwoFactorsOrderEight, DegeneratePoints) {
  // phi, psi1 and psi2 each take down all nine coefficients, constants included.
  for (const Model &m : {WithPhi(P1(), 0.0), WithPsi(P1(), 0, 0.0), WithPsi(P1(), 1, 0.0)})
    ExpectNonFinite("phi, psi1 or psi2 = 0", m, kAll, kAll);
  // Seven of the nine fail at psi3 = 0. The two left out are AH of EG6G2 and the constant of
  // EG4G4.
  ExpectNonFinite("psi3 = 0", WithPsi(P1(), 2, 0.0), kAll,
                  {"ComputeEG6G2cBH", "ComputeEG6G2cCH", "ComputeEG6G2c", "ComputeEG4G4cAD", "ComputeEG4G4cBD",
                   "ComputeEG2G6cAW", "ComputeEG2G6c"});
  // The same list serves twice: as the coefficients expected to fail at psi4 = 0, and as the
  // exceptions to the bit-for-bit comparison below. A coefficient that starts to read psi4 has to
  // be added here.
  const std::vector<std::string> readPsi4 = {"ComputeEG6G2cCH", "ComputeEG4G4cBD", "ComputeEG2G6cAW"};
  const Model psi4zero = WithPsi(P1(), 3, 0.0);
  ExpectNonFinite("psi4 = 0", psi4zero, kAll, readPsi4);
  // The others do not read psi4: their P1 values, bit for bit.
  for (const std::string &f : kAll)
    if (std::find(readPsi4.begin(), readPsi4.end(), f) == readPsi4.end())
      EXPECT_TRUE(SameBits(Call(f, psi4zero), Call(f, P1()))) << f;
  // EG4G4c is the one name missing. The constants with a sixth power do fail when psi2 equals
  // psi1, so a sixth power behaves differently here from a fourth.
  ExpectNonFinite("psi2 = psi1", WithPsi(P1(), 1, -0.7), kAll,
                  {"ComputeEG6G2cAH", "ComputeEG6G2cBH", "ComputeEG6G2cCH", "ComputeEG4G4cAD", "ComputeEG4G4cBD",
                   "ComputeEG2G6cAW", "ComputeEG6G2c", "ComputeEG2G6c"});
  // Neither BH of EG6G2 nor AD of EG4G4 is expected to fail when psi1 - psi3 vanishes, and no
  // constant is.
  ExpectNonFinite("psi3 = psi1", WithPsi(P1(), 2, -0.7), kAll,
                  {"ComputeEG6G2cAH", "ComputeEG6G2cCH", "ComputeEG4G4cBD", "ComputeEG2G6cAW"});
  // Compared with the case before, BH takes the place of AH in EG6G2. CH, BD and AW are in both
  // lists, since they are singular at either coincidence of psi3.
  ExpectNonFinite("psi3 = psi2", WithPsi(P1(), 2, -1.31), kAll,
                  {"ComputeEG6G2cBH", "ComputeEG6G2cCH", "ComputeEG4G4cBD", "ComputeEG2G6cAW"});
}

}  // namespace
