// The term scheme: the term rule applied to the fifteen joint moments yields
// the coefficient list, and the splitting rule yields the factors of every
// product coefficient. Both rules are carried out here from their statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "moment_test_util.h"

namespace {

using moment_test::Coefficients;

struct JointMoment {
  const char *evaluator;
  std::vector<int> ks;  // half powers, latest factor first
  int full;
  int product;
};

// The table of joint moments, with its counts of full + product terms.
const std::vector<JointMoment> kMoments = {
    {"EG2", {1}, 1, 0},          {"EG2G2", {1, 1}, 1, 1},       {"EG4", {2}, 1, 0},
    {"EG2G2G2", {1, 1, 1}, 2, 3}, {"EG4G2", {2, 1}, 2, 1},       {"EG2G4", {1, 2}, 1, 1},
    {"EG6", {3}, 1, 0},          {"EG2G2G2G2", {1, 1, 1, 1}, 5, 9}, {"EG4G2G2", {2, 1, 1}, 5, 4},
    {"EG2G4G2", {1, 2, 1}, 3, 4}, {"EG6G2", {3, 1}, 3, 1},       {"EG2G2G4", {1, 1, 2}, 2, 3},
    {"EG4G4", {2, 2}, 2, 1},     {"EG2G6", {1, 3}, 1, 1},       {"EG8", {4}, 1, 0},
};

// A rate-gap pair: rate index 1..3 (A, B, C) and gap index 0..2 (W, D, H).
using Pair = std::pair<int, int>;

// The pairs of a term, ordered by rate letter, then gap letter.
std::vector<Pair> PairsOf(const std::vector<int> &ks, const std::vector<int> &rates) {
  std::vector<Pair> pairs;
  int position = 0;
  for (std::size_t j = 0; j < rates.size(); ++j) {
    position += ks[j];  // the gap after factor j follows this position
    if (rates[j] >= 1) pairs.emplace_back(rates[j], position - 1);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::string FunctionName(const std::vector<int> &ks, const std::vector<int> &rates) {
  std::string name = "ComputeEG";
  for (std::size_t j = 0; j < ks.size(); ++j) {
    if (j > 0) name += "G";
    name += std::to_string(2 * ks[j]);
  }
  name += "c";
  for (const Pair &p : PairsOf(ks, rates)) {
    name += static_cast<char>('A' + p.first - 1);
    name += "WDH"[p.second];
  }
  return name;
}

// Every rate tuple the term rule allows: m1 <= k1, mj <= m(j-1) + kj.
void EnumerateRates(const std::vector<int> &ks, std::vector<int> &rates,
                    std::vector<std::vector<int>> &found) {
  const std::size_t j = rates.size();
  if (j + 1 == ks.size() || ks.size() == 1) {
    found.push_back(rates);
    return;
  }
  const int bound = (j == 0 ? 0 : rates[j - 1]) + ks[j];
  for (int m = 0; m <= bound; ++m) {
    rates.push_back(m);
    EnumerateRates(ks, rates, found);
    rates.pop_back();
  }
}

struct Term {
  std::vector<int> rates;
  std::vector<Pair> pairs;
  std::string name;
  bool full;
};

// The terms of one moment in coefficient-list order: pairs compared one after
// the other, a name that begins a longer one standing after it.
std::vector<Term> TermsOf(const std::vector<int> &ks) {
  std::vector<std::vector<int>> tuples;
  std::vector<int> rates;
  EnumerateRates(ks, rates, tuples);
  std::vector<Term> terms;
  for (const std::vector<int> &r : tuples) {
    const bool full = std::all_of(r.begin(), r.end(), [](int m) { return m >= 1; });
    terms.push_back({r, PairsOf(ks, r), FunctionName(ks, r), full});
  }
  std::sort(terms.begin(), terms.end(), [](const Term &a, const Term &b) {
    const std::size_t n = std::min(a.pairs.size(), b.pairs.size());
    for (std::size_t i = 0; i < n; ++i)
      if (a.pairs[i] != b.pairs[i]) return a.pairs[i] < b.pairs[i];
    return a.pairs.size() > b.pairs.size();
  });
  return terms;
}

// The splitting rule at every zero rate index: the blocks between zeros, each
// a joint moment of its own with its positions numbered from 1.
std::vector<std::string> SplitFactors(const std::vector<int> &ks, const std::vector<int> &rates) {
  std::vector<std::string> factors;
  std::vector<int> blockKs, blockRates;
  for (std::size_t j = 0; j < ks.size(); ++j) {
    blockKs.push_back(ks[j]);
    const bool last = j + 1 == ks.size();
    if (last || rates[j] == 0) {
      factors.push_back(FunctionName(blockKs, blockRates));
      blockKs.clear();
      blockRates.clear();
    } else {
      blockRates.push_back(rates[j]);
    }
  }
  return factors;
}

TEST(TermRule, YieldsTheCoefficientListInOrder) {
  std::vector<std::pair<std::string, bool>> derived;
  for (const JointMoment &jm : kMoments)
    for (const Term &t : TermsOf(jm.ks)) derived.emplace_back(t.name, t.full);

  ASSERT_EQ(derived.size(), Coefficients().size());
  for (std::size_t i = 0; i < derived.size(); ++i) {
    EXPECT_EQ(derived[i].first, Coefficients()[i].name) << "slot " << i;
    EXPECT_EQ(Coefficients()[i].slot, static_cast<int>(i));
    EXPECT_EQ(derived[i].second, Coefficients()[i].full) << derived[i].first;
  }
  const auto fullCount = std::count_if(derived.begin(), derived.end(), [](auto &d) { return d.second; });
  EXPECT_EQ(fullCount, 31);
  EXPECT_EQ(static_cast<long>(derived.size()) - fullCount, 29);
  EXPECT_EQ(fullCount, vestral::kFullCoefficientCount);
  EXPECT_EQ(static_cast<int>(derived.size()), vestral::kCoefficientCount);
}

TEST(TermRule, CountsPerJointMoment) {
  for (const JointMoment &jm : kMoments) {
    int full = 0, product = 0;
    for (const Term &t : TermsOf(jm.ks)) (t.full ? full : product)++;
    EXPECT_EQ(full, jm.full) << jm.evaluator;
    EXPECT_EQ(product, jm.product) << jm.evaluator;
    // The function names carry the evaluator's name.
    for (const Term &t : TermsOf(jm.ks))
      EXPECT_EQ(t.name.substr(7, t.name.find('c', 9) - 7), jm.evaluator) << t.name;
  }
}

TEST(TermRule, NoRateIndexExceedsThree) {
  for (const JointMoment &jm : kMoments)
    for (const Term &t : TermsOf(jm.ks))
      for (int m : t.rates) EXPECT_LE(m, 3) << t.name;
}

// Every product coefficient is the product of full coefficients that the
// splitting rule names; the table the product tests use must agree with it.
TEST(SplittingRule, ProductTableNamesTheRightFactors) {
  std::vector<std::string> productNames;
  for (const JointMoment &jm : kMoments) {
    for (const Term &t : TermsOf(jm.ks)) {
      if (t.full) continue;
      productNames.push_back(t.name);
      std::vector<std::string> derived = SplitFactors(jm.ks, t.rates);
      for (const std::string &f : derived) EXPECT_TRUE(moment_test::CoefficientNamed(f).full) << f;
      const moment_test::Product *entry = nullptr;
      for (const moment_test::Product &p : moment_test::Products())
        if (t.name == p.name) entry = &p;
      ASSERT_NE(entry, nullptr) << t.name;
      std::vector<std::string> tabled = moment_test::FactorsOf(*entry);
      std::sort(derived.begin(), derived.end());
      std::sort(tabled.begin(), tabled.end());
      EXPECT_EQ(derived, tabled) << t.name;
    }
  }
  EXPECT_EQ(productNames.size(), moment_test::Products().size());
}

// The block's own gap letters: the G^4 G^2 block of a G^2 G^4 G^2 term has its
// gap after its own position 2.
TEST(SplittingRule, BlocksNameTheirGapsFromTheirOwnPositions) {
  EXPECT_EQ(SplitFactors({1, 2, 1}, {0, 1}), (std::vector<std::string>{"ComputeEG2c", "ComputeEG4G2cAD"}));
  EXPECT_EQ(SplitFactors({1, 1, 1, 1}, {0, 1, 2}),
            (std::vector<std::string>{"ComputeEG2c", "ComputeEG2G2G2cAWBD"}));
  EXPECT_EQ(SplitFactors({1, 1, 2}, {0, 1}), (std::vector<std::string>{"ComputeEG2c", "ComputeEG2G4cAW"}));
}

}  // namespace
