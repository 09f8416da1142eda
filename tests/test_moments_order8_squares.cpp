// Moments of order eight over three and four increments: E[G^2 G^2 G^2 G^2]
// and the three moments of one fourth power and two squares.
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
using moment_test::WithPhi;
using moment_test::WithPsi;

// The list is taken by value, so the caller's vector, here one of the const name lists, stays as
// it was. Each name in drop is removed by exact match and the order of the rest is kept. A name
// that is not in the list is skipped silently, so a misspelt entry removes nothing.
// Without(kFourSquares, {"ComputeEG2G2G2G2c"}) goes from 14 names to 13.
std::vector<std::string> Without(std::vector<std::string> all, const std::vector<std::string> &drop) {
  for (const std::string &d : drop) all.erase(std::remove(all.begin(), all.end(), d), all.end());
  return all;
}

// ---- E[G^2 G^2 G^2 G^2] ----

const std::vector<std::string> kFourSquares = {
    "ComputeEG2G2G2G2cAWADAH", "ComputeEG2G2G2G2cAWADBH", "ComputeEG2G2G2G2cAWAD", "ComputeEG2G2G2G2cAWAHBD",
    "ComputeEG2G2G2G2cAWAH",   "ComputeEG2G2G2G2cAWBDBH", "ComputeEG2G2G2G2cAWBDCH", "ComputeEG2G2G2G2cAWBD",
    "ComputeEG2G2G2G2cAW",     "ComputeEG2G2G2G2cADAH",   "ComputeEG2G2G2G2cADBH",   "ComputeEG2G2G2G2cAD",
    "ComputeEG2G2G2G2cAH",     "ComputeEG2G2G2G2c"};

// Each row holds the figure at P1 and then the one at P2, and the 14 rows cover every name in
// kFourSquares. Figures repeat where coefficients are products of the same parts in another order:
// AW AD with AD AH, AW BD with AD BH, and AW, AD and AH alone. A change that moves one member of
// such a group should therefore move the others too.
TEST(FourSquares, CoefficientFigures) {
  ExpectFigures({
      {"ComputeEG2G2G2G2cAWADAH", 0.415297814071, 0.0251771595177},
      {"ComputeEG2G2G2G2cAWADBH", 0.105568774018, 0.00609372513636},
      {"ComputeEG2G2G2G2cAWAHBD", 0.249554174669, 0.0147825981705},
      {"ComputeEG2G2G2G2cAWBDBH", 0.224334308431, 0.0129492042221},
      // At P2 the exact value; the printed figure ...430 is 7e-13 off it.
      {"ComputeEG2G2G2G2cAWBDCH", 0.0159605661545, 0.000873553902431},
      {"ComputeEG2G2G2G2cAWAD", 0.209365013705, 0.0126926176081},
      {"ComputeEG2G2G2G2cADAH", 0.209365013705, 0.0126926176081},
      {"ComputeEG2G2G2G2cAWBD", 0.0532206216122, 0.00307204325056},
      {"ComputeEG2G2G2G2cADBH", 0.0532206216122, 0.00307204325056},
      {"ComputeEG2G2G2G2cAWAH", 0.0427966023917, 0.00251665362986},
      {"ComputeEG2G2G2G2cAW", 0.105547651537, 0.00639875763713},
      {"ComputeEG2G2G2G2cAD", 0.105547651537, 0.00639875763713},
      {"ComputeEG2G2G2G2cAH", 0.105547651537, 0.00639875763713},
      {"ComputeEG2G2G2G2c", 0.260308204915, 0.0162692628072},
  });
}

// Four factors have three gaps between them, given in order. The first four rows keep the gaps
// moderate, so many terms contribute at once. The last row repeats the P1 figure of the constant
// coefficient, 0.260308204915, because with three wide gaps no decaying term is left at this
// precision.
TEST(FourSquares, EvaluatorFigures) {
  ExpectEvaluatorFigures({
      {"EG2G2G2G2", P1(), {1, 2, 3}, 0.396167335936},
      {"EG2G2G2G2", P1(), {1, 1, 1}, 0.628568822572},
      {"EG2G2G2G2", P2(), {0.5, 1, 1.5}, 0.0389826465836},
      {"EG2G2G2G2", P2(), {2.5, 4, 1}, 0.0218952575275},
      // One gap large: 80 in place of one of (1, 2, 3), then all three.
      {"EG2G2G2G2", P1(), {1, 2, 80}, 0.366311515896},
      {"EG2G2G2G2", P1(), {80, 2, 3}, 0.305841003764},
      {"EG2G2G2G2", P1(), {1, 80, 3}, 0.328249070007},
      {"EG2G2G2G2", P1(), {80, 80, 80}, 0.260308204915},
  });
}

// The large-gap limits against the joint moment computed directly at 40
// digits (no term splitting; tools/reference/vestral_reference.py at P1's doubles).
// The surviving terms carry coefficients within about 2e-15 of their exact
// values.
TEST(FourSquares, LargeGapsAgainstTheDirectMoment) {
  // These are the same four wide-gap points as in EvaluatorFigures, with more digits. The second
  // argument sets the tolerance to 3e-15, which leaves about 1e-15 for the evaluator's own
  // arithmetic on top of the coefficient error of 2e-15. An extra rounding step in the sum can use
  // that up.
  ExpectEvaluatorFigures({{"EG2G2G2G2", P1(), {1, 2, 80}, 0.36631151589640121798},
                          {"EG2G2G2G2", P1(), {80, 2, 3}, 0.30584100376386248633},
                          {"EG2G2G2G2", P1(), {1, 80, 3}, 0.32824907000703267229},
                          {"EG2G2G2G2", P1(), {80, 80, 80}, 0.26030820491461897485}},
                         3e-15);
}

// A gap of 80 makes the factors on its two sides independent to double precision, so the moment
// must equal the product of the two shorter moments. This needs no reference figures and ties the
// four-factor evaluator to the two- and three-factor ones.
TEST(FourSquares, LargeGapSplitsTheMoment) {
  for (const Model &m : {P1(), P2()}) {
    // The mean of a single square. At P1 it is about 0.714286, the ratio of the constant terms
    // 0.260308204915 for four squares and 0.364431486880 for three.
    const double e = Call("ComputeEG2c", m);
    // The last gap is wide, so the fourth square splits off and gaps 1 and 2 stay with the first
    // three. At P1 that is 0.366311515896 = 0.714286 * 0.512836.
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2G2", {1, 2, 80}, m), e * Evaluate("EG2G2G2", {1, 2}, m), 1e-14));
    // Here the first square splits off, and the remaining gaps must be passed on in their order, 2
    // and then 3.
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2G2", {80, 2, 3}, m), e * Evaluate("EG2G2G2", {2, 3}, m), 1e-14));
    // A wide middle gap leaves two pairs, so no single mean appears: one pair keeps gap 1 and the
    // other gap 3.
    EXPECT_TRUE(NearRel(Evaluate("EG2G2G2G2", {1, 80, 3}, m),
                        Evaluate("EG2G2", {1}, m) * Evaluate("EG2G2", {3}, m), 1e-14));
  }
}

// Each call sets one parameter to a value where some denominators vanish. The third argument is
// the whole family and the fourth names the members expected to be non-finite there, so a new
// coefficient belongs in the family list and in each case that affects it.
TEST(FourSquares, DegeneratePoints) {
  const std::vector<std::string> full = {"ComputeEG2G2G2G2cAWADAH", "ComputeEG2G2G2G2cAWADBH",
                                         "ComputeEG2G2G2G2cAWAHBD", "ComputeEG2G2G2G2cAWBDBH",
                                         "ComputeEG2G2G2G2cAWBDCH"};
  // Starts from the five coefficients with three-part names and adds the four two-part ones that
  // join AW or AD with another part across psi1 - psi2. That makes nine of 14. AW AH, AW, AD, AH
  // and the constant are left out of the expected list.
  std::vector<std::string> eq = full;
  for (const char *p : {"ComputeEG2G2G2G2cAWAD", "ComputeEG2G2G2G2cADAH", "ComputeEG2G2G2G2cAWBD",
                        "ComputeEG2G2G2G2cADBH"})
    eq.push_back(p);
  // WithPsi counts from 0, so index 1 is psi2. The value -0.7 is psi1 at P1, which makes the
  // difference psi1 - psi2 exactly zero rather than merely small.
  ExpectNonFinite("psi2 = psi1", WithPsi(P1(), 1, -0.7), kFourSquares, eq);
  // Here psi2 - psi3 vanishes. Of this family it touches the two names in which BD is followed by
  // BH or CH.
  ExpectNonFinite("psi3 = psi2", WithPsi(P1(), 2, -1.31), kFourSquares,
                  {"ComputeEG2G2G2G2cAWBDBH", "ComputeEG2G2G2G2cAWBDCH"});
  // Here psi1 - psi3 vanishes. AW BD CH is in this list as well as the one before, while AW BD BH
  // gives way to AW AH BD.
  ExpectNonFinite("psi3 = psi1", WithPsi(P1(), 2, -0.7), kFourSquares,
                  {"ComputeEG2G2G2G2cAWAHBD", "ComputeEG2G2G2G2cAWBDCH"});
  ExpectNonFinite("psi4 = 0", WithPsi(P1(), 3, 0.0), kFourSquares, {"ComputeEG2G2G2G2cAWBDCH"});
  // With phi at zero every coefficient except the constant is expected to be non-finite. The next
  // check shows that the constant also keeps its P1 figure, so its value must not come to depend
  // on phi.
  ExpectNonFinite("phi = 0", WithPhi(P1(), 0.0), kFourSquares, Without(kFourSquares, {"ComputeEG2G2G2G2c"}));
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2G2G2c", WithPhi(P1(), 0.0)), 0.260308204915, kPrintedTol));
  // At psi1 = 0 the constant fails too, so the family is passed both as the whole list and as the
  // expected one.
  ExpectNonFinite("psi1 = 0", WithPsi(P1(), 0, 0.0), kFourSquares, kFourSquares);
}

// ---- One fourth power and two squares ----

const std::vector<std::string> kFourthPower = {
    "ComputeEG4G2G2cADAH", "ComputeEG4G2G2cADBH", "ComputeEG4G2G2cAD",   "ComputeEG4G2G2cAHBD",
    "ComputeEG4G2G2cAH",   "ComputeEG4G2G2cBDBH", "ComputeEG4G2G2cBDCH", "ComputeEG4G2G2cBD",
    "ComputeEG4G2G2c",     "ComputeEG2G4G2cAWAH", "ComputeEG2G4G2cAWBH", "ComputeEG2G4G2cAWCH",
    "ComputeEG2G4G2cAW",   "ComputeEG2G4G2cAH",   "ComputeEG2G4G2cBH",   "ComputeEG2G4G2c",
    "ComputeEG2G2G4cAWAD", "ComputeEG2G2G4cAWBD", "ComputeEG2G2G4cAW",   "ComputeEG2G2G4cAD",
    "ComputeEG2G2G4c"};

// The 21 rows match kFourthPower name for name. The three constants share one figure because the
// product of the single-factor means does not depend on where the fourth power stands: 2.554 *
// 0.714286 * 0.714286 is about 1.30306.
TEST(FourthPowerAndTwoSquares, CoefficientFigures) {
  ExpectFigures({
      {"ComputeEG4G2G2cADAH", 2.28300371112, 0.169690179773},
      {"ComputeEG4G2G2cADBH", 0.580339926421, 0.0410707694470},
      {"ComputeEG4G2G2cAD", 1.15093575519, 0.0855462889767},
      {"ComputeEG2G4G2cAH", 1.15093575519, 0.0855462889767},
      {"ComputeEG4G2G2cAHBD", 0.936337955843, 0.0669607822338},
      {"ComputeEG4G2G2cAH", 0.528355039685, 0.0395457199572},
      {"ComputeEG2G2G4cAW", 0.528355039685, 0.0395457199572},
      {"ComputeEG4G2G2cBDBH", 0.841711937138, 0.0586560517993},
      // Exact values; the printed figure at P1 is 0.0598847280636.
      {"ComputeEG4G2G2cBDCH", 0.0598847280637, 0.00395693990701},
      {"ComputeEG4G2G2cBD", 0.199686052599, 0.0139154441419},
      {"ComputeEG2G4G2cBH", 0.199686052599, 0.0139154441419},
      {"ComputeEG4G2G2c", 1.30306217083, 0.100547598045},
      {"ComputeEG2G4G2c", 1.30306217083, 0.100547598045},
      {"ComputeEG2G2G4c", 1.30306217083, 0.100547598045},
      {"ComputeEG2G4G2cAWAH", 2.35937904297, 0.167136456914},
      {"ComputeEG2G4G2cAWBH", 1.13946991033, 0.0775302896648},
      {"ComputeEG2G4G2cAWCH", 0.0566370413110, 0.00363543561658},
      {"ComputeEG2G4G2cAW", 1.16793826896, 0.0819912569572},
      {"ComputeEG2G2G4cAD", 1.16793826896, 0.0819912569572},
      {"ComputeEG2G2G4cAWAD", 2.31673000891, 0.162638394948},
      // Exact values; the printed figures are 1.62134600348 and 0.105949468649.
      {"ComputeEG2G2G4cAWBD", 1.62134600349, 0.105949468648},
  });
}

TEST(FourthPowerAndTwoSquares, EvaluatorFigures) {
  ExpectEvaluatorFigures({
      {"EG4G2G2", P1(), {1, 2}, 2.43859352464},   {"EG4G2G2", P1(), {2, 1}, 2.23307703383},
      {"EG4G2G2", P1(), {1, 1}, 3.02099399954},   {"EG4G2G2", P1(), {3, 5}, 1.47300224237},
      {"EG2G4G2", P1(), {1, 2}, 2.51227821055},   {"EG2G4G2", P1(), {2, 1}, 2.58352884037},
      {"EG2G4G2", P1(), {1, 1}, 3.24758713163},   {"EG2G4G2", P1(), {3, 5}, 1.49004959920},
      {"EG2G2G4", P1(), {1, 2}, 2.19576028131},   {"EG2G2G4", P1(), {2, 1}, 2.40491156737},
      {"EG2G2G4", P1(), {1, 1}, 2.93395708748},   {"EG2G2G4", P1(), {3, 5}, 1.41188221462},
      {"EG4G2G2", P2(), {0.5, 1}, 0.280719374465}, {"EG4G2G2", P2(), {1.5, 0.5}, 0.220720748319},
      {"EG4G2G2", P2(), {0.5, 0.5}, 0.336397723566},
      {"EG2G4G2", P2(), {0.5, 1}, 0.278212643985}, {"EG2G4G2", P2(), {1.5, 0.5}, 0.252575813478},
      {"EG2G4G2", P2(), {0.5, 0.5}, 0.338254641609},
      {"EG2G2G4", P2(), {0.5, 1}, 0.246189086900}, {"EG2G2G4", P2(), {1.5, 0.5}, 0.231529222657},
      {"EG2G2G4", P2(), {0.5, 0.5}, 0.305739329459},
      // Every exponential underflows: the common constant term.
      {"EG4G2G2", P1(), {2000, 2000}, 1.30306217083}, {"EG2G4G2", P1(), {2000, 2000}, 1.30306217083},
      {"EG2G2G4", P1(), {2000, 2000}, 1.30306217083},
  });
}

// The relations that follow from every coefficient being a product of one
// part per factor. K1 and K6 are formed here from the inputs. They hold to a
// few roundings (about 1e-15), also the one through the BD CH term, whose
// numerator K7 cancels in a direct evaluation (3e-13 there) but not in the
// jump-term form of the library (measured 2e-16).
TEST(FourthPowerAndTwoSquares, RelationsBetweenCoefficients) {
  // The relations must hold for any delta, so P1's parameters are also tried with a short and a
  // long one.
  for (const Model &m : {P1(), P2(), AtDelta(0.1), AtDelta(3.0)}) {
    const double b = m.beta(), phi = m.phi(), d = m.delta;
    const double p1 = m.psi[0], p2 = m.psi[1], p3 = m.psi[2];
    const double k1 = 4 * p1 * p1 - 2 * p1 * p2 - 3 * p1 * phi + p2 * phi;
    const double k6 = 3 * p1 * p1 - 4 * p1 * p2 + p1 * p3 - p2 * p2 + p2 * p3 - 3 * phi * p1 + 5 * phi * p2 -
                      2 * phi * p3;
    // f1 and f6 are the parts shared by several coefficients. By the figures above f1 is about
    // 1.41686 at P1, and dividing AD AH of EG4G2G2 or AW AD of EG2G2G4 by its two-factor
    // coefficient gives the same number. f6 is about 3.01084. Both have phi and psi1 - psi2 in the
    // denominator, and f6 also has psi2 - psi3.
    const double f1 = -b * d * k1 / (p1 * (p1 - p2) * phi);
    const double f6 = -b * d * k6 / ((p1 - p2) * (p2 - p3) * phi);
    const auto c = [&](const char *name) { return Call(name, m); };
    const std::string at = " at delta " + std::to_string(d);
    EXPECT_TRUE(NearRel(c("ComputeEG4G2G2cADAH"), c("ComputeEG4G2cAD") * f1, 4e-15)) << at;
    EXPECT_TRUE(NearRel(c("ComputeEG2G2G4cAWAD"), c("ComputeEG2G4cAW") * f1, 4e-15)) << at;
    EXPECT_TRUE(NearRel(c("ComputeEG2G2G2cAWAD") / c("ComputeEG2G2cAW"), f1, 4e-15)) << at;
    EXPECT_TRUE(NearRel(c("ComputeEG4G2G2cBDBH"), c("ComputeEG4G2cBD") * f6, 4e-15)) << at;
    // From here on the shared part is not formed. Two ratios that contain it are compared by
    // cross-multiplication. For this pair both ratios are about 0.360166 at P1: AD BH over AD, and
    // AW BD over AW.
    EXPECT_TRUE(NearRel(c("ComputeEG4G2G2cADBH") * c("ComputeEG2G2cAW"),
                        c("ComputeEG4G2cAD") * c("ComputeEG2G2G2cAWBD"), 4e-15)) << at;
    EXPECT_TRUE(NearRel(c("ComputeEG4G2G2cAHBD") * c("ComputeEG2G2G2cAWBD"),
                        c("ComputeEG4G2cBD") * c("ComputeEG2G2G2G2cAWAHBD"), 4e-15)) << at;
    EXPECT_TRUE(NearRel(c("ComputeEG4G2G2cBDCH") * c("ComputeEG2G2G2cAWBD"),
                        c("ComputeEG4G2cBD") * c("ComputeEG2G2G2G2cAWBDCH"), 4e-15)) << at;
    // Here the part that changes belongs to the last factor, a fourth power in place of a square.
    // Both ratios are about 21.7604 at P1, whatever stands before the BD part.
    EXPECT_TRUE(NearRel(c("ComputeEG2G2G4cAWBD") * c("ComputeEG4G2cBD"),
                        c("ComputeEG2G2G2cAWBD") * c("ComputeEG4G4cBD"), 4e-15)) << at;
  }
}

// The collected form of AW BD in E[G^2 G^2 G^4] at P1's parameters: constant
// and linear coefficients of each exponential, exact to 12 digits.
TEST(FourthPowerAndTwoSquares, ReferenceFormOfAWBD) {
  // One row contributes (c0 + c1 * delta) times its exponential. At delta 1 the row {1, 0, 0}
  // gives (-9.97129792196 + 2.16362878854) * exp(-0.7), about -3.877. The c0 column sums to zero
  // up to its rounding, so the coefficient vanishes as delta goes to 0.
  struct Row {
    int e1, e2, e3;  // the exponential x1^e1 x2^e2 x3^e3
    double c0, c1;
  };
  const std::vector<Row> rows = {
      {0, -1, 0, 5.10735683224, 0.513294956396},   {1, -1, 0, -12.7522825159, -0.513294956396},
      {2, -1, 0, 7.64492568363, 0},                {-1, 0, 0, -5.10735683224, -0.513294956396},
      {0, 0, 0, 15.0786547542, -1.65033383214},    {1, 0, 0, -9.97129792196, 2.16362878854},
      {-1, 1, 0, -2.32637223832, 2.16362878854},   {0, 1, 0, 2.32637223832, -2.16362878854},
      {0, -1, 1, 0.211196613069, 0},               {1, -1, 1, -0.211196613069, 0},
      {-1, 0, 1, -0.211196613069, 0},              {0, 0, 1, 0.211196613069, 0},
  };
  for (double d : {0.5, 1.0, 2.0, 5.0}) {
    // size adds the absolute values of the same terms. The signed terms cancel heavily, so the
    // rounding of the table scales with size and not with the much smaller sum.
    double sum = 0, size = 0;
    for (const Row &r : rows) {
      // The rates are those of P1 written out as decimals, so this table is valid for P1's
      // parameters alone. A negative exponent gives a growing factor: e1 = -1 at delta 5 is
      // exp(3.5), about 33.
      const double x = std::exp((-0.7 * r.e1 - 1.31 * r.e2 - 1.803 * r.e3) * d);
      sum += (r.c0 + r.c1 * d) * x;
      size += (std::fabs(r.c0) + std::fabs(r.c1 * d)) * x;
    }
    // Each entry carries up to half a unit of its 12th digit.
    EXPECT_NEAR(Call("ComputeEG2G2G4cAWBD", moment_test::AtDelta(d)), sum, 5e-12 * size) << "delta " << d;
  }
}

TEST(FourthPowerAndTwoSquares, DegeneratePoints) {
  // The five coefficients that are non-finite when psi3 equals psi2.
  const std::vector<std::string> bd = {"ComputeEG4G2G2cBDBH", "ComputeEG4G2G2cBDCH", "ComputeEG2G4G2cAWBH",
                                       "ComputeEG2G4G2cAWCH", "ComputeEG2G2G4cAWBD"};
  // The complement is spelt out here because 16 of the 21 names fail at psi2 = psi1.
  const std::vector<std::string> finiteAtEqual = {"ComputeEG4G2G2cAH", "ComputeEG2G2G4cAW", "ComputeEG4G2G2c",
                                                  "ComputeEG2G4G2c", "ComputeEG2G2G4c"};
  const Model eq = WithPsi(P1(), 1, -0.7);
  ExpectNonFinite("psi2 = psi1", eq, kFourthPower, Without(kFourthPower, finiteAtEqual));
  // These finite values differ greatly from the P1 figures, 49.4631 against 0.528355039685,
  // because psi2 has moved from -1.31 to -0.7. The references have six digits, hence the tolerance
  // of 1e-5.
  EXPECT_TRUE(NearRel(Call("ComputeEG4G2G2cAH", eq), 49.4631, 1e-5));
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2G4cAW", eq), 49.4631, 1e-5));
  for (const char *c : {"ComputeEG4G2G2c", "ComputeEG2G4G2c", "ComputeEG2G2G4c"})
    EXPECT_TRUE(NearRel(Call(c, eq), 8.38093, 1e-5)) << c;
  ExpectNonFinite("psi3 = psi2", WithPsi(P1(), 2, -1.31), kFourthPower, bd);
  ExpectNonFinite("psi3 = psi1", WithPsi(P1(), 2, -0.7), kFourthPower,
                  {"ComputeEG4G2G2cAHBD", "ComputeEG4G2G2cBDCH", "ComputeEG2G4G2cAWAH", "ComputeEG2G4G2cAWCH",
                   "ComputeEG2G2G4cAWBD"});
  ExpectNonFinite("psi4 = 0", WithPsi(P1(), 3, 0.0), kFourthPower,
                  {"ComputeEG4G2G2cBDCH", "ComputeEG2G4G2cAWCH", "ComputeEG2G2G4cAWBD"});
  // Eleven names fail here. The three constants are not among them, so they must stay free of a
  // division by psi3.
  ExpectNonFinite("psi3 = 0", WithPsi(P1(), 2, 0.0), kFourthPower,
                  {"ComputeEG4G2G2cADBH", "ComputeEG4G2G2cBDBH", "ComputeEG4G2G2cBDCH", "ComputeEG2G4G2cAWBH",
                   "ComputeEG2G4G2cAWCH", "ComputeEG2G2G4cAWAD", "ComputeEG2G2G4cAWBD", "ComputeEG4G2G2cBD",
                   "ComputeEG2G4G2cBH", "ComputeEG2G4G2cAW", "ComputeEG2G2G4cAD"});
  // Unlike the four-squares family, the constants fail at phi = 0 as well, because the mean of a
  // fourth power enters them.
  for (const Model &m : {WithPhi(P1(), 0.0), WithPsi(P1(), 0, 0.0), WithPsi(P1(), 1, 0.0)})
    ExpectNonFinite("phi, psi1 or psi2 = 0", m, kFourthPower, kFourthPower);
}

}  // namespace
