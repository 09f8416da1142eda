// computeMklu: figures, agreement with the definition summed lag by lag,
// the structure of the matrix across q, the loss of its fixed order as n
// grows, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "matrix_test_support.h"
#include "stdout_capture.h"
#include "vestral.h"

namespace {

using vestral_test::ModelPoint;
using vestral_test::Tables;
using vestral_test::kP1;
using vestral_test::kP2;

std::vector<double> mklu(const ModelPoint &p, int32_t q, int32_t n, std::string *text = nullptr) {
  std::vector<double> out((q + 2) * (q + 2));
  const std::string printed =
      vestral_test::captureStdout([&] { computeMklu(&q, &n, &p.delta, p.params, p.psi, out.data()); });
  if (text != nullptr) *text = printed;
  return out;
}

struct MkluFigure {
  const ModelPoint *point;
  int32_t q, n;
  int firstRow;  // the figures start at this row
  std::vector<double> expected;
};

TEST(ComputeMklu, FiguresAtReferencePoints) {
  const std::vector<MkluFigure> cases = {
      {&kP1, 0, 1, 0, {2.24925835060, 22.2932269218, 22.2932269218, 412.736171804}},
      {&kP2, 0, 1, 0, {0.731445279941, 4.43016830368, 4.43016830368, 52.3326969998}},
      {&kP1, 1, 3, 0,
       {2.40195300844, 23.5171749735, 4.96075714857, 23.5171749735, 423.261240253, 60.2105470753,
        4.96075714857, 60.2105470753, 20.5991127716}},
      {&kP2, 1, 3, 0,
       {0.816379070865, 4.84325060182, 0.926769165340, 4.84325060182, 54.5820536261,
        7.12332836209, 0.926769165340, 7.12332836209, 2.36050768044}},
      // The smallest admissible n: the table is read up to its last row.
      {&kP1, 2, 3, 3, {4.16943001305, 46.4108096015, 10.1192432642, 14.1518691661}},
      {&kP2, 2, 3, 3, {0.820615445376, 5.97231668757, 1.18545734523, 1.82828942937}},
      {&kP1, 1, 2, 0,
       {2.35128705385, 23.1141379363, 4.84682151589, 23.1141379363, 419.903107580, 59.2431876748,
        4.84682151589, 59.2431876748, 20.3625624017}},
  };
  for (const MkluFigure &fc : cases) {
    const int dim = fc.q + 2;
    std::string text;
    const std::vector<double> m = mklu(*fc.point, fc.q, fc.n, &text);
    EXPECT_EQ(text, "");
    for (std::size_t i = 0; i < fc.expected.size(); ++i) {
      const int r = fc.firstRow + static_cast<int>(i) / dim, c = static_cast<int>(i) % dim;
      const double w = fc.expected[i];
      // [1][1] onwards hold eg8c and the other order-eight moments.
      const double tol = std::max(vestral_test::figureTolerance(r, c), 5e-12) * std::fabs(w);
      EXPECT_NEAR(m[r * dim + c], w, tol)
          << fc.point->name << " q=" << fc.q << " n=" << fc.n << " [" << r << "][" << c << "]";
    }
  }
}

// Element [a][b] straight from its definition, sum over h = -n..n of
// E[Y(0)[a] Y(h)[b]] - E[Y[a]] E[Y[b]] with Y(t) = (G2_t, G2_t G2_{t+k}),
// each expectation the look-up of the plain list of grid indices. Agreement
// is to rounding of the sum of the magnitudes of the terms.
void expectDefinition(const ModelPoint &p, int32_t q, int32_t n) {
  const int32_t dim = q + 2;
  const std::vector<double> m = mklu(p, q, n);
  const Tables t(p, 2 * n);
  auto component = [](int32_t a, int32_t time) {
    if (a == 0) return std::vector<int32_t>{time};
    return std::vector<int32_t>{time, time + a - 1};
  };
  for (int32_t a = 0; a < dim; ++a)
    for (int32_t b = 0; b < dim; ++b) {
      const double meanA = vestral_test::jointMoment(component(a, 0), t);
      const double meanB = vestral_test::jointMoment(component(b, 0), t);
      long double sum = 0.0L, size = 0.0L;
      for (int32_t h = -n; h <= n; ++h) {
        std::vector<int32_t> idx = component(a, 0);
        const std::vector<int32_t> later = component(b, h);
        idx.insert(idx.end(), later.begin(), later.end());
        const long double moment = vestral_test::jointMoment(idx, t);
        sum += moment - static_cast<long double>(meanA) * meanB;
        size += std::fabs(moment) + std::fabs(static_cast<long double>(meanA) * meanB);
      }
      EXPECT_NEAR(m[a * dim + b], static_cast<double>(sum), 1e-14 * static_cast<double>(size))
          << p.name << " q=" << q << " n=" << n << " [" << a << "][" << b << "]";
    }
}

TEST(ComputeMklu, MatchesDefinitionLagByLag) {
  for (const ModelPoint *p : {&kP1, &kP2})
    for (int32_t n : {1, 2, 5, 13})
      for (int32_t q : {0, 1, 3, 6})
        if (q < n) expectDefinition(*p, q, n);
}

// Nothing depends on q but the size: the matrix for q is the leading block of
// the one for q+1, [0][0] is the same for every q, the first row is the
// first column, and the inner block is symmetric to rounding only (its
// mirrored elements add the same terms in another order).
TEST(ComputeMklu, StructureAcrossQ) {
  for (const ModelPoint *p : {&kP1, &kP2})
    for (int32_t n : {3, 4, 9}) {
      std::vector<double> previous;
      for (int32_t q = 0; q < n; ++q) {
        const std::vector<double> m = mklu(*p, q, n);
        const int32_t dim = q + 2;
        const std::string what =
            std::string(p->name) + " n=" + std::to_string(n) + " q=" + std::to_string(q);
        if (!previous.empty()) {
          const int32_t pdim = dim - 1;
          for (int32_t r = 0; r < pdim; ++r)
            for (int32_t c = 0; c < pdim; ++c)
              EXPECT_TRUE(vestral_test::sameBits(m[r * dim + c], previous[r * pdim + c]))
                  << what << " [" << r << "][" << c << "]";
        }
        for (int32_t k = 1; k < dim; ++k)
          EXPECT_TRUE(vestral_test::sameBits(m[k * dim], m[k])) << what << " k=" << k;
        for (int32_t r = 1; r < dim; ++r)
          for (int32_t c = 1; c < r; ++c)
            EXPECT_NEAR(m[r * dim + c], m[c * dim + r], 1e-14 * std::fabs(m[c * dim + r]))
                << what << " [" << r << "][" << c << "]";
        previous = m;
      }
    }
}

// The fixed order sums uncentred moments and subtracts the mean part at the
// end, so [0][0] loses digits as n grows. Measured against the exact corner
// (tools/reference/mklu_corner.py); the bounds are those stated in the
// header's contract.
TEST(ComputeMklu, CornerAccuracyAsNGrows) {
  std::ifstream in(std::string(VESTRAL_TEST_DATA_DIR) + "/mklu_corner_reference.txt");
  ASSERT_TRUE(in) << "tests/data/mklu_corner_reference.txt missing";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string point;
    double delta;
    int32_t n;
    std::string value;
    fields >> point >> delta >> n >> value;
    const ModelPoint &p = point == "P1" ? kP1 : kP2;
    ASSERT_EQ(p.delta, delta);
    const double exact = std::stod(value);
    const double bound = n <= 10 ? 2e-15 : n <= 100 ? 2e-13 : n <= 1000 ? 5e-12 : n <= 10000 ? 2e-9 : 4e-8;
    const double got = mklu(p, 0, n)[0];
    const double rel = std::fabs(got - exact) / std::fabs(exact);
    EXPECT_LE(rel, bound) << point << " n=" << n << ": " << got << " vs " << value;
    std::printf("%s n=%d relative error of [0][0]: %.2e\n", point.c_str(), n, rel);
    ++checked;
  }
  EXPECT_EQ(checked, 16);
}

struct Refusal {
  const char *name;
  int32_t q, n;
  const char *text;
};

TEST(ComputeMklu, RefusalsPrintOneLineAndLeaveOutputUntouched) {
  const std::vector<Refusal> cases = {
      {"q<0", -1, 5, "computeMklu: parameter q = -1 is smaller than 0\n"},
      {"q<0 before n", INT32_MIN, 0, "computeMklu: parameter q = -2147483648 is smaller than 0\n"},
      {"n=0", 0, 0, "computeMklu: parameter n = 0 is smaller than 1\n"},
      {"n<0", 2, -3, "computeMklu: parameter n = -3 is smaller than 1\n"},
      {"q=n", 3, 3, "computeMklu: parameter n = 3 is smaller than (q + 1 = 4)\n"},
      {"q>n", 7, 2, "computeMklu: parameter n = 2 is smaller than (q + 1 = 8)\n"},
      {"q+1 past 32 bits", INT32_MAX, 1,
       "computeMklu: parameter n = 1 is smaller than (q + 1 = 2147483648)\n"},
      // Grid indices up to n+q+1 do not fit 32 bits: the table would take
      // over 48 GiB, reported as memory that cannot be had, before any
      // allocation.
      {"indices past 32 bits", INT32_MAX - 1, INT32_MAX, "computeMklu: out of memory\n"},
  };
  for (const Refusal &rc : cases) {
    std::vector<double> out = vestral_test::sentinelBuffer(64);
    const std::string text = vestral_test::captureStdout(
        [&] { computeMklu(&rc.q, &rc.n, &kP1.delta, kP1.params, kP1.psi, out.data()); });
    EXPECT_EQ(text, rc.text) << rc.name;
    EXPECT_TRUE(vestral_test::allSentinel(out)) << rc.name;
  }
}

}  // namespace
