// Product coefficients: each is formed from its factors exactly as the
// splitting rule's table says, agrees with the product of its separately
// computed factors to an ulp, and the products named equal are equal bit for
// bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "moment_test_util.h"

namespace {

using moment_test::Call;
using moment_test::FactorsOf;
using moment_test::FormProduct;
using moment_test::kPrintedTol;
using moment_test::Model;
using moment_test::NearRel;
using moment_test::P1;
using moment_test::P2;
using moment_test::Product;
using moment_test::Products;
using moment_test::SameBits;
using moment_test::UlpDistance;

// Admissible points away from P1: rates from a jump measure with a few point
// masses, psi_k = -eta k + sum lambda ((1 + phi y^2)^k - 1).
std::vector<Model> RandomPoints(int count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Model> points;
  while (static_cast<int>(points.size()) < count) {
    const double eta = 0.5 + 2.0 * u(rng);
    const double phi = 0.05 + 0.6 * u(rng);
    double psi[4];
    for (int k = 1; k <= 4; ++k) psi[k - 1] = -eta * k;
    for (int i = 0; i < 2; ++i) {
      const double lambda = 0.2 + u(rng), y = 0.3 + 1.2 * u(rng);
      for (int k = 1; k <= 4; ++k) psi[k - 1] += lambda * (std::pow(1 + phi * y * y, k) - 1);
    }
    if (psi[3] >= 0 || psi[0] - psi[1] < 0.1 || psi[1] - psi[2] < 0.1) continue;
    Model m{0.1 + 2.0 * u(rng), {0.1 + 1.9 * u(rng), 0, 0, phi}, {psi[0], psi[1], psi[2], psi[3]}};
    points.push_back(m);
  }
  return points;
}

double ProductOfFactors(const Product &p, const Model &m) {
  double v = 1.0;
  bool first = true;
  for (const std::string &f : FactorsOf(p)) {
    v = first ? Call(f, m) : v * Call(f, m);
    first = false;
  }
  return v;
}

// The matrix code forms these values from its own table slots the same way,
// so each must be the double the table's formation gives.
TEST(ProductCoefficients, FormedAsTheSplittingTableSays) {
  std::vector<Model> points = RandomPoints(20, 11);
  points.push_back(P1());
  points.push_back(P2());
  for (const Model &m : points)
    for (const Product &p : Products()) {
      const double v = Call(p.name, m), formed = FormProduct(p, m);
      EXPECT_TRUE(SameBits(v, formed)) << p.name << ": " << v << " vs " << formed;
    }
}

// At P1 and P2 within one ulp of the product of the separately computed
// factors; elsewhere the two roundings of a three- or four-factor product may
// fall two ulps apart.
TEST(ProductCoefficients, WithinAnUlpOfTheirFactors) {
  for (const Model &m : {P1(), P2()})
    for (const Product &p : Products())
      EXPECT_LE(UlpDistance(Call(p.name, m), ProductOfFactors(p, m)), 1u) << p.name << " delta " << m.delta;
  for (const Model &m : RandomPoints(40, 5))
    for (const Product &p : Products())
      EXPECT_LE(UlpDistance(Call(p.name, m), ProductOfFactors(p, m)), 2u) << p.name << " delta " << m.delta;
}

TEST(ProductCoefficients, PrintedProductAtP1) {
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2G2G2cADBH", P1()), 0.0532206216122, kPrintedTol));
  EXPECT_TRUE(NearRel(Call("ComputeEG2G2G2cAWBD", P1()), 0.0745088702571, kPrintedTol));
}

// Products of the same blocks in another order are the same double.
TEST(ProductCoefficients, EqualProductsAreEqualBitForBit) {
  const std::vector<std::vector<const char *>> groups = {
      {"ComputeEG2G2G2cAW", "ComputeEG2G2G2cAD"},
      {"ComputeEG4G2c", "ComputeEG2G4c"},
      {"ComputeEG2G2G2G2cAWAD", "ComputeEG2G2G2G2cADAH"},
      {"ComputeEG2G2G2G2cAWBD", "ComputeEG2G2G2G2cADBH"},
      {"ComputeEG2G2G2G2cAW", "ComputeEG2G2G2G2cAD", "ComputeEG2G2G2G2cAH"},
      {"ComputeEG4G2G2cAD", "ComputeEG2G4G2cAH"},
      {"ComputeEG4G2G2cBD", "ComputeEG2G4G2cBH"},
      {"ComputeEG4G2G2cAH", "ComputeEG2G2G4cAW"},
      {"ComputeEG2G4G2cAW", "ComputeEG2G2G4cAD"},
      {"ComputeEG4G2G2c", "ComputeEG2G4G2c", "ComputeEG2G2G4c"},
      {"ComputeEG6G2c", "ComputeEG2G6c"},
  };
  std::vector<Model> points = RandomPoints(30, 3);
  points.push_back(P1());
  points.push_back(P2());
  Model tiny = P1();
  tiny.delta = 1e-5;
  points.push_back(tiny);
  for (const Model &m : points)
    for (const auto &g : groups) {
      const double first = Call(g[0], m);
      for (std::size_t i = 1; i < g.size(); ++i)
        EXPECT_TRUE(SameBits(Call(g[i], m), first)) << g[i] << " vs " << g[0] << " at delta " << m.delta;
    }
}

// Printed values of the equal pairs at P1 and P2.
TEST(ProductCoefficients, PrintedValues) {
  struct Case {
    const char *name;
    double p1, p2;
  };
  const std::vector<Case> cases = {
      {"ComputeEG2G2G2cAW", 0.147766712152, 0.0179165213840},
      {"ComputeEG2G2G2c", 0.364431486880, 0.0455539358601},
      {"ComputeEG4G2c", 1.82428703916, 0.281533274525},
      {"ComputeEG2G2G2G2cAWAD", 0.209365013705, 0.0126926176081},
      {"ComputeEG2G2G2G2cAWBD", 0.0532206216122, 0.00307204325056},
      {"ComputeEG2G2G2G2cAWAH", 0.0427966023917, 0.00251665362986},
      {"ComputeEG2G2G2G2cAW", 0.105547651537, 0.00639875763713},
      {"ComputeEG2G2G2G2c", 0.260308204915, 0.0162692628072},
      {"ComputeEG4G2G2cAD", 1.15093575519, 0.0855462889767},
      {"ComputeEG4G2G2cAH", 0.528355039685, 0.0395457199572},
      {"ComputeEG4G2G2cBD", 0.199686052599, 0.0139154441419},
      {"ComputeEG4G2G2c", 1.30306217083, 0.100547598045},
      {"ComputeEG2G4G2cAW", 1.16793826896, 0.0819912569572},
      {"ComputeEG6G2c", 16.0213976227, 1.55746058344},
      {"ComputeEG4G4c", 6.52292547446, 0.621406119771},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(NearRel(Call(c.name, P1()), c.p1, kPrintedTol)) << c.name << " at P1";
    EXPECT_TRUE(NearRel(Call(c.name, P2()), c.p2, kPrintedTol)) << c.name << " at P2";
  }
}

}  // namespace
