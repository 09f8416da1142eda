// The exponential table (computePsiExp, fillPsiExpRows) and the MomentTable
// (fillMomentTable).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "heap_watch.h"
#include "matrices/tables.h"
#include "matrix_test_support.h"
#include "moments/coefficient_list.h"
#include "vestral.h"

namespace {

namespace heap = vestral_test::heap;
using Point = vestral_test::ModelPoint;
using vestral_test::kP1;
using vestral_test::kP2;

// A third point of no particular form, so that no two coefficients coincide by accident.
const Point kP3{"P3", 0.37, {0.8, 0.0, 0.0, 0.45}, {-0.55, -1.2, -1.9, -2.7}};

// Copying the bytes gives a comparison stricter than == on doubles: 0.0 and -0.0 come out
// different, and a NaN equals another NaN with the same bits. The bit-for-bit tests below rest on
// this.
std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Blocks from computePsiExp are released with free(), so the default delete of unique_ptr would be
// a mismatched release. unique_ptr skips the deleter for a null pointer, which lets a refused
// table be held in a Block as well.
struct FreeDeleter {
  void operator()(double *p) const { std::free(p); }
};
using Block = std::unique_ptr<double, FreeDeleter>;

// The rates the lag-loop entry points pass: psi_k*delta, one product each.
Block psiExpFor(const Point &p, std::int32_t rows) {
  const double rates[3] = {p.psi[0] * p.delta, p.psi[1] * p.delta, p.psi[2] * p.delta};
  // The row count goes in by address, and the returned pointer is owned by the Block from here on.
  // The caller must check it for null before indexing.
  return Block(computePsiExp(&rows, rates));
}

// The vector starts out as zeros, so a slot left unwritten would read as 0.0 here and not as
// garbage. WritesExactlySixtySlots is the test that catches such a slot.
std::vector<double> momentTableFor(const Point &p) {
  std::vector<double> table(vestral::kMomentTableSize);
  vestral::fillMomentTable(&p.delta, p.params, p.psi, table.data());
  return table;
}

// The expected value must not be zero, since it is the divisor. A NaN result gives a NaN error,
// and EXPECT_LE then fails because comparisons with NaN are false.
double relativeError(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// ---------------------------------------------------------------------------
// Exponential table

TEST(PsiExpTable, RowZeroIsExactlyOne) {
  // The last set mixes a positive, a zero and a huge negative rate. In row zero the product 0 *
  // -1e300 is -0.0, whose exponential is still exactly 1. The rates have to be finite, as 0 times
  // infinity would be NaN.
  const double rateSets[][3] = {{-0.7, -1.31, -1.803}, {-0.35, -0.655, -0.9015}, {3.0, 0.0, -1e300}};
  for (const auto &rates : rateSets) {
    const std::int32_t rows = 1;
    Block t(computePsiExp(&rows, rates));
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bitsOf(t.get()[k]), bitsOf(1.0)) << "element " << k;
  }
}

// exp(g*rate) at the binary rates, 20 digits (mpmath, product taken exactly).
struct RowFigure {
  // The figure holds a pointer to the point, so the points must outlive the table; they are
  // namespace-scope constants.
  const Point *point;
  int row;
  double value[3];
};
const RowFigure kRowFigures[] = {
    {&kP1, 1, {0.49658530379140953676, 0.26982005638468683959, 0.16480373465863133855}},
    {&kP1, 3, {0.12245642825298192653, 0.019643672553065291189, 0.0044761140881252472622}},
    {&kP2, 1, {0.70468808971871345000, 0.51944206258704814248, 0.40596026241324573583}},
    {&kP2, 3, {0.34993774911115537798, 0.14015588661581536008, 0.066903767368700899355}},
};

TEST(PsiExpTable, RowsMatchHighPrecisionExponentials) {
  for (const RowFigure &f : kRowFigures) {
    // Four rows are the fewest that contain row 3. Its elements sit at 3*3 + k, that is 9 to 11,
    // the last three of the twelve doubles.
    Block t = psiExpFor(*f.point, 4);
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < 3; ++k)
      EXPECT_LE(relativeError(t.get()[3 * f.row + k], f.value[k]), 1e-15)
          << f.point->name << " row " << f.row << " element " << k;
  }
}

TEST(PsiExpTable, PrintedRowFigures) {
  struct Printed {
    const Point *point;
    int row;
    double value[3];
  };
  // The same quantities as in kRowFigures, given to 12 significant digits. Rounding at the twelfth
  // digit can shift a value by up to 5e-12 of itself, the worst case being a leading digit of 1,
  // hence the wider tolerance below.
  const Printed printed[] = {
      {&kP1, 1, {0.496585303791, 0.269820056385, 0.164803734659}},
      {&kP1, 3, {0.122456428253, 0.0196436725531, 0.00447611408813}},
      {&kP2, 1, {0.704688089719, 0.519442062587, 0.405960262413}},
      {&kP2, 3, {0.349937749111, 0.140155886616, 0.0669037673687}},
  };
  for (const Printed &f : printed) {
    Block t = psiExpFor(*f.point, 4);
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < 3; ++k)
      EXPECT_LE(relativeError(t.get()[3 * f.row + k], f.value[k]), 5e-12)
          << f.point->name << " row " << f.row << " element " << k;
  }
}

// Every element is one exp of one rounded product; a row derived from the
// previous one (repeated multiplication, powers) drifts by about g ulps. The
// rows stay above the subnormal range.
TEST(PsiExpTable, EveryRowIsItsOwnExponential) {
  const std::int32_t rows = 300;
  const double rates[3] = {-0.7, -1.31, -1.803};
  Block t(computePsiExp(&rows, rates));
  ASSERT_NE(t, nullptr);
  // The largest error over all 900 elements is kept with its row, so a failure gives one message
  // naming the worst row.
  double worst = 0.0;
  int worstRow = -1;
  for (int g = 0; g < rows; ++g)
    for (int k = 0; k < 3; ++k) {
      // The product is rounded to double before it is widened, because that rounded product is
      // what the table exponentiates. Near row 299 the third product is about -539, where rounding
      // alone can move it by nearly 6e-14. An exact long double product would carry that into the
      // relative error and break the 1e-15 bound.
      const long double want = std::exp(static_cast<long double>(static_cast<double>(g) * rates[k]));
      // The table value is promoted to long double for the subtraction and the division, and only
      // the finished error is narrowed.
      const double err = static_cast<double>(std::fabs((t.get()[3 * g + k] - want) / want));
      if (err > worst) {
        worst = err;
        worstRow = g;
      }
    }
  EXPECT_LE(worst, 1e-15) << "worst at row " << worstRow;
}

// P2's rates are P1's halved, so row 2g of P2 and row g of P1 are the
// exponential of the same rounded product: equal bit for bit.
TEST(PsiExpTable, HalfStepRowsRepeatFullStepRowsBitForBit) {
  Block p1 = psiExpFor(kP1, 60);
  // Twice the rows are needed because row 2g is read for g up to 59, so the highest row is 118.
  // For example, row 2 of P2 is exp(2 * -0.35), the same as row 1 of P1, exp(-0.7).
  Block p2 = psiExpFor(kP2, 120);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  for (int g = 0; g < 60; ++g)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(bitsOf(p2.get()[3 * (2 * g) + k]), bitsOf(p1.get()[3 * g + k])) << "P1 row " << g << " element " << k;
}

TEST(PsiExpTable, RangeLimitsOfExp) {
  // Row 746 is the last one read, which takes 747 rows. With rates 1, -1 and 0 the row number
  // itself becomes the exponent, its negative, or zero.
  const std::int32_t rows = 747;
  const double rates[3] = {1.0, -1.0, 0.0};
  Block t(computePsiExp(&rows, rates));
  ASSERT_NE(t, nullptr);
  // The largest double is about 1.8e308. exp(709) is about 8.2e307 and still fits, while exp(710)
  // is about 2.2e308 and overflows to infinity.
  EXPECT_TRUE(std::isfinite(t.get()[3 * 709]));
  EXPECT_EQ(t.get()[3 * 710], std::numeric_limits<double>::infinity());
  // exp(-700) is about 1e-304 and still a normal number. exp(-746) lies below half the smallest
  // subnormal, so it rounds to zero.
  EXPECT_GT(t.get()[3 * 700 + 1], 0.0);
  EXPECT_EQ(t.get()[3 * 746 + 1], 0.0);
  // A zero rate gives exp(0) in every row, so this element stays exactly 1 even where its
  // neighbours have overflowed or underflowed.
  EXPECT_EQ(t.get()[3 * 746 + 2], 1.0);
}

TEST(PsiExpTable, NegativeRowCountReturnsNullAllocatingNothing) {
  const double rates[3] = {-0.7, -1.31, -1.803};
  // The minimum of int32 is included because 3 * rows does not fit in 32 bits there. The sign has
  // to be tested before a size is formed from the count.
  for (std::int32_t rows : {-1, -2, -1000000, std::numeric_limits<std::int32_t>::min()}) {
    heap::start();
    EXPECT_EQ(computePsiExp(&rows, rates), nullptr) << rows;
    heap::stop();
    // The null result alone could also come from a refused huge request. The zero count shows that
    // no request was made at all.
    EXPECT_EQ(heap::requestCount(), 0u) << rows;
  }
}

TEST(PsiExpTable, RefusedAllocationReturnsNull) {
  const double rates[3] = {-0.7, -1.31, -1.803};
  for (std::int32_t rows : {0, 1, 50}) {
    // A fresh policy is built and started for each row count, so that each pass refuses its own
    // first request.
    heap::Policy refuseFirst;
    refuseFirst.failAt = 0;
    heap::start(refuseFirst);
    // Zero rows are in the list too: an empty table also asks for a block, so its refusal must
    // give null as well.
    EXPECT_EQ(computePsiExp(&rows, rates), nullptr) << rows;
    heap::stop();
    // The refused request is counted as well, so 1 means that the function asked once and gave up.
    EXPECT_EQ(heap::requestCount(), 1u) << "one request, no retry";
  }
  const std::int32_t rows = 3;  // and the next request is served again
  Block t(computePsiExp(&rows, rates));
  EXPECT_NE(t, nullptr);
}

TEST(PsiExpTable, OneBlockOfThreeDoublesPerRow) {
  const double rates[3] = {-0.7, -1.31, -1.803};
  const std::int32_t rows = 9;
  heap::start();
  Block t(computePsiExp(&rows, rates));
  // The watch stops before the assertions, so only what computePsiExp requested is on record. The
  // block itself outlives the watch and is freed when t goes out of scope.
  heap::stop();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(heap::requestCount(), 1u);
  // 27 doubles, 216 bytes where a double takes 8: the block has no header, padding or spare row.
  EXPECT_EQ(heap::request(0).bytes, 9 * 3 * sizeof(double));
}

// A table without rows is still a block; a null pointer would read as a failed
// allocation. Under AddressSanitizer a mismatched release would be reported.
TEST(PsiExpTable, ZeroRowsGivesABlockThatFreeAccepts) {
  const std::int32_t rows = 0;
  const double rates[3] = {-0.7, -1.31, -1.803};
  double *t = computePsiExp(&rows, rates);
  // The C standard lets malloc(0) return null, so passing a zero size straight through would not
  // guarantee this on every platform.
  ASSERT_NE(t, nullptr);
  std::free(t);
}

// The rates sit in a heap block of exactly three doubles, so that a read past
// them shows under AddressSanitizer; the block is released with plain free().
TEST(PsiExpTable, ReadsThreeRatesLeavesArgumentsAndFreesCleanly) {
  double *rates = static_cast<double *>(std::malloc(3 * sizeof(double)));
  ASSERT_NE(rates, nullptr);
  rates[0] = -0.35;
  rates[1] = -0.655;
  rates[2] = -0.9015;
  const std::int32_t rows = 5;
  double *t = computePsiExp(&rows, rates);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(rates[0], -0.35);
  EXPECT_EQ(rates[1], -0.655);
  EXPECT_EQ(rates[2], -0.9015);
  // Row 4 is the last of five, so the index is 14 of 15 doubles. Exact equality is justified
  // because both sides take one exp of the same rounded product, -3.606.
  EXPECT_EQ(t[3 * 4 + 2], std::exp(4.0 * -0.9015));  // last element of the block
  std::free(t);
  std::free(rates);
}

// The internal core writes exactly rowCount rows into caller memory, the same
// doubles as computePsiExp.
TEST(PsiExpTable, FillRowsWritesExactlyTheRows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double rates[3] = {-0.7, -1.31, -1.803};
  const std::int32_t rows = 7;
  // 23 doubles: 21 for the seven rows and one NaN guard at each end. The rows start at index 1, so
  // a write one element too early or too late would replace a guard.
  std::vector<double> buffer(3 * rows + 2, nan);
  vestral::fillPsiExpRows(rows, rates, buffer.data() + 1);
  Block t(computePsiExp(&rows, rates));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(std::isnan(buffer.front()));
  EXPECT_TRUE(std::isnan(buffer.back()));
  for (int i = 0; i < 3 * rows; ++i) EXPECT_EQ(bitsOf(buffer[1 + i]), bitsOf(t.get()[i])) << i;
  // No rows: nothing written.
  std::fill(buffer.begin(), buffer.end(), nan);
  vestral::fillPsiExpRows(0, rates, buffer.data() + 1);
  // The whole buffer is examined here, guards and row area alike, since a zero count may not touch
  // even the first row.
  for (std::size_t i = 0; i < buffer.size(); ++i) EXPECT_TRUE(std::isnan(buffer[i])) << i;
}

// ---------------------------------------------------------------------------
// MomentTable

using Coefficient = double (*)(const double *, const ModelParams, const PsiValues);

// The name is stored beside the function so that the slot can be checked against the coefficient
// list by text and against the table by value.
struct FullSlot {
  int slot;
  Coefficient function;
  const char *name;
};

// Written out by hand rather than taken from the coefficient list, so that a
// slot order wrong in the list or in the filling shows as a mismatch.
const FullSlot kFullSlots[] = {
    {0, ComputeEG2c, "ComputeEG2c"},
    {1, ComputeEG2G2cAW, "ComputeEG2G2cAW"},
    {3, ComputeEG4c, "ComputeEG4c"},
    {4, ComputeEG2G2G2cAWAD, "ComputeEG2G2G2cAWAD"},
    {5, ComputeEG2G2G2cAWBD, "ComputeEG2G2G2cAWBD"},
    {9, ComputeEG4G2cAD, "ComputeEG4G2cAD"},
    {10, ComputeEG4G2cBD, "ComputeEG4G2cBD"},
    {12, ComputeEG2G4cAW, "ComputeEG2G4cAW"},
    {14, ComputeEG6c, "ComputeEG6c"},
    {15, ComputeEG2G2G2G2cAWADAH, "ComputeEG2G2G2G2cAWADAH"},
    {16, ComputeEG2G2G2G2cAWADBH, "ComputeEG2G2G2G2cAWADBH"},
    {18, ComputeEG2G2G2G2cAWAHBD, "ComputeEG2G2G2G2cAWAHBD"},
    {20, ComputeEG2G2G2G2cAWBDBH, "ComputeEG2G2G2G2cAWBDBH"},
    {21, ComputeEG2G2G2G2cAWBDCH, "ComputeEG2G2G2G2cAWBDCH"},
    {29, ComputeEG4G2G2cADAH, "ComputeEG4G2G2cADAH"},
    {30, ComputeEG4G2G2cADBH, "ComputeEG4G2G2cADBH"},
    {32, ComputeEG4G2G2cAHBD, "ComputeEG4G2G2cAHBD"},
    {34, ComputeEG4G2G2cBDBH, "ComputeEG4G2G2cBDBH"},
    {35, ComputeEG4G2G2cBDCH, "ComputeEG4G2G2cBDCH"},
    {38, ComputeEG2G4G2cAWAH, "ComputeEG2G4G2cAWAH"},
    {39, ComputeEG2G4G2cAWBH, "ComputeEG2G4G2cAWBH"},
    {40, ComputeEG2G4G2cAWCH, "ComputeEG2G4G2cAWCH"},
    {45, ComputeEG6G2cAH, "ComputeEG6G2cAH"},
    {46, ComputeEG6G2cBH, "ComputeEG6G2cBH"},
    {47, ComputeEG6G2cCH, "ComputeEG6G2cCH"},
    {49, ComputeEG2G2G4cAWAD, "ComputeEG2G2G4cAWAD"},
    {50, ComputeEG2G2G4cAWBD, "ComputeEG2G2G4cAWBD"},
    {54, ComputeEG4G4cAD, "ComputeEG4G4cAD"},
    {55, ComputeEG4G4cBD, "ComputeEG4G4cBD"},
    {57, ComputeEG2G6cAW, "ComputeEG2G6cAW"},
    {59, ComputeEG8c, "ComputeEG8c"},
};

// An entry's position in kList is its slot number, which is why no slot is stored here.
struct ListEntry {
  const char *name;
  bool full;
};
// Applied to each item of VESTRAL_COEFFICIENT_LIST, this turns name and kind into strings and
// drops the index. The trailing comma separates the array elements.
#define VESTRAL_TEST_LIST_ENTRY(index, name, kind) {#name, std::string(#kind) == "FULL"},
const ListEntry kList[] = {VESTRAL_COEFFICIENT_LIST(VESTRAL_TEST_LIST_ENTRY)};
#undef VESTRAL_TEST_LIST_ENTRY

TEST(MomentTable, FullSlotTableAgreesWithTheCoefficientList) {
  // The size checks are ASSERTs because the loops below index kList with hand-written slots up to
  // 59; a shorter list would be read past its end.
  ASSERT_EQ(sizeof kFullSlots / sizeof kFullSlots[0], static_cast<std::size_t>(vestral::kFullCoefficientCount));
  ASSERT_EQ(sizeof kList / sizeof kList[0], static_cast<std::size_t>(vestral::kMomentTableSize));
  int fullCount = 0;
  for (const ListEntry &e : kList) fullCount += e.full;
  // The count covers the opposite direction from the loop below. The loop shows that the 31 listed
  // slots are full, and a total of 31 shows that no other slot is.
  EXPECT_EQ(fullCount, 31);
  for (const FullSlot &f : kFullSlots) {
    EXPECT_STREQ(kList[f.slot].name, f.name);
    EXPECT_TRUE(kList[f.slot].full) << f.name;
  }
}

// Each function is called again with the same arguments as the table. Equal bits mean that a slot
// may not hold a value computed by a differently rounded route, however close.
TEST(MomentTable, FullSlotsAreTheirCoefficientFunctionsBitForBit) {
  for (const Point *p : {&kP1, &kP2, &kP3}) {
    const std::vector<double> table = momentTableFor(*p);
    for (const FullSlot &f : kFullSlots)
      EXPECT_EQ(bitsOf(table[f.slot]), bitsOf(f.function(&p->delta, p->params, p->psi)))
          << p->name << " slot " << f.slot << " " << f.name;
  }
}

// The full coefficients by name, evaluated separately, for the products.
struct Full {
  // Only the nine full coefficients that occur as factors in kProductSlots are held here.
  double eg2c, eg2G2cAW, eg4c, eg2G2G2cAWAD, eg2G2G2cAWBD, eg4G2cAD, eg4G2cBD, eg2G4cAW, eg6c;
  explicit Full(const Point &p) {
    const double *d = &p.delta;
    eg2c = ComputeEG2c(d, p.params, p.psi);
    eg2G2cAW = ComputeEG2G2cAW(d, p.params, p.psi);
    eg4c = ComputeEG4c(d, p.params, p.psi);
    eg2G2G2cAWAD = ComputeEG2G2G2cAWAD(d, p.params, p.psi);
    eg2G2G2cAWBD = ComputeEG2G2G2cAWBD(d, p.params, p.psi);
    eg4G2cAD = ComputeEG4G2cAD(d, p.params, p.psi);
    eg4G2cBD = ComputeEG4G2cBD(d, p.params, p.psi);
    eg2G4cAW = ComputeEG2G4cAW(d, p.params, p.psi);
    eg6c = ComputeEG6c(d, p.params, p.psi);
  }
};

struct ProductSlot {
  int slot;
  const char *name;
  // The lambdas in the table capture nothing, so they convert to this plain function pointer.
  double (*value)(const Full &);
};

// Parentheses matter here and the order of two factors does not: double multiplication commutes
// but is not associative. Slots with different names can share a product. Slot 7, with its single
// pair AD, has rate indices 0 and 1; the zero splits off one eg2c and leaves eg2G2cAW, the same
// factors as slot 6.
const ProductSlot kProductSlots[] = {
    {2, "ComputeEG2G2c", [](const Full &f) { return f.eg2c * f.eg2c; }},
    {6, "ComputeEG2G2G2cAW", [](const Full &f) { return f.eg2G2cAW * f.eg2c; }},
    {7, "ComputeEG2G2G2cAD", [](const Full &f) { return f.eg2G2cAW * f.eg2c; }},
    {8, "ComputeEG2G2G2c", [](const Full &f) { return f.eg2c * (f.eg2c * f.eg2c); }},
    {11, "ComputeEG4G2c", [](const Full &f) { return f.eg2c * f.eg4c; }},
    {13, "ComputeEG2G4c", [](const Full &f) { return f.eg2c * f.eg4c; }},
    {17, "ComputeEG2G2G2G2cAWAD", [](const Full &f) { return f.eg2c * f.eg2G2G2cAWAD; }},
    {19, "ComputeEG2G2G2G2cAWAH", [](const Full &f) { return f.eg2G2cAW * f.eg2G2cAW; }},
    {22, "ComputeEG2G2G2G2cAWBD", [](const Full &f) { return f.eg2G2G2cAWBD * f.eg2c; }},
    {23, "ComputeEG2G2G2G2cAW", [](const Full &f) { return f.eg2G2cAW * (f.eg2c * f.eg2c); }},
    {24, "ComputeEG2G2G2G2cADAH", [](const Full &f) { return f.eg2c * f.eg2G2G2cAWAD; }},
    {25, "ComputeEG2G2G2G2cADBH", [](const Full &f) { return f.eg2G2G2cAWBD * f.eg2c; }},
    {26, "ComputeEG2G2G2G2cAD", [](const Full &f) { return f.eg2G2cAW * (f.eg2c * f.eg2c); }},
    {27, "ComputeEG2G2G2G2cAH", [](const Full &f) { return f.eg2G2cAW * (f.eg2c * f.eg2c); }},
    {28, "ComputeEG2G2G2G2c", [](const Full &f) { return (f.eg2c * f.eg2c) * (f.eg2c * f.eg2c); }},
    {31, "ComputeEG4G2G2cAD", [](const Full &f) { return f.eg2c * f.eg4G2cAD; }},
    {33, "ComputeEG4G2G2cAH", [](const Full &f) { return f.eg2G2cAW * f.eg4c; }},
    {36, "ComputeEG4G2G2cBD", [](const Full &f) { return f.eg4G2cBD * f.eg2c; }},
    {37, "ComputeEG4G2G2c", [](const Full &f) { return (f.eg2c * f.eg2c) * f.eg4c; }},
    {41, "ComputeEG2G4G2cAW", [](const Full &f) { return f.eg2G4cAW * f.eg2c; }},
    {42, "ComputeEG2G4G2cAH", [](const Full &f) { return f.eg4G2cAD * f.eg2c; }},
    {43, "ComputeEG2G4G2cBH", [](const Full &f) { return f.eg4G2cBD * f.eg2c; }},
    {44, "ComputeEG2G4G2c", [](const Full &f) { return (f.eg2c * f.eg2c) * f.eg4c; }},
    {48, "ComputeEG6G2c", [](const Full &f) { return f.eg2c * f.eg6c; }},
    {51, "ComputeEG2G2G4cAW", [](const Full &f) { return f.eg2G2cAW * f.eg4c; }},
    {52, "ComputeEG2G2G4cAD", [](const Full &f) { return f.eg2G4cAW * f.eg2c; }},
    {53, "ComputeEG2G2G4c", [](const Full &f) { return (f.eg2c * f.eg2c) * f.eg4c; }},
    {56, "ComputeEG4G4c", [](const Full &f) { return f.eg4c * f.eg4c; }},
    {58, "ComputeEG2G6c", [](const Full &f) { return f.eg2c * f.eg6c; }},
};

TEST(MomentTable, ProductSlotsFollowTheirAssociationBitForBit) {
  // 29 products and 31 full coefficients make up the 60 slots.
  ASSERT_EQ(sizeof kProductSlots / sizeof kProductSlots[0], 29u);
  for (const ProductSlot &s : kProductSlots) {
    // Name and kind are checked before the values, so a mistyped slot number shows up as a wrong
    // name and not only as a puzzling numeric mismatch.
    EXPECT_STREQ(kList[s.slot].name, s.name);
    EXPECT_FALSE(kList[s.slot].full) << s.name;
  }
  for (const Point *p : {&kP1, &kP2, &kP3}) {
    const std::vector<double> table = momentTableFor(*p);
    // Computed once per point from the coefficient functions, not read from the table, so a wrong
    // factor in the table cannot confirm itself.
    const Full full(*p);
    for (const ProductSlot &s : kProductSlots)
      EXPECT_EQ(bitsOf(table[s.slot]), bitsOf(s.value(full))) << p->name << " slot " << s.slot << " " << s.name;
  }
}

TEST(MomentTable, SlotsOfTheSameProductAreIdentical) {
  // Slots in one group have the same factors in kProductSlots. The product slots 2, 8, 19, 28 and
  // 56 are absent because no other slot shares their product. The table is compared only with
  // itself here, so this catches diverging association but not a common error.
  const std::vector<std::vector<int>> groups = {{6, 7},   {11, 13}, {17, 24},     {22, 25}, {23, 26, 27}, {31, 42},
                                                {33, 51}, {36, 43}, {37, 44, 53}, {41, 52}, {48, 58}};
  for (const Point *p : {&kP1, &kP2, &kP3}) {
    const std::vector<double> table = momentTableFor(*p);
    for (const auto &group : groups)
      for (int s : group) EXPECT_EQ(bitsOf(table[s]), bitsOf(table[group[0]])) << p->name << " slot " << s;
  }
}

// The three-factor products hold (eg2c*eg2c)*eg4c (slots 37, 44, 53) and
// eg2G2cAW*(eg2c*eg2c) (slots 23, 26, 27), formed from the table's own slot
// values. The other association gives a different double at some of these
// points (today P2 for both), so the comparison tells the two apart.
TEST(MomentTable, AssociationOfThreeFactorProducts) {
  std::vector<Point> points = {kP1, kP2, kP3};
  // Changing delta changes the coefficients and with them the rounding, which gives more chances
  // for the two associations to differ. Together with the three named points this makes eight.
  for (double d : {0.1, 0.25, 0.75, 2.0, 3.7}) {
    // A copy of P1 that keeps its parameters and rates; only the label and delta are replaced.
    Point p = kP1;
    p.name = "P1 at another delta";
    p.delta = d;
    points.push_back(p);
  }
  int eg4Differs = 0, awDiffers = 0;
  for (const Point &p : points) {
    const std::vector<double> table = momentTableFor(p);
    // The factors come from the table itself, so this test concerns only how the products are
    // formed and not whether the factors are right.
    const double eg2c = table[vestral::slot::eg2c], eg4c = table[vestral::slot::eg4c];
    const double aw = table[vestral::slot::eg2G2cAW];
    const double eg4Stated = (eg2c * eg2c) * eg4c, awStated = aw * (eg2c * eg2c);
    for (int s : {37, 44, 53})
      EXPECT_EQ(bitsOf(table[s]), bitsOf(eg4Stated)) << p.name << " delta " << p.delta << " slot " << s;
    for (int s : {23, 26, 27})
      EXPECT_EQ(bitsOf(table[s]), bitsOf(awStated)) << p.name << " delta " << p.delta << " slot " << s;
    // Adds one at each point where the other grouping gives a different double. The comparison
    // result, false or true, counts as 0 or 1.
    eg4Differs += bitsOf(eg2c * (eg2c * eg4c)) != bitsOf(eg4Stated);
    awDiffers += bitsOf((aw * eg2c) * eg2c) != bitsOf(awStated);
  }
  // Without at least one differing point the equalities above would hold under either grouping and
  // prove nothing. If a change to the points makes these lines fail, the points need extending,
  // not the products.
  EXPECT_GT(eg4Differs, 0);
  EXPECT_GT(awDiffers, 0);
}

TEST(MomentTable, Figures) {
  struct Figure {
    const Point *point;
    int slot;
    double value;
    // Relative, and set for each figure. For eg8c at P1 the 1e-7 allows a deviation of about 4e-5
    // in 403.3.
    double tolerance;
  };
  using namespace vestral::slot;
  // The figures can be checked against each other. At P1 eg2c is 5/7, so eg4G2G2c is 25/49 *
  // 2.55400185483 = 1.30306217. P2 has half the delta, which halves eg2c to 5/14.
  const Figure figures[] = {
      // Powers of eg2c = -beta*delta/psi1 are exact fractions.
      {&kP1, eg2c, 5.0 / 7.0, 1e-15},
      {&kP1, eg2G2c, 25.0 / 49.0, 1e-15},
      {&kP1, eg2G2G2c, 125.0 / 343.0, 1e-15},
      {&kP1, eg2G2G2G2c, 625.0 / 2401.0, 1e-15},
      {&kP2, eg2c, 5.0 / 14.0, 1e-15},
      {&kP1, eg4c, 2.55400185483, 5e-12},
      {&kP1, eg4G2G2c, 1.30306217083, 5e-12},
      {&kP1, eg6G2c, 16.0213976227, 1e-11},
      {&kP2, eg2G2cAW, 0.0501662598751, 5e-12},
      {&kP2, eg4c, 0.788293168670, 5e-12},
      {&kP2, eg2G2G2G2cAWBDCH, 0.000873553902430, 5e-12},
      {&kP2, eg4G2G2c, 0.100547598045, 5e-12},
      {&kP2, eg4G4c, 0.621406119771, 1e-12},
      // Exact values of the eighth moment; the printed 403.327561817 and
      // 50.9106235979 carry the error of a direct evaluation.
      {&kP1, eg8c, 403.327562223, 1e-7},
      {&kP2, eg8c, 50.9106240848, 1e-7},
  };
  for (const Figure &f : figures) {
    const std::vector<double> table = momentTableFor(*f.point);
    EXPECT_LE(relativeError(table[f.slot], f.value), f.tolerance)
        << f.point->name << " " << kList[f.slot].name << " = " << table[f.slot];
  }
}

// Filled over NaN and over zeros, the two tables agree bit for bit only if
// every slot is written; the guards either side stay untouched.
TEST(MomentTable, WritesExactlySixtySlots) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 62 doubles, with a guard at each end; slot s of the table lies at index s + 1.
  std::vector<double> overNan(vestral::kMomentTableSize + 2, nan);
  std::vector<double> overZero(vestral::kMomentTableSize + 2, 0.0);
  vestral::fillMomentTable(&kP1.delta, kP1.params, kP1.psi, overNan.data() + 1);
  vestral::fillMomentTable(&kP1.delta, kP1.params, kP1.psi, overZero.data() + 1);
  EXPECT_TRUE(std::isnan(overNan.front()));
  EXPECT_TRUE(std::isnan(overNan.back()));
  EXPECT_EQ(overZero.front(), 0.0);
  EXPECT_EQ(overZero.back(), 0.0);
  // Starts at 1 to skip the front guard, so the message subtracts one to give the slot number. A
  // slot that was skipped would hold NaN in one table and 0.0 in the other, and one that added to
  // its old content would differ too.
  for (int s = 1; s <= vestral::kMomentTableSize; ++s)
    EXPECT_EQ(bitsOf(overNan[s]), bitsOf(overZero[s])) << "slot " << s - 1;
}

}  // namespace
