// Shared fixtures of the increment-moment tests: the reference points, the
// coefficient functions and evaluators as tables, and comparison helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "moments/coefficient_list.h"
#include "vestral.h"

namespace moment_test {

// One model triple.
struct Model {
  double delta;
  double params[4];  // beta, unused, unused, phi
  double psi[4];

  double beta() const { return params[0]; }
  double phi() const { return params[3]; }
};

// P1: beta 0.5, phi 0.3, psi -0.7, -1.31, -1.803, -2.1439, delta 1; P2 the same at delta 0.5.
inline Model P1() { return Model{1.0, {0.5, 0.0, 0.0, 0.3}, {-0.7, -1.31, -1.803, -2.1439}}; }
inline Model P2() {
  Model m = P1();
  m.delta = 0.5;
  return m;
}
inline Model AtDelta(double delta) {
  Model m = P1();
  m.delta = delta;
  return m;
}

using CoefficientFn = double (*)(const double *, const ModelParams, const PsiValues);

struct Coefficient {
  int slot;
  const char *name;
  CoefficientFn fn;
  bool full;
};

// The 60 coefficient functions in slot order.
inline const std::vector<Coefficient> &Coefficients() {
  static const std::vector<Coefficient> list = {
#define MOMENT_TEST_ENTRY(slot, name, kind) {slot, #name, &name, std::string(#kind) == "FULL"},
      VESTRAL_COEFFICIENT_LIST(MOMENT_TEST_ENTRY)
#undef MOMENT_TEST_ENTRY
  };
  return list;
}

inline const Coefficient &CoefficientNamed(const std::string &name) {
  for (const Coefficient &c : Coefficients())
    if (name == c.name) return c;
  ADD_FAILURE() << "no coefficient function " << name;
  return Coefficients().front();
}

inline double Call(CoefficientFn fn, const Model &m) { return fn(&m.delta, m.params, m.psi); }
inline double Call(const std::string &name, const Model &m) { return Call(CoefficientNamed(name).fn, m); }

// Number of squared-increment positions of the moment a function belongs to:
// the sum of its powers over 2 ("ComputeEG4G2G2cAD" -> 4).
inline int SquaredPositions(const std::string &name) {
  const std::size_t c = name.find('c', 9);
  int k = 0;
  for (std::size_t i = 9; i < c; ++i)
    if (name[i] >= '0' && name[i] <= '9') k += (name[i] - '0') / 2;
  return k;
}

// The 15 evaluators behind one signature: gaps in W, D, H order, as many as
// the moment has.
struct Evaluator {
  const char *name;
  int gapCount;
  double (*eval)(const double *gaps, const Model &m);
};

inline const std::vector<Evaluator> &Evaluators() {
  static const std::vector<Evaluator> list = {
      {"EG2", 0, [](const double *, const Model &m) { double o; EG2(&m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G2", 1, [](const double *g, const Model &m) { double o; EG2G2(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG4", 0, [](const double *, const Model &m) { double o; EG4(&m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G2G2", 2, [](const double *g, const Model &m) { double o; EG2G2G2(&g[0], &g[1], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG4G2", 1, [](const double *g, const Model &m) { double o; EG4G2(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G4", 1, [](const double *g, const Model &m) { double o; EG2G4(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG6", 0, [](const double *, const Model &m) { double o; EG6(&m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G2G2G2", 3, [](const double *g, const Model &m) { double o; EG2G2G2G2(&g[0], &g[1], &g[2], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG4G2G2", 2, [](const double *g, const Model &m) { double o; EG4G2G2(&g[0], &g[1], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G4G2", 2, [](const double *g, const Model &m) { double o; EG2G4G2(&g[0], &g[1], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG6G2", 1, [](const double *g, const Model &m) { double o; EG6G2(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G2G4", 2, [](const double *g, const Model &m) { double o; EG2G2G4(&g[0], &g[1], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG4G4", 1, [](const double *g, const Model &m) { double o; EG4G4(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG2G6", 1, [](const double *g, const Model &m) { double o; EG2G6(&g[0], &m.delta, m.params, m.psi, &o); return o; }},
      {"EG8", 0, [](const double *, const Model &m) { double o; EG8(&m.delta, m.params, m.psi, &o); return o; }},
  };
  return list;
}

inline const Evaluator &EvaluatorNamed(const std::string &name) {
  for (const Evaluator &e : Evaluators())
    if (name == e.name) return e;
  ADD_FAILURE() << "no evaluator " << name;
  return Evaluators().front();
}

inline double Evaluate(const std::string &name, std::vector<double> gaps, const Model &m) {
  const Evaluator &e = EvaluatorNamed(name);
  EXPECT_EQ(static_cast<int>(gaps.size()), e.gapCount) << name;
  gaps.resize(3, 0.0);
  return e.eval(gaps.data(), m);
}

// Relative agreement |actual - expected| <= tol * |expected|.
inline ::testing::AssertionResult NearRel(double actual, double expected, double tol) {
  const double err = std::fabs(actual - expected);
  if (std::isfinite(actual) && err <= tol * std::fabs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::scientific << std::setprecision(17) << actual << " vs "
                                       << expected << ": relative error " << std::setprecision(3)
                                       << err / std::fabs(expected) << " > " << tol;
}

inline bool SameBits(double a, double b) {
  std::uint64_t ua, ub;
  std::memcpy(&ua, &a, sizeof a);
  std::memcpy(&ub, &b, sizeof b);
  return ua == ub;
}

// Distance in units in the last place between two finite doubles: the number
// of doubles between them, counted across zero when their signs differ (so a
// sign error shows as a huge distance).
inline std::uint64_t UlpDistance(double a, double b) {
  const auto key = [](double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof x);
    const std::uint64_t sign = std::uint64_t{1} << 63;
    return (u & sign) ? sign - (u & ~sign) : sign + u;  // ordered like the doubles
  };
  const std::uint64_t ka = key(a), kb = key(b);
  return ka > kb ? ka - kb : kb - ka;
}

// How each product coefficient is formed: e = -((delta*beta)/psi1) and
// y = (delta*beta)/psi1 in place, the named coefficients called in order.
enum class Formed {
  Y2,       // y*y, no call
  E3,       // e*(e*e), no call
  Y4,       // (y*y)*(y*y), no call
  TimesE,   // a*e
  TimesY2,  // a*(y*y)
  Square,   // a*a, a called once
  BTimesA,  // calls a, then b; returns b*a
};

struct Product {
  const char *name;
  Formed formed;
  const char *a;
  const char *b;
};

inline const std::vector<Product> &Products() {
  static const std::vector<Product> list = {
      {"ComputeEG2G2c", Formed::Y2, nullptr, nullptr},
      {"ComputeEG2G2G2cAW", Formed::TimesE, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2cAD", Formed::TimesE, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2c", Formed::E3, nullptr, nullptr},
      {"ComputeEG4G2c", Formed::TimesE, "ComputeEG4c", nullptr},
      {"ComputeEG2G4c", Formed::TimesE, "ComputeEG4c", nullptr},
      {"ComputeEG2G2G2G2cAWAD", Formed::TimesE, "ComputeEG2G2G2cAWAD", nullptr},
      {"ComputeEG2G2G2G2cAWAH", Formed::Square, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2G2cAWBD", Formed::TimesE, "ComputeEG2G2G2cAWBD", nullptr},
      {"ComputeEG2G2G2G2cAW", Formed::TimesY2, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2G2cADAH", Formed::TimesE, "ComputeEG2G2G2cAWAD", nullptr},
      {"ComputeEG2G2G2G2cADBH", Formed::TimesE, "ComputeEG2G2G2cAWBD", nullptr},
      {"ComputeEG2G2G2G2cAD", Formed::TimesY2, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2G2cAH", Formed::TimesY2, "ComputeEG2G2cAW", nullptr},
      {"ComputeEG2G2G2G2c", Formed::Y4, nullptr, nullptr},
      {"ComputeEG4G2G2cAD", Formed::TimesE, "ComputeEG4G2cAD", nullptr},
      {"ComputeEG4G2G2cAH", Formed::BTimesA, "ComputeEG2G2cAW", "ComputeEG4c"},
      {"ComputeEG4G2G2cBD", Formed::TimesE, "ComputeEG4G2cBD", nullptr},
      {"ComputeEG4G2G2c", Formed::TimesY2, "ComputeEG4c", nullptr},
      {"ComputeEG2G4G2cAW", Formed::TimesE, "ComputeEG2G4cAW", nullptr},
      {"ComputeEG2G4G2cAH", Formed::TimesE, "ComputeEG4G2cAD", nullptr},
      {"ComputeEG2G4G2cBH", Formed::TimesE, "ComputeEG4G2cBD", nullptr},
      {"ComputeEG2G4G2c", Formed::TimesY2, "ComputeEG4c", nullptr},
      {"ComputeEG6G2c", Formed::TimesE, "ComputeEG6c", nullptr},
      {"ComputeEG2G2G4cAW", Formed::BTimesA, "ComputeEG2G2cAW", "ComputeEG4c"},
      {"ComputeEG2G2G4cAD", Formed::TimesE, "ComputeEG2G4cAW", nullptr},
      {"ComputeEG2G2G4c", Formed::TimesY2, "ComputeEG4c", nullptr},
      {"ComputeEG4G4c", Formed::Square, "ComputeEG4c", nullptr},
      {"ComputeEG2G6c", Formed::TimesE, "ComputeEG6c", nullptr},
  };
  return list;
}

// The full coefficients whose product a product coefficient is, with
// repetition ("ComputeEG2c" for every factor E[G^2]).
inline std::vector<std::string> FactorsOf(const Product &p) {
  const std::string e2 = "ComputeEG2c";
  switch (p.formed) {
    case Formed::Y2: return {e2, e2};
    case Formed::E3: return {e2, e2, e2};
    case Formed::Y4: return {e2, e2, e2, e2};
    case Formed::TimesE: return {p.a, e2};
    case Formed::TimesY2: return {p.a, e2, e2};
    case Formed::Square: return {p.a, p.a};
    case Formed::BTimesA: return {p.a, p.b};
  }
  return {};
}

// The product formed exactly as the table says, from the test's own calls.
inline double FormProduct(const Product &p, const Model &m) {
  const double e = -((m.delta * m.beta()) / m.psi[0]);
  const double y = (m.delta * m.beta()) / m.psi[0];
  switch (p.formed) {
    case Formed::Y2: return y * y;
    case Formed::E3: return e * (e * e);
    case Formed::Y4: return (y * y) * (y * y);
    case Formed::TimesE: return Call(p.a, m) * e;
    case Formed::TimesY2: return Call(p.a, m) * (y * y);
    case Formed::Square: { const double a = Call(p.a, m); return a * a; }
    case Formed::BTimesA: { const double a = Call(p.a, m); return Call(p.b, m) * a; }
  }
  return NAN;
}

// A 12-digit figure is a rounding of the exact value: it is met to half a unit
// of its last digit, at most 5e-12 relative.
constexpr double kPrintedTol = 5e-12;

// A coefficient's figures at P1 and P2 (12 digits, or the exact value where
// the library's printed figure is off it).
struct PointFigures {
  const char *name;
  double p1, p2;
};

inline void ExpectFigures(const std::vector<PointFigures> &table, double tol = kPrintedTol) {
  for (const PointFigures &f : table) {
    EXPECT_TRUE(NearRel(Call(f.name, P1()), f.p1, tol)) << f.name << " at P1";
    EXPECT_TRUE(NearRel(Call(f.name, P2()), f.p2, tol)) << f.name << " at P2";
  }
}

struct EvaluatorFigure {
  const char *evaluator;
  Model model;
  std::vector<double> gaps;
  double expected;
};

inline void ExpectEvaluatorFigures(const std::vector<EvaluatorFigure> &table, double tol = kPrintedTol) {
  for (const EvaluatorFigure &f : table) {
    std::ostringstream where;
    where << f.evaluator << " delta " << f.model.delta << " gaps";
    for (double g : f.gaps) where << " " << g;
    EXPECT_TRUE(NearRel(Evaluate(f.evaluator, f.gaps, f.model), f.expected, tol)) << where.str();
  }
}

inline Model WithPsi(Model m, int k, double value) {
  m.psi[k] = value;
  return m;
}
inline Model WithPhi(Model m, double value) {
  m.params[3] = value;
  return m;
}

// At a degenerate point, exactly the listed functions of a group are not
// finite (which infinity, or NaN, depends on the arrangement).
inline void ExpectNonFinite(const char *what, const Model &m, const std::vector<std::string> &group,
                            const std::vector<std::string> &nonFinite) {
  for (const std::string &f : group) {
    const bool expectBad = std::find(nonFinite.begin(), nonFinite.end(), f) != nonFinite.end();
    const double v = Call(f, m);
    EXPECT_EQ(!std::isfinite(v), expectBad) << what << ": " << f << " = " << v;
  }
}

}  // namespace moment_test
