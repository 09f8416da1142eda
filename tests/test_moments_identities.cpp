// Identities that every coefficient function and evaluator must satisfy:
// scaling of time against the rates, proportionality to beta^K, the
// evaluators' fixed sums, zero at delta = 0, the large-gap limits, and the
// counts of non-finite results at the degenerate points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "moment_test_util.h"

namespace {

using moment_test::AtDelta;
using moment_test::Call;
using moment_test::Coefficient;
using moment_test::Coefficients;
using moment_test::CoefficientNamed;
using moment_test::Evaluate;
using moment_test::Evaluator;
using moment_test::Evaluators;
using moment_test::Model;
using moment_test::NearRel;
using moment_test::P1;
using moment_test::P2;
using moment_test::SameBits;
using moment_test::SquaredPositions;

// Squared-increment positions of an evaluator's moment ("EG4G2G2" -> 4).
int EvaluatorPositions(const std::string &name) { return SquaredPositions("Compute" + name + "c"); }

// P1's values on a grid of 2^-20: multiplied by a small odd integer and a
// power of two they stay exact, so both sides of a scaling identity see
// exactly scaled inputs.
Model DyadicPoint() {
  Model m = P1();
  const auto grid = [](double x) { return std::ldexp(std::nearbyint(std::ldexp(x, 20)), -20); };
  for (double &p : m.psi) p = grid(p);
  m.params[3] = grid(m.params[3]);
  return m;
}

struct Scaling {
  int odd;    // s = odd / 2^shift
  int shift;
  double d0;  // delta at the scaled point is d0 * 2^shift, at the base point d0 * odd
};

std::vector<Scaling> RandomScalings() {
  std::mt19937 rng(2027);
  std::vector<Scaling> out;
  const int odds[] = {3, 5, 7, 9, 11, 13};
  const double d0s[] = {0.125, 0.1875, 0.25};
  for (int i = 0; i < 5; ++i)
    out.push_back({odds[rng() % 6], static_cast<int>(rng() % 4), d0s[rng() % 3]});
  return out;
}

// Scaling phi and the rates by s and delta (and the gaps) by 1/s multiplies a
// moment of K squared positions by s^(-2K): every term is a function of
// psi*delta and phi*delta times (beta*delta)^K. The inputs are scaled exactly,
// so psi*delta is the same double at both points and only the rounding of the
// dimensional prefactors separates the two sides (measured: below 3e-15).
TEST(Homogeneity, TimeAgainstRates) {
  const Model base = DyadicPoint();
  double worst = 0;
  std::string worstName;
  for (const Scaling &sc : RandomScalings()) {
    const long double s = static_cast<long double>(sc.odd) / std::ldexp(1.0L, sc.shift);
    Model a = base, b = base;
    a.delta = sc.d0 * sc.odd;
    b.delta = std::ldexp(sc.d0, sc.shift);
    for (int k = 0; k < 4; ++k) b.psi[k] = std::ldexp(base.psi[k] * sc.odd, -sc.shift);
    b.params[3] = std::ldexp(base.params[3] * sc.odd, -sc.shift);
    for (const Coefficient &c : Coefficients()) {
      const int K = SquaredPositions(c.name);
      const double expected = static_cast<double>(Call(c.fn, a) * std::pow(s, -2 * K));
      const double got = Call(c.fn, b);
      const double err = std::fabs(got - expected) / std::fabs(expected);
      if (err > worst) worst = err, worstName = c.name;
      EXPECT_TRUE(NearRel(got, expected, 2e-14)) << c.name << " s = " << static_cast<double>(s);
    }
    for (const Evaluator &e : Evaluators()) {
      const int K = EvaluatorPositions(e.name);
      double ga[3], gb[3];
      for (int j = 0; j < 3; ++j) {
        gb[j] = std::ldexp(0.375 * (j + 2), sc.shift);  // 0.75, 1.125, 1.5 before scaling
        ga[j] = 0.375 * (j + 2) * sc.odd;
      }
      const double expected = static_cast<double>(e.eval(ga, a) * std::pow(s, -2 * K));
      EXPECT_TRUE(NearRel(e.eval(gb, b), expected, 2e-14)) << e.name << " s = " << static_cast<double>(s);
    }
  }
  std::ostringstream note;
  note << std::scientific << worst << " " << worstName;
  RecordProperty("worst_relative_error", note.str());
}

// Every coefficient of a moment of K squared positions is beta^K times a
// function of the rest: scaling beta by t scales it by t^K, and reversing the
// sign of beta multiplies it by (-1)^K exactly.
TEST(Homogeneity, PowerOfBeta) {
  for (const Model &m0 : {P1(), P2(), AtDelta(0.05), AtDelta(4.0)}) {
    Model scaled = m0, negated = m0;
    const double t = 1.75;  // 0.5 * 1.75 and its powers up to 4 are exact
    scaled.params[0] = m0.params[0] * t;
    negated.params[0] = -m0.params[0];
    for (const Coefficient &c : Coefficients()) {
      const int K = SquaredPositions(c.name);
      const double v = Call(c.fn, m0);
      EXPECT_TRUE(NearRel(Call(c.fn, scaled), v * std::pow(t, K), 2e-15)) << c.name << " delta " << m0.delta;
      const double sign = (K % 2 == 0) ? 1.0 : -1.0;
      EXPECT_TRUE(SameBits(Call(c.fn, negated), sign * v)) << c.name << " delta " << m0.delta;
    }
    Model zero = m0;
    zero.params[0] = 0.0;
    for (const Coefficient &c : Coefficients()) EXPECT_EQ(Call(c.fn, zero), 0.0) << c.name;
  }
}

// The evaluators' sums: terms in the listed order, each coefficient times the
// exponential of its pairs (rate * gap formed per pair, pairs added in the
// order of the term's name), the first two added together, each further term
// added to the running sum.
struct SumOrder {
  const char *evaluator;
  const char *gapLetters;  // the evaluator's gap arguments, in order
  std::vector<const char *> terms;
};

const std::vector<SumOrder> kSumOrders = {
    {"EG2", "", {"c"}},
    {"EG2G2", "W", {"AW", "c"}},
    {"EG4", "", {"c"}},
    {"EG2G2G2", "WD", {"AW", "c", "AD", "AWAD", "AWBD"}},
    {"EG4G2", "D", {"c", "AD", "BD"}},
    {"EG2G4", "W", {"AW", "c"}},
    {"EG6", "", {"c"}},
    {"EG2G2G2G2", "WDH",
     {"c", "AW", "AD", "AH", "AWAD", "AWAH", "ADAH", "AWADAH", "AWBD", "AWAHBD", "ADBH", "AWADBH", "AWBDBH",
      "AWBDCH"}},
    {"EG4G2G2", "DH", {"c", "AD", "AH", "ADAH", "BD", "AHBD", "ADBH", "BDBH", "BDCH"}},
    {"EG2G4G2", "WH", {"c", "AW", "AH", "AWAH", "BH", "AWBH", "AWCH"}},
    {"EG6G2", "H", {"AH", "c", "BH", "CH"}},
    {"EG2G2G4", "WD", {"AW", "c", "AD", "AWAD", "AWBD"}},
    {"EG4G4", "D", {"c", "AD", "BD"}},
    {"EG2G6", "W", {"AW", "c"}},
    {"EG8", "", {"c"}},
};

std::string CoefficientName(const SumOrder &order, const std::string &term) {
  return "Compute" + std::string(order.evaluator) + (term == "c" ? term : "c" + term);
}

double Term(const SumOrder &order, const std::string &term, const double *gaps, const Model &m) {
  const double coef = Call(CoefficientName(order, term), m);
  if (term == "c") return coef;
  double exponent = 0;
  for (std::size_t i = 0; i + 1 < term.size(); i += 2) {
    const double rate = m.psi[term[i] - 'A'];
    const std::size_t g = std::string(order.gapLetters).find(term[i + 1]);
    if (g == std::string::npos) {
      ADD_FAILURE() << order.evaluator << " has no gap " << term[i + 1];
      return NAN;
    }
    const double gap = gaps[g];
    exponent = (i == 0) ? rate * gap : exponent + rate * gap;
  }
  return coef * std::exp(exponent);
}

TEST(Evaluators, SumTheirTermsInTheListedOrder) {
  std::vector<std::vector<double>> gapSets = {
      {1.3, 2.6, 3.7}, {0.5, 0.5, 0.5}, {4.1, 1.0, 2.2}, {0.0, 0.0, 0.0}, {-1.0, 0.7, 11.0}};
  // Irregular gaps, so that psi*(a + b) and psi*a + psi*b part in their last bits.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.0, 6.0);
  for (int i = 0; i < 20; ++i) gapSets.push_back({u(rng), u(rng), u(rng)});
  for (const Model &m : {P1(), P2(), AtDelta(0.01)}) {
    for (const SumOrder &order : kSumOrders) {
      for (const std::vector<double> &gaps : gapSets) {
        double sum = Term(order, order.terms[0], gaps.data(), m);
        for (std::size_t i = 1; i < order.terms.size(); ++i) sum = sum + Term(order, order.terms[i], gaps.data(), m);
        const std::vector<double> args(gaps.begin(), gaps.begin() + std::string(order.gapLetters).size());
        const double got = Evaluate(order.evaluator, args, m);
        EXPECT_TRUE(SameBits(got, sum)) << order.evaluator << " at gaps " << gaps[0] << ", " << gaps[1] << ", "
                                        << gaps[2] << ": " << got << " vs " << sum;
      }
    }
  }
}

// The listed orders name every term of their moment once.
TEST(Evaluators, SumOrdersCoverTheMoment) {
  std::map<std::string, int> seen;
  for (const SumOrder &order : kSumOrders)
    for (const char *t : order.terms) {
      const std::string name = CoefficientName(order, t);
      ++seen[name];
      CoefficientNamed(name);
    }
  EXPECT_EQ(seen.size(), Coefficients().size());
  for (const auto &kv : seen) EXPECT_EQ(kv.second, 1) << kv.first;
}

// Every read precedes the single write: the result is the same when out
// aliases any input, and no input is written. Each evaluator is called on one
// block holding its gaps, delta, ModelParams and PsiValues, with out pointed
// at each element in turn.
using RawEvaluator = void (*)(double *gaps, double *delta, double *params, double *psi, double *out);

struct AliasCase {
  const char *name;
  int gapCount;
  RawEvaluator eval;
};

const std::vector<AliasCase> kAliasCases = {
    {"EG2", 0, [](double *, double *d, double *p, double *s, double *o) { EG2(d, p, s, o); }},
    {"EG2G2", 1, [](double *g, double *d, double *p, double *s, double *o) { EG2G2(g, d, p, s, o); }},
    {"EG4", 0, [](double *, double *d, double *p, double *s, double *o) { EG4(d, p, s, o); }},
    {"EG2G2G2", 2, [](double *g, double *d, double *p, double *s, double *o) { EG2G2G2(g, g + 1, d, p, s, o); }},
    {"EG4G2", 1, [](double *g, double *d, double *p, double *s, double *o) { EG4G2(g, d, p, s, o); }},
    {"EG2G4", 1, [](double *g, double *d, double *p, double *s, double *o) { EG2G4(g, d, p, s, o); }},
    {"EG6", 0, [](double *, double *d, double *p, double *s, double *o) { EG6(d, p, s, o); }},
    {"EG2G2G2G2", 3,
     [](double *g, double *d, double *p, double *s, double *o) { EG2G2G2G2(g, g + 1, g + 2, d, p, s, o); }},
    {"EG4G2G2", 2, [](double *g, double *d, double *p, double *s, double *o) { EG4G2G2(g, g + 1, d, p, s, o); }},
    {"EG2G4G2", 2, [](double *g, double *d, double *p, double *s, double *o) { EG2G4G2(g, g + 1, d, p, s, o); }},
    {"EG6G2", 1, [](double *g, double *d, double *p, double *s, double *o) { EG6G2(g, d, p, s, o); }},
    {"EG2G2G4", 2, [](double *g, double *d, double *p, double *s, double *o) { EG2G2G4(g, g + 1, d, p, s, o); }},
    {"EG4G4", 1, [](double *g, double *d, double *p, double *s, double *o) { EG4G4(g, d, p, s, o); }},
    {"EG2G6", 1, [](double *g, double *d, double *p, double *s, double *o) { EG2G6(g, d, p, s, o); }},
    {"EG8", 0, [](double *, double *d, double *p, double *s, double *o) { EG8(d, p, s, o); }},
};

TEST(Evaluators, OutMayAliasAnInput) {
  ASSERT_EQ(kAliasCases.size(), Evaluators().size());
  const Model m = P1();
  // gaps [0, 3), delta [3], params [4, 8), psi [8, 12)
  double initial[12] = {1.0, 2.0, 3.0, m.delta};
  for (int k = 0; k < 4; ++k) initial[4 + k] = m.params[k], initial[8 + k] = m.psi[k];
  for (const AliasCase &c : kAliasCases) {
    double block[12];
    std::copy(initial, initial + 12, block);
    double expect;
    c.eval(block, block + 3, block + 4, block + 8, &expect);
    EXPECT_TRUE(std::isfinite(expect)) << c.name;
    for (int target = 0; target < 12; ++target) {
      if (target < 3 && target >= c.gapCount) continue;  // not an argument of this evaluator
      std::copy(initial, initial + 12, block);
      c.eval(block, block + 3, block + 4, block + 8, block + target);
      EXPECT_TRUE(SameBits(block[target], expect)) << c.name << " writing over input " << target;
      for (int other = 0; other < 12; ++other)
        if (other != target) EXPECT_TRUE(SameBits(block[other], initial[other])) << c.name << " input " << other;
    }
  }
}

// With every gap 2000 every exponential underflows to 0: the sum is exactly
// the constant term.
TEST(Evaluators, LargeGapsLeaveTheConstantTerm) {
  for (const Model &m : {P1(), P2()})
    for (const Evaluator &e : Evaluators()) {
      const double gaps[3] = {2000, 2000, 2000};
      const double c = Call("Compute" + std::string(e.name) + "c", m);
      EXPECT_TRUE(SameBits(e.eval(gaps, m), c)) << e.name;
    }
}

// A coefficient of a moment of n increments vanishes like delta^n.
TEST(ZeroDelta, EachCoefficientVanishesLikeDeltaToItsIncrements) {
  const double d = 1e-6;  // the next order is at most ~100 delta relative (E[G^8])
  for (const Coefficient &c : Coefficients()) {
    const std::string name = c.name;
    const int increments = static_cast<int>(std::count(name.begin() + 9, name.begin() + name.find('c', 9), 'G')) + 1;
    const double ratio = Call(c.fn, AtDelta(2 * d)) / Call(c.fn, AtDelta(d));
    EXPECT_TRUE(NearRel(ratio, std::ldexp(1.0, increments), 1e-3)) << c.name;
  }
}

// At delta = 0 every coefficient is exactly zero, possibly -0: the
// arrangement leaves no rounding residue there (a direct evaluation of the
// collected forms leaves up to 6e-9). The evaluators then sum zeros.
TEST(ZeroDelta, EveryCoefficientIsZero) {
  const Model m = AtDelta(0.0);
  for (const Coefficient &c : Coefficients()) EXPECT_EQ(Call(c.fn, m), 0.0) << c.name;
  for (const Evaluator &e : Evaluators()) {
    const double gaps[3] = {1, 1, 1};
    EXPECT_EQ(e.eval(gaps, m), 0.0) << e.name;
  }
}

// What each function reads: a NaN in an input it reads makes it NaN, an input
// it does not read leaves its bits alone. Elements 1 and 2 of ModelParams are
// never read; psi4 only by the eight forms of order eight that divide by it.
TEST(InputsRead, NaNPropagatesThroughReadInputsOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> psi4Readers = {
      "ComputeEG2G2G2G2cAWBDCH", "ComputeEG4G2G2cBDCH", "ComputeEG2G4G2cAWCH", "ComputeEG2G2G4cAWBD",
      "ComputeEG6G2cCH",         "ComputeEG4G4cBD",     "ComputeEG2G6cAW",     "ComputeEG8c"};
  const std::vector<std::string> psi3NonReaders = {
      "ComputeEG2c", "ComputeEG2G2cAW", "ComputeEG2G2c", "ComputeEG4c", "ComputeEG2G2G2cAWAD",
      "ComputeEG2G2G2cAW", "ComputeEG2G2G2cAD", "ComputeEG2G2G2c", "ComputeEG4G2cAD", "ComputeEG4G2c",
      "ComputeEG2G4c", "ComputeEG2G2G2G2cAWADAH", "ComputeEG2G2G2G2cAWAD", "ComputeEG2G2G2G2cAWAH",
      "ComputeEG2G2G2G2cAW", "ComputeEG2G2G2G2cADAH", "ComputeEG2G2G2G2cAD", "ComputeEG2G2G2G2cAH",
      "ComputeEG2G2G2G2c", "ComputeEG4G2G2cADAH", "ComputeEG4G2G2cAD", "ComputeEG4G2G2cAH", "ComputeEG4G2G2c",
      "ComputeEG2G4G2cAH", "ComputeEG2G4G2c", "ComputeEG2G2G4cAW", "ComputeEG2G2G4c", "ComputeEG4G4c"};
  const std::vector<std::string> onlyDeltaBetaPsi1 = {"ComputeEG2c", "ComputeEG2G2c", "ComputeEG2G2G2c",
                                                      "ComputeEG2G2G2G2c"};
  const auto in = [](const std::vector<std::string> &list, const char *name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  const Model base = P1();
  for (int input = 0; input < 8; ++input) {
    Model m = base;
    const char *label = "";
    switch (input) {
      case 0: m.delta = nan; label = "delta"; break;
      case 1: m.params[0] = nan; label = "beta"; break;
      case 2: m.params[1] = nan; m.params[2] = nan; label = "params[1], params[2]"; break;
      case 3: m.params[3] = nan; label = "phi"; break;
      case 4: m.psi[0] = nan; label = "psi1"; break;
      case 5: m.psi[1] = nan; label = "psi2"; break;
      case 6: m.psi[2] = nan; label = "psi3"; break;
      default: m.psi[3] = nan; label = "psi4"; break;
    }
    for (const Coefficient &c : Coefficients()) {
      bool reads = true;
      if (input == 2) reads = false;
      if (input == 3 || input == 5) reads = !in(onlyDeltaBetaPsi1, c.name);
      if (input == 6) reads = !in(psi3NonReaders, c.name);
      if (input == 7) reads = in(psi4Readers, c.name);
      const double v = Call(c.fn, m);
      if (reads)
        EXPECT_TRUE(std::isnan(v)) << c.name << " with NaN " << label;
      else
        EXPECT_TRUE(SameBits(v, Call(c.fn, base))) << c.name << " with NaN " << label;
    }
  }
  // The evaluators pass ModelParams on without reading elements 1 and 2.
  Model m = base;
  m.params[1] = nan;
  m.params[2] = nan;
  for (const Evaluator &e : Evaluators()) {
    const double gaps[3] = {1, 2, 3};
    EXPECT_TRUE(SameBits(e.eval(gaps, m), e.eval(gaps, base))) << e.name;
  }
}

// Degenerate points from P1: how many of the 60 functions are not finite.
struct Degenerate {
  const char *what;
  Model model;
  int nonFinite;
};

Model ChangePsi(int k, double v) {
  Model m = P1();
  m.psi[k] = v;
  return m;
}

TEST(DegeneratePoints, CountsOfNonFiniteCoefficients) {
  Model phi0 = P1();
  phi0.params[3] = 0.0;
  const std::vector<Degenerate> cases = {
      {"phi = 0", phi0, 56},
      {"psi1 = 0", ChangePsi(0, 0.0), 60},
      {"psi2 = psi1", ChangePsi(1, -0.7), 40},
      {"psi3 = psi2", ChangePsi(2, -1.31), 12},
      {"psi3 = psi1", ChangePsi(2, -0.7), 12},
      {"psi4 = psi1", ChangePsi(3, -0.7), 0},
      {"psi4 = psi2", ChangePsi(3, -1.31), 0},
      {"psi4 = psi3", ChangePsi(3, -1.803), 0},
      {"psi2 = 2 psi1", ChangePsi(1, -1.4), 0},
  };
  for (const Degenerate &d : cases) {
    int count = 0;
    for (const Coefficient &c : Coefficients())
      if (!std::isfinite(Call(c.fn, d.model))) ++count;
    EXPECT_EQ(count, d.nonFinite) << d.what;
  }
  // phi = 0 leaves E[G^2] and its powers; psi1 = 0 gives -inf for E[G^2].
  for (const char *f : {"ComputeEG2c", "ComputeEG2G2c", "ComputeEG2G2G2c", "ComputeEG2G2G2G2c"})
    EXPECT_TRUE(std::isfinite(Call(f, phi0))) << f;
  EXPECT_TRUE(NearRel(Call("ComputeEG2c", phi0), 0.714285714286, 5e-12));
  EXPECT_EQ(Call("ComputeEG2c", ChangePsi(0, 0.0)), -INFINITY);
  // psi2 = psi1: exactly the 28 full coefficients of order six and eight fail.
  const Model eq = ChangePsi(1, -0.7);
  for (const Coefficient &c : Coefficients())
    if (c.full) EXPECT_EQ(std::isfinite(Call(c.fn, eq)), c.slot <= 3) << c.name;
}

}  // namespace
