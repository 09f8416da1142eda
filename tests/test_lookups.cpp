// The moment look-ups moment4, moment6, moment8 and their inline cores.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "matrices/lookups.h"
#include "matrices/tables.h"
#include "matrix_test_support.h"
#include "moments/coefficient_list.h"
#include "vestral.h"

namespace {

// Comparing the copied bits is stricter than ==: it tells 0.0 from -0.0, and two NaNs agree if
// their bits do, so a difference of one rounding step shows. memcpy reads the representation
// without breaking the aliasing rules.
std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The expected value must not be zero, since it is the divisor. A NaN result stays NaN here and so
// fails the EXPECT_LE checks that receive it.
double relativeError(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// Turns each entry of the coefficient list into its quoted name. The index argument is dropped, so
// kSlotNames[i] names slot i only as long as the list runs in slot order without gaps.
#define VESTRAL_TEST_LIST_NAME(index, name, kind) #name,
const char *const kSlotNames[] = {VESTRAL_COEFFICIENT_LIST(VESTRAL_TEST_LIST_NAME)};
#undef VESTRAL_TEST_LIST_NAME

// ---------------------------------------------------------------------------
// The case tables, transcribed as data: for each coincidence case the joint
// moment and its terms in accumulation order, each a slot and the term's
// rate-gap pairs as they stand in its name.

struct Term {
  // Index into the moment table, and into kSlotNames for the name check.
  int slot;
  // Two letters a pair, rate first and gap second: "AWBD" means rate A over gap W times rate B
  // over gap D.
  const char *pairs;  // "" for the constant term
};

struct Case {
  // Must equal the entry's position in its vector: checkAgainstCaseTables and the sorting test
  // pick a case by position, while this field is only printed in a failure message.
  int coincidence;
  const char *moment;  // EG... of the joint moment
  std::vector<Term> terms;
};

// The code adds 1 when W is zero and 2 when D is zero, and a gap that is zero never appears in
// that case's pairs. The term order is part of the data: the comparison is bit for bit, and adding
// the same terms in another order can round differently.
const std::vector<Case> kMoment6Cases = {
    {0, "EG2G2G2", {{6, "AW"}, {8, ""}, {7, "AD"}, {4, "AWAD"}, {5, "AWBD"}}},
    {1, "EG4G2", {{11, ""}, {9, "AD"}, {10, "BD"}}},
    {2, "EG2G4", {{12, "AW"}, {13, ""}}},
    {3, "EG6", {{14, ""}}},
};

// As for the triples, with 4 added when H is zero. Case 3, for instance, has W = D = 0, so its
// terms use H alone; case 7 has no gap left and is the bare constant in slot 59.
const std::vector<Case> kMoment8Cases = {
    {0,
     "EG2G2G2G2",
     {{23, "AW"},
      {28, ""},
      {26, "AD"},
      {17, "AWAD"},
      {22, "AWBD"},
      {27, "AH"},
      {19, "AWAH"},
      {24, "ADAH"},
      {15, "AWADAH"},
      {18, "AWAHBD"},
      {25, "ADBH"},
      {16, "AWADBH"},
      {20, "AWBDBH"},
      {21, "AWBDCH"}}},
    {1,
     "EG4G2G2",
     {{37, ""},
      {31, "AD"},
      {36, "BD"},
      {33, "AH"},
      {29, "ADAH"},
      {32, "AHBD"},
      {30, "ADBH"},
      {34, "BDBH"},
      {35, "BDCH"}}},
    {2, "EG2G4G2", {{41, "AW"}, {44, ""}, {42, "AH"}, {38, "AWAH"}, {43, "BH"}, {39, "AWBH"}, {40, "AWCH"}}},
    {3, "EG6G2", {{45, "AH"}, {48, ""}, {46, "BH"}, {47, "CH"}}},
    {4, "EG2G2G4", {{51, "AW"}, {53, ""}, {52, "AD"}, {49, "AWAD"}, {50, "AWBD"}}},
    {5, "EG4G4", {{56, ""}, {54, "AD"}, {55, "BD"}}},
    {6, "EG2G6", {{57, "AW"}, {58, ""}}},
    {7, "EG8", {{59, ""}}},
};

// Distances between neighbouring sorted indices, W between the two largest, D next below and H
// lowest. They are 64 bits wide because two 32-bit indices can lie up to 2^32 - 1 apart. H stays 0
// for a triple.
struct Gaps {
  std::int64_t W = 0, D = 0, H = 0;
};

// The value by the rule: slot times E_rate(gap) for each pair, taken in the gap
// order W, D, H; terms added left to right.
double caseValue(const Case &c, const Gaps &gaps, const double *psiExp, const double *table) {
  double sum = 0.0;
  for (std::size_t i = 0; i < c.terms.size(); ++i) {
    const std::string pairs = c.terms[i].pairs;
    double value = table[c.terms[i].slot];
    // The outer loop fixes the order of the multiplications, which may differ from the order in
    // the name. Slot 18 with "AWAHBD" is formed as ((m * A(W)) * B(D)) * A(H), and regrouping
    // these factors could change the last bit.
    for (char gapLetter : {'W', 'D', 'H'}) {
      // For an empty string the condition is false at once, because 0 + 1 < 0 fails, and the
      // constant term remains the bare slot value.
      for (std::size_t p = 0; p + 1 < pairs.size(); p += 2) {
        if (pairs[p + 1] != gapLetter) continue;
        const std::int64_t gap = gapLetter == 'W' ? gaps.W : gapLetter == 'D' ? gaps.D : gaps.H;
        // Row gap of the exponential table starts at 3 * gap, with the columns for rates A, B and
        // C in that order.
        value = value * psiExp[3 * gap + (pairs[p] - 'A')];
      }
    }
    // The first term starts the sum instead of being added to 0.0, which would turn a negative
    // zero into a positive one.
    sum = i == 0 ? value : sum + value;
  }
  return sum;
}

// Guards the transcription: slot 5 with pairs "AWBD" in the EG2G2G2 case must be named
// ComputeEG2G2G2cAWBD in the library's list. The order of the terms is not covered here but by the
// bit-for-bit tests below.
TEST(CaseTables, SlotsBelongToTheirJointMoments) {
  for (const auto *cases : {&kMoment6Cases, &kMoment8Cases})
    for (const Case &c : *cases)
      for (const Term &t : c.terms)
        EXPECT_EQ(std::string(kSlotNames[t.slot]), std::string("Compute") + c.moment + "c" + t.pairs)
            << "case " << c.coincidence << " slot " << t.slot;
}

// ---------------------------------------------------------------------------
// Synthetic tables: distinct slot values and exponential rows, row 0 NaN so
// that a read of a zero gap shows in the result.

struct SyntheticTables {
  // Row r serves a gap of r steps, so the index sets used with these tables must keep neighbouring
  // sorted indices at most 31 apart.
  static constexpr int kRows = 32;
  std::vector<double> psiExp = std::vector<double>(3 * kRows);
  std::vector<double> moments = std::vector<double>(vestral::kMomentTableSize);

  SyntheticTables() {
    // The fixed start makes every instance hold the same numbers, so a failure repeats from run to
    // run. The unsigned arithmetic wraps modulo 2^64 by definition.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Dropping 11 bits leaves a 53-bit integer, which a double holds exactly; scaling by 2^-53
      // is exact too, so 1.0 is never reached.
      return static_cast<double>(state >> 11) * 0x1.0p-53;  // [0, 1)
    };
    // Values lie in [0.25, 2.25) and the exponentials in [0.01, 0.99). With everything positive,
    // no term vanishes or cancels, so a missing term or a wrong slot should show in the sum.
    for (double &m : moments) m = 0.25 + 2.0 * next();
    for (int k = 0; k < 3; ++k) psiExp[k] = std::numeric_limits<double>::quiet_NaN();
    for (int i = 3; i < 3 * kRows; ++i) psiExp[i] = 0.01 + 0.98 * next();
  }
};

// Takes its argument by value, so sorting does not disturb the caller's order. For {6, 0, 3, 5}
// the sorted indices 0, 3, 5, 6 give H = 3, D = 2, W = 1. Any size other than three is read as
// four indices.
Gaps gapsOf(std::vector<std::int32_t> indices) {
  std::sort(indices.begin(), indices.end());
  Gaps g;
  if (indices.size() == 3) {
    // Widened before the subtraction: INT32_MAX - INT32_MIN does not fit 32 bits, and signed
    // overflow is undefined.
    g.D = std::int64_t{indices[1]} - indices[0];
    g.W = std::int64_t{indices[2]} - indices[1];
  } else {
    g.H = std::int64_t{indices[1]} - indices[0];
    g.D = std::int64_t{indices[2]} - indices[1];
    g.W = std::int64_t{indices[3]} - indices[2];
  }
  return g;
}

int coincidenceOf(const Gaps &g, std::size_t count) {
  // One bit for each vanishing gap. {3, 0, 3, 3} sorts to 0, 3, 3, 3, so W and D are zero and the
  // code is 3. H has to be ignored for a triple, where it is always 0 and would push the code past
  // the four cases.
  return (g.W == 0) + 2 * (g.D == 0) + (count == 4 ? 4 * (g.H == 0) : 0);
}

// Index sets of small span (negative ones included) drawn so that every case
// occurs many times.
std::vector<std::vector<std::int32_t>> indexSets(std::size_t count, int howMany) {
  std::vector<std::vector<std::int32_t>> sets;
  // A fixed seed again, so the same sets are drawn on each run and the case counts checked later
  // do not vary.
  std::uint64_t state = 12345;
  for (int n = 0; n < howMany; ++n) {
    std::vector<std::int32_t> s(count);
    for (auto &t : s) {
      // The draw uses the high bits of the state, because the low bits of a generator modulo a
      // power of two repeat with short periods.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Every other set from -1 .. 1, so that full coincidences are common.
      t = n % 2 == 0 ? static_cast<std::int32_t>((state >> 33) % 13) - 6 : static_cast<std::int32_t>((state >> 33) % 3) - 1;
    }
    sets.push_back(s);
  }
  return sets;
}

TEST(Moment4, FollowsItsRuleBitForBit) {
  const SyntheticTables t;
  const double *m = t.moments.data();
  for (std::int32_t lag = -(SyntheticTables::kRows - 1); lag < SyntheticTables::kRows; ++lag) {
    // The range of lags stays within the synthetic rows, so negating cannot overflow here. The
    // extreme lags are tested separately on the sparse mapping.
    const std::int32_t g = lag < 0 ? -lag : lag;
    // A zero lag must take the fourth-moment slot and leave the table alone: row 0 is NaN, so a
    // product with it would spoil the result. For other lags the product comes first and the
    // constant is added to it.
    const double want = g == 0 ? m[vestral::slot::eg4c]
                               : m[vestral::slot::eg2G2cAW] * t.psiExp[3 * g] + m[vestral::slot::eg2G2c];
    EXPECT_EQ(bitsOf(moment4(lag, t.psiExp.data(), m)), bitsOf(want)) << "lag " << lag;
    EXPECT_EQ(bitsOf(vestral::moment4Core(lag, t.psiExp.data(), m)), bitsOf(want)) << "lag " << lag;
  }
}

void checkAgainstCaseTables(std::size_t count, const std::vector<Case> &cases) {
  const SyntheticTables t;
  std::vector<int> seen(cases.size(), 0);
  for (const auto &set : indexSets(count, 4000)) {
    const Gaps gaps = gapsOf(set);
    const int c = coincidenceOf(gaps, count);
    ++seen[c];
    const double want = caseValue(cases[c], gaps, t.psiExp.data(), t.moments.data());
    // The look-ups sort their argument in place. Each gets its own copy, as otherwise the core
    // would be handed indices the exported function had already sorted.
    std::vector<std::int32_t> a = set, b = set;
    const double exported = count == 3 ? moment6(a.data(), t.psiExp.data(), t.moments.data())
                                       : moment8(a.data(), t.psiExp.data(), t.moments.data());
    const double core = count == 3 ? vestral::moment6Core(b.data(), t.psiExp.data(), t.moments.data())
                                   : vestral::moment8Core(b.data(), t.psiExp.data(), t.moments.data());
    // ASSERT leaves the function at the first mismatch, so a broken case does not print thousands
    // of failures.
    ASSERT_EQ(bitsOf(exported), bitsOf(want)) << "case " << c << " first index " << set[0];
    ASSERT_EQ(bitsOf(core), bitsOf(want)) << "case " << c;
  }
  // The rarest case is full coincidence of four indices. Three possible values give it with chance
  // 3/81, about 74 times in 2000 sets, while the 13-value sets add about one more; 50 leaves some
  // margin.
  for (std::size_t c = 0; c < cases.size(); ++c) EXPECT_GE(seen[c], 50) << "case " << c << " barely drawn";
}

TEST(Moment6, EveryCaseFollowsItsTermTableBitForBit) { checkAgainstCaseTables(3, kMoment6Cases); }
TEST(Moment8, EveryCaseFollowsItsTermTableBitForBit) { checkAgainstCaseTables(4, kMoment8Cases); }

// ---------------------------------------------------------------------------
// Order of the indices

const std::vector<std::vector<std::int32_t>> kTriples = {
    {5, 2, 7}, {1, 4, 4}, {6, 3, 3}, {2, 2, 2}, {-5, 3, -1}, {-4, -4, -9}, {-2, 0, -2}, {-7, -7, -7}, {0, -3, 3},
};
// The first eight sets take cases 0 to 7 in turn, and the rest revisit some of them with negative
// indices. checkEveryPermutation fails if a case is left without a set.
const std::vector<std::vector<std::int32_t>> kQuads = {
    {6, 0, 3, 5},    {5, 0, 5, 3},   {4, 3, 3, 0},   {3, 0, 3, 3},   {2, 0, 3, 0},    {0, 2, 0, 2},
    {1, 0, 0, 0},    {4, 4, 4, 4},   {-3, 2, -8, 0}, {-1, -6, -1, 4}, {-2, -5, -5, 1}, {-4, -4, -4, 2},
    {-9, 1, -9, -5}, {-3, 3, -3, 3}, {-6, -6, -2, -2}, {-1, -1, -1, -1},
};

// Compares the bits for every ordering with those of the first ordering, so it proves symmetry and
// not the value itself, which the case tables check.
template <std::size_t N>
void checkEveryPermutation(const std::vector<std::vector<std::int32_t>> &sets) {
  const SyntheticTables t;
  std::vector<int> casesSeen(N == 3 ? 4 : 8, 0);
  for (const auto &set : sets) {
    std::vector<std::int32_t> sorted = set;
    std::sort(sorted.begin(), sorted.end());
    casesSeen[coincidenceOf(gapsOf(set), N)] = 1;
    std::array<int, N> order;
    // Positions are permuted, not values: {2, 2, 2} would have a single arrangement by value, and
    // the count of 6 or 24 below would fail. next_permutation visits them all only when it starts
    // from ascending order.
    for (std::size_t i = 0; i < N; ++i) order[i] = static_cast<int>(i);
    bool first = true;
    std::uint64_t reference = 0;
    int permutations = 0;
    do {
      std::int32_t indices[N];
      // Rebuilt on each pass, since the look-up leaves the array sorted.
      for (std::size_t i = 0; i < N; ++i) indices[i] = set[order[i]];
      const double v = N == 3 ? moment6(indices, t.psiExp.data(), t.moments.data())
                              : moment8(indices, t.psiExp.data(), t.moments.data());
      if (first) reference = bitsOf(v);
      first = false;
      EXPECT_EQ(bitsOf(v), reference) << "set starting " << set[0] << ", permutation " << permutations;
      EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), indices)) << "permutation " << permutations;
      ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(permutations, N == 3 ? 6 : 24);
  }
  for (std::size_t c = 0; c < casesSeen.size(); ++c) EXPECT_TRUE(casesSeen[c]) << "case " << c << " not covered";
}

TEST(Moment6, EveryPermutationGivesTheSameValueAndSortedTriple) { checkEveryPermutation<3>(kTriples); }
TEST(Moment8, EveryPermutationGivesTheSameValueAndSortedQuad) { checkEveryPermutation<4>(kQuads); }

// The branch-free exchange must sort the whole 32-bit range, the extremes
// included; the gaps here stay small.
TEST(Sorting, ExtremeIndices) {
  const SyntheticTables t;
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  // An exchange that compares by the sign of a 32-bit difference could overflow on indices far
  // apart, and shortcuts with negation fail at the minimum. These sets sit at both ends of the
  // range, and the last one straddles zero.
  const std::vector<std::vector<std::int32_t>> quads = {
      {lo + 3, lo, lo + 1, lo + 3}, {hi, hi - 2, hi - 5, hi}, {lo, lo, lo, lo}, {hi, hi, hi, hi}, {-1, 0, -2, 1}};
  for (const auto &q : quads) {
    std::vector<std::int32_t> sorted = q;
    std::sort(sorted.begin(), sorted.end());
    // The first quad sorts to lo, lo + 1, lo + 3, lo + 3, which gives H = 1, D = 2, W = 0 and
    // therefore case 1.
    const double want = caseValue(kMoment8Cases[coincidenceOf(gapsOf(q), 4)], gapsOf(q), t.psiExp.data(), t.moments.data());
    std::vector<std::int32_t> order = {0, 1, 2, 3};
    do {
      std::int32_t indices[4] = {q[order[0]], q[order[1]], q[order[2]], q[order[3]]};
      EXPECT_EQ(bitsOf(moment8(indices, t.psiExp.data(), t.moments.data())), bitsOf(want));
      EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), indices));
    } while (std::next_permutation(order.begin(), order.end()));
  }
  const std::vector<std::vector<std::int32_t>> triples = {{lo + 2, lo, lo}, {hi, hi - 4, hi - 1}, {lo, lo, lo}, {hi, hi, hi}};
  for (const auto &tr : triples) {
    std::vector<std::int32_t> sorted = tr;
    std::sort(sorted.begin(), sorted.end());
    const double want = caseValue(kMoment6Cases[coincidenceOf(gapsOf(tr), 3)], gapsOf(tr), t.psiExp.data(), t.moments.data());
    std::vector<std::int32_t> order = {0, 1, 2};
    do {
      std::int32_t indices[3] = {tr[order[0]], tr[order[1]], tr[order[2]]};
      EXPECT_EQ(bitsOf(moment6(indices, t.psiExp.data(), t.moments.data())), bitsOf(want));
      EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), indices));
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Gaps of 2^31 and 2^32 - 1 rows: |INT32_MIN| and the distance between the
// extreme indices do not fit 32 bits. A sparse mapping stands in for the
// table; only the pages of the rows read are touched.
TEST(Sorting, GapsBeyondThirtyTwoBitsReadTheRightRow) {
  // The largest gap is 2^32 - 1, so 2^32 rows are needed. At three doubles a row that makes 3 *
  // 2^32 * 8 bytes, or 96 GiB of address space.
  const std::uint64_t rows = (std::uint64_t{1} << 32);
  const std::size_t bytes = static_cast<std::size_t>(3 * rows * sizeof(double));
  // Anonymous pages read as zero until written. A look-up that lands on another row inside the
  // mapping therefore loses its exponential terms and misses the expected sum.
  void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "no room for a sparse 96 GiB mapping";
  double *psiExp = static_cast<double *>(map);
  const std::uint64_t rowMin = std::uint64_t{1} << 31;  // |INT32_MIN|
  const std::uint64_t rowFar = rows - 1;                 // INT32_MAX - INT32_MIN
  const std::uint64_t rowMax = rowMin - 1;               // INT32_MAX
  for (int k = 0; k < 3; ++k) {
    // Every row and column gets its own exact binary fraction: columns A, B, C of rowMin hold 0.5,
    // 1.5 and 2.5. The factors expected below thus tell both which row and which column was read.
    psiExp[3 * rowMin + k] = 0.5 + k;
    psiExp[3 * rowFar + k] = 0.25 + k;
    psiExp[3 * rowMax + k] = 0.125 + k;
  }
  const SyntheticTables t;
  const double *m = t.moments.data();
  using namespace vestral::slot;
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();

  // The row is the magnitude of the lag, 2^31, which negation in 32 bits cannot produce.
  EXPECT_EQ(moment4(lo, psiExp, m), m[eg2G2cAW] * 0.5 + m[eg2G2c]);
  EXPECT_EQ(moment4(hi, psiExp, m), m[eg2G2cAW] * 0.125 + m[eg2G2c]);
  EXPECT_EQ(moment4(-hi, psiExp, m), m[eg2G2cAW] * 0.125 + m[eg2G2c]);

  // Sorted, this is lo, hi, hi, so W = 0 and the factors 0.25 and 1.25 come from columns A and B
  // of rowFar.
  std::int32_t triple[3] = {hi, lo, hi};  // case 1, D = 2^32 - 1
  EXPECT_EQ(moment6(triple, psiExp, m), (m[eg4G2c] + m[eg4G2cAD] * 0.25) + m[eg4G2cBD] * 1.25);
  std::int32_t quad[4] = {hi, lo, lo, hi};  // case 5, D = 2^32 - 1
  EXPECT_EQ(moment8(quad, psiExp, m), (m[eg4G4c] + m[eg4G4cAD] * 0.25) + m[eg4G4cBD] * 1.25);
  std::int32_t quad2[4] = {0, lo, 0, 0};  // case 3, H = 2^31
  // The brackets spell out the accumulation order of case 3, where the A term comes before the
  // constant.
  EXPECT_EQ(moment8(quad2, psiExp, m),
            ((m[eg6G2cAH] * 0.5 + m[eg6G2c]) + m[eg6G2cBH] * 1.5) + m[eg6G2cCH] * 2.5);
  // Reached even after a mismatch, because the EXPECT macros above record a failure and carry on;
  // an ASSERT would return with the mapping still in place.
  munmap(map, bytes);
}

// ---------------------------------------------------------------------------
// The look-ups on the tables of a request

// The tables a lag-loop entry point builds for the point.
using Point = vestral_test::ModelPoint;
using RequestTables = vestral_test::Tables;
using vestral_test::kP1;
using vestral_test::kP2;

struct Figure {
  std::vector<std::int32_t> indices;  // one element: a lag of moment4
  // Expected values at the points kP1 and kP2. The tolerance below is relative and shared by both.
  double p1, p2;
  double tolerance;
};

// Printed figures carry the errors of the direct evaluations of the order-six
// and order-eight coefficients: order-six figures at 1e-10, order-eight ones
// at 1e-7 (the eighth moment itself is 1e-9 off at P1, 1e-8 at P2).
const Figure kFigures[] = {
    {{0}, 2.55400185483, 0.788293168670, 5e-12},
    {{1}, 0.612934370335, 0.162902586248, 5e-12},
    {{-3}, 0.535537058931, 0.145106088470, 5e-12},
    {{3}, 0.535537058931, 0.145106088470, 5e-12},
    {{5, 2, 7}, 0.428177405269, 0.0674951678679, 1e-10},
    {{1, 4, 4}, 2.02709390799, 0.370814654743, 1e-10},
    {{6, 3, 3}, 2.02451720753, 0.361870415063, 1e-10},
    {{2, 2, 2}, 22.4299566717, 4.36088963363, 1e-10},
    {{6, 0, 3, 5}, 0.396167335936, 0.0389826465836, 1e-7},
    {{5, 0, 5, 3}, 1.74744044701, 0.201580135640, 1e-7},
    {{4, 3, 3, 0}, 2.18262033318, 0.239256178492, 1e-7},
    {{3, 0, 3, 3}, 19.0686951797, 2.43394062057, 1e-7},
    {{2, 0, 3, 0}, 2.19576028131, 0.246189086900, 1e-7},
    {{0, 2, 0, 2}, 10.1063933625, 1.29523389430, 1e-7},
    {{1, 0, 0, 0}, 28.7418718405, 3.14010898063, 1e-7},
    {{4, 4, 4, 4}, 403.327561817, 50.9106235979, 1e-7},
};

// The number of indices chooses the look-up. Passing the vector by value keeps the in-place sort
// away from the constant figure tables and from sets that are used again.
double lookUp(std::vector<std::int32_t> indices, const RequestTables &t) {
  switch (indices.size()) {
    case 1: return moment4(indices[0], t.psiExp.data(), t.moments.data());
    case 3: return moment6(indices.data(), t.psiExp.data(), t.moments.data());
    default: return moment8(indices.data(), t.psiExp.data(), t.moments.data());
  }
}

TEST(LookUps, FiguresAtP1AndP2) {
  const RequestTables p1(kP1, 8), p2(kP2, 8);
  for (const Figure &f : kFigures) {
    EXPECT_LE(relativeError(lookUp(f.indices, p1), f.p1), f.tolerance) << "P1, first index " << f.indices[0];
    EXPECT_LE(relativeError(lookUp(f.indices, p2), f.p2), f.tolerance) << "P2, first index " << f.indices[0];
  }
  // The returned values are ignored here: these calls check that the caller's own array comes back
  // in ascending order.
  std::int32_t triple[3] = {5, 2, 7};
  moment6(triple, p1.psiExp.data(), p1.moments.data());
  EXPECT_EQ(triple[0], 2);
  EXPECT_EQ(triple[1], 5);
  EXPECT_EQ(triple[2], 7);
  std::int32_t quad[4] = {6, 0, 3, 5};
  moment8(quad, p1.psiExp.data(), p1.moments.data());
  EXPECT_EQ(quad[0], 0);
  EXPECT_EQ(quad[1], 3);
  EXPECT_EQ(quad[2], 5);
  EXPECT_EQ(quad[3], 6);
}


// The evaluator of the joint moment of a coincidence case at the gaps times
// delta.
double evaluatorValue(const std::vector<std::int32_t> &indices, const Point &p) {
  const Gaps g = gapsOf(indices);
  // The evaluators take gaps as times, not as numbers of steps, hence the factor delta.
  const double W = static_cast<double>(g.W) * p.delta, D = static_cast<double>(g.D) * p.delta,
               H = static_cast<double>(g.H) * p.delta;
  const double *d = &p.delta;
  // If an evaluator left its output unwritten, the NaN would fail the comparison in the calling
  // test.
  double out = std::numeric_limits<double>::quiet_NaN();
  if (indices.size() == 3) {
    switch (coincidenceOf(g, 3)) {
      // Only the gaps that are not zero in a case are passed on, in the order W, D, H. Case 1 has
      // W = 0 and so hands over D alone.
      case 0: EG2G2G2(&W, &D, d, p.params, p.psi, &out); break;
      case 1: EG4G2(&D, d, p.params, p.psi, &out); break;
      case 2: EG2G4(&W, d, p.params, p.psi, &out); break;
      default: EG6(d, p.params, p.psi, &out); break;
    }
    return out;
  }
  switch (coincidenceOf(g, 4)) {
    case 0: EG2G2G2G2(&W, &D, &H, d, p.params, p.psi, &out); break;
    case 1: EG4G2G2(&D, &H, d, p.params, p.psi, &out); break;
    case 2: EG2G4G2(&W, &H, d, p.params, p.psi, &out); break;
    case 3: EG6G2(&H, d, p.params, p.psi, &out); break;
    case 4: EG2G2G4(&W, &D, d, p.params, p.psi, &out); break;
    case 5: EG4G4(&D, d, p.params, p.psi, &out); break;
    case 6: EG2G6(&W, d, p.params, p.psi, &out); break;
    default: EG8(d, p.params, p.psi, &out); break;
  }
  return out;
}

// Same coefficients, exponentials formed differently (one table entry per
// pair against one exp of the summed exponent) and, in two cases of moment8,
// another order of the terms: the two agree to rounding.
TEST(LookUps, EqualTheEvaluatorsAtTheGapsTimesDelta) {
  std::vector<std::vector<std::int32_t>> sets = kTriples;
  sets.insert(sets.end(), kQuads.begin(), kQuads.end());
  sets.push_back({0, 1, 2});
  sets.push_back({0, 1, 2, 3});
  // These two sets widen the gaps: this one has H = 3, D = 4, W = 6, and the next sorts to 0, 5,
  // 12, 12, giving case 1 with H = 5 and D = 7.
  sets.push_back({-2, 1, 5, 11});
  sets.push_back({12, 0, 12, 5});
  for (const Point *p : {&kP1, &kP2}) {
    const RequestTables t(*p, 16);
    double worst = 0.0;
    for (const auto &set : sets) {
      const double want = evaluatorValue(set, *p);
      const double got = lookUp(set, t);
      const double err = relativeError(got, want);
      EXPECT_LE(err, 1e-15) << p->name << " case " << coincidenceOf(gapsOf(set), set.size()) << ", indices from "
                            << set[0] << ": " << got << " vs " << want;
      worst = std::max(worst, err);
    }
    // Both signs are run against the same evaluator value, which also checks that moment4 is even
    // in the lag.
    for (std::int32_t lag = -12; lag <= 12; ++lag) {
      double want;
      if (lag == 0) {
        EG4(&p->delta, p->params, p->psi, &want);
      } else {
        const double gap = static_cast<double>(lag < 0 ? -lag : lag) * p->delta;
        EG2G2(&gap, &p->delta, p->params, p->psi, &want);
      }
      const double err = relativeError(moment4(lag, t.psiExp.data(), t.moments.data()), want);
      EXPECT_LE(err, 1e-15) << p->name << " lag " << lag;
      worst = std::max(worst, err);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    // The point's name is part of the key, so the worst error of each point gets its own entry in
    // the test report.
    RecordProperty(std::string("worst_relative_") + p->name, text);
  }
}

}  // namespace
