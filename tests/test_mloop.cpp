// computeMi_R and computeMloop: figures, the identities tying the two to each
// other and to computeMi, the text on file descriptor 1, and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "matrix_test_support.h"
#include "stdout_capture.h"
#include "vestral.h"

// The library's fflush calls reach this wrapper (linked with --wrap=fflush):
// while recording, it notes how far file descriptor 1 has got after each
// flush of stdout.
extern "C" int __real_fflush(std::FILE *stream);
namespace {
// Set to true only around the one computeMloop call in FlushesAfterEachProgressTextOnly, so
// flushes made by other tests or by the capture itself leave flushOffsets alone.
bool recordFlushes = false;
std::vector<long> flushOffsets;
}  // namespace
// The real flush runs first, so the offset read afterwards counts the bytes it has just handed to
// descriptor 1. Its status is passed back unchanged, and callers see ordinary fflush behaviour.
extern "C" int __wrap_fflush(std::FILE *stream) {
  const int status = __real_fflush(stream);
  // Seeking by 0 from the current position reads the offset without moving it. On a pipe or
  // terminal lseek returns -1, so the recorded values mean something only while descriptor 1 is a
  // seekable file.
  if (recordFlushes && stream == stdout) flushOffsets.push_back(static_cast<long>(lseek(1, 0, SEEK_CUR)));
  return status;
}

namespace {

using vestral_test::captureStdout;
using vestral_test::ModelPoint;
using vestral_test::Tables;
using vestral_test::kP1;
using vestral_test::kP2;

struct CallResult {
  std::vector<double> out;
  std::string text;
};

// Runs computeMloop under capture and returns matrix and text together. The buffer is sized from q
// before the call, so q must be non-negative and small; the refusal cases therefore bypass this
// helper. w needs q + 1 entries.
CallResult mloop(const ModelPoint &p, int32_t q, int32_t n, const std::vector<double> &w, double mu) {
  CallResult run{std::vector<double>((q + 1) * (q + 1)), {}};
  run.text = captureStdout(
      [&] { computeMloop(&q, &n, &p.delta, p.params, p.psi, w.data(), &mu, run.out.data()); });
  return run;
}

// Same contract as mloop, for a single lag in 0 ... n - q - 1. The buffer starts as zeros, so a
// refused call would come back as a zero matrix with the message in text.
CallResult miR(const ModelPoint &p, int32_t lag, int32_t q, int32_t n, const std::vector<double> &w,
        double mu) {
  CallResult run{std::vector<double>((q + 1) * (q + 1)), {}};
  run.text = captureStdout([&] {
    computeMi_R(&lag, &q, &n, &p.delta, p.params, p.psi, w.data(), &mu, run.out.data());
  });
  return run;
}

// Expected output for lags 0 ... lags - 1; callers pass n - q, so q = 1 and n = 5 give four lines.
std::string progressText(int32_t lags) {
  std::string s;
  for (int32_t a = 0; a < lags; ++a) s += "Computing M[" + std::to_string(a) + "]... done.\n";
  return s;
}

// A size mismatch ends this helper before the loop can index past the shorter vector, but ASSERT
// returns only from here: the calling test carries on.
void expectSameBits(const std::vector<double> &a, const std::vector<double> &b,
                    const std::string &what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(vestral_test::sameBits(a[i], b[i]))
        << what << " element " << i << ": " << a[i] << " vs " << b[i];
}

// Zeros fall at k = 2 and k = 4, so q = 2 and q = 4 end in a zero weight while q = 3 has one
// inside: {1, -0.5, 0, 0.25}. From k = 6 the pattern repeats.
std::vector<double> weightsWithZeros(int32_t q) {
  const double pattern[] = {1.0, -0.5, 0.0, 0.25, 0.0, 0.3};
  std::vector<double> w(q + 1);
  for (int32_t k = 0; k <= q; ++k) w[k] = pattern[k % 6];
  return w;
}

// The point is borrowed, not owned. weights holds q + 1 values and expected holds (q + 1) * (q +
// 1), row by row.
struct LoopFigure {
  const ModelPoint *point;
  int32_t q, n;
  std::vector<double> weights;
  std::vector<double> expected;
};

TEST(ComputeMloop, FiguresAtReferencePoints) {
  const std::vector<LoopFigure> cases = {
      {&kP1, 1, 5, {1.0, -0.5}, {1.17197346908, -1.55940510957, -1.55940510957, 76.5893324514}},
      {&kP2, 1, 5, {1.0, -0.5}, {0.350794274528, -0.247824749733, -0.247824749733, 10.4017393076}},
      {&kP1, 2, 6, {1.0, -0.5, 0.25},
       {1.82816776891, -2.90761039210, 4.26192325070, -2.90761039210, 71.2217444182,
        -33.8235108632, 4.26192325070, -33.8235108632, 39.0601265063}},
      {&kP1, 0, 3, {1.0}, {3.00825044697}},
      {&kP2, 0, 3, {1.0}, {0.798567086968}},
      // n = q+1: the lag-0 matrix alone.
      {&kP1, 1, 2, {1.0, -0.5}, {2.47671080534, 5.96529776425, 5.96529776425, 90.1123590629}},
  };
  for (const LoopFigure &fc : cases) {
    const std::string what =
        std::string(fc.point->name) + " q=" + std::to_string(fc.q) + " n=" + std::to_string(fc.n);
    const CallResult run = mloop(*fc.point, fc.q, fc.n, fc.weights, -0.2);
    vestral_test::expectFigures(run.out, fc.expected, fc.q + 1, what.c_str());
    EXPECT_EQ(run.text, progressText(fc.n - fc.q)) << what;
  }
}

TEST(ComputeMiR, FigureAtLastAndInnerLag) {
  const std::vector<double> w = {1.0, -0.5};
  // A single lag matrix is not symmetric (-6.366 against -0.826 off the diagonal), so this also
  // pins which index is the row.
  CallResult run = miR(kP1, 1, 1, 5, w, -0.2);
  vestral_test::expectFigures(
      run.out, {-0.670724492985, -6.36644903748, -0.825550313965, -7.33998251640}, 2, "lag 1");
  EXPECT_EQ(run.text, "");
  // With q = 1 and n = 5 the last valid lag is 5 - 1 - 1 = 3.
  run = miR(kP1, 3, 1, 5, w, -0.2);
  vestral_test::expectFigures(
      run.out, {0.00614073281218, -0.0589789321161, -0.0316767632953, 0.181004455646}, 2, "lag 3");
  EXPECT_EQ(run.text, "");
}

// The whole stream of a run, byte for byte: four lines for lags 0..3.
TEST(ComputeMloop, ProgressTextForQ1N5) {
  const CallResult run = mloop(kP1, 1, 5, {1.0, -0.5}, -0.2);
  EXPECT_EQ(run.text,
            "Computing M[0]... done.\n"
            "Computing M[1]... done.\n"
            "Computing M[2]... done.\n"
            "Computing M[3]... done.\n");
}

// Standard output is flushed once after each "Computing M[a]... " text, so
// that it shows before the lag's work, and at no other point ("done." and
// its line end wait in the buffer). Two-digit lags included.
TEST(ComputeMloop, FlushesAfterEachProgressTextOnly) {
  const std::vector<double> w = {1.0, -0.5};
  const double mu = -0.2;
  // n - q = 12 lags, 0 ... 11, so the last two have two-digit numbers and a prefix one byte
  // longer.
  const int32_t q = 1, n = 13;
  std::vector<double> out(4);
  // The vector outlives a test run, so offsets left from an earlier repetition must go first.
  flushOffsets.clear();
  const std::string text = captureStdout([&] {
    recordFlushes = true;
    computeMloop(&q, &n, &kP1.delta, kP1.params, kP1.psi, w.data(), &mu, out.data());
    recordFlushes = false;
  });
  std::string written;
  std::vector<long> want;
  for (int32_t a = 0; a < n - q; ++a) {
    // The wanted offset is taken between the two halves of the line. The first prefix is 18 bytes,
    // so the first flush lands at 18; "done." and its line end bring the total to 24, and the
    // second flush lands at 42.
    written += "Computing M[" + std::to_string(a) + "]... ";
    want.push_back(static_cast<long>(written.size()));
    written += "done.\n";
  }
  EXPECT_EQ(text, written);
  EXPECT_EQ(flushOffsets, want);
}

// computeMi_R builds the same tables as a caller of computeMi would: rows
// exp(g*(psi_k*delta)). At delta 0.37 (unlike 1 and 0.5) that differs from
// exp((g*delta)*psi_k) in the last bit in places.
TEST(ComputeMiR, EqualsComputeMiOnTheSameTables) {
  ModelPoint p3 = kP1;
  p3.name = "P1 at delta 0.37";
  p3.delta = 0.37;
  // The cast gives all three list elements the same pointer type, which the braced list needs for
  // its type to be deduced.
  for (const ModelPoint *p : {&kP1, &kP2, static_cast<const ModelPoint *>(&p3)})
    for (int32_t q : {0, 2, 3}) {
      const int32_t n = q + 5;
      const std::vector<double> w = weightsWithZeros(q);
      // The tables depend on the point and n but not on the lag, so one set serves all five lags
      // of this q.
      const Tables t(*p, n);
      for (int32_t a = 0; a <= n - q - 1; ++a) {
        std::vector<double> direct((q + 1) * (q + 1));
        computeMi(a, q, n, w.data(), -0.2, t.psiExp.data(), t.moments.data(), direct.data());
        expectSameBits(miR(*p, a, q, n, w, -0.2).out, direct,
                       std::string(p->name) + " q=" + std::to_string(q) + " lag=" + std::to_string(a));
      }
    }
}

// Summing computeMi_R over the lags the way the loop does reproduces it, and
// the loop result is symmetric: each lag adds the same sum to [r][c] and [c][r].
TEST(ComputeMloop, RunningSumOfLagMatricesAndSymmetry) {
  // The n values cover a run with lag 0 only, one with a single further lag, and one with lags 0
  // ... 6.
  for (const ModelPoint *p : {&kP1, &kP2})
    for (int32_t q : {0, 1, 2, 4})
      for (int32_t n : {q + 1, q + 2, q + 7})
        for (double mu : {0.0, -0.2}) {
          const std::string what = std::string(p->name) + " q=" + std::to_string(q) +
                                   " n=" + std::to_string(n) + " mu=" + std::to_string(mu);
          const std::vector<double> w = weightsWithZeros(q);
          const int32_t dim = q + 1;
          // Lag 0 enters once, as it stands; each later lag enters together with its transpose.
          std::vector<double> sum = miR(*p, 0, q, n, w, mu).out;
          for (int32_t a = 1; a <= n - q - 1; ++a) {
            const std::vector<double> m = miR(*p, a, q, n, w, mu).out;
            // The comparison below is bit for bit and floating-point addition is not associative,
            // so the order matters: the mirrored pair is added first, then the running sum.
            // Regrouping can change the last bit.
            for (int32_t r = 0; r < dim; ++r)
              for (int32_t c = 0; c < dim; ++c)
                sum[r * dim + c] = (m[r * dim + c] + m[c * dim + r]) + sum[r * dim + c];
          }
          const CallResult run = mloop(*p, q, n, w, mu);
          expectSameBits(run.out, sum, what);
          EXPECT_EQ(run.text, progressText(n - q)) << what;
          // Swapping r and c leaves each mirrored pair sum unchanged, so exact symmetry here also
          // requires the lag-0 matrix to be symmetric to the last bit.
          for (int32_t r = 0; r < dim; ++r)
            for (int32_t c = 0; c < r; ++c)
              EXPECT_TRUE(vestral_test::sameBits(run.out[r * dim + c], run.out[c * dim + r]))
                  << what << " [" << r << "][" << c << "]";
        }
}

// Every refusal: one line on file descriptor 1, `out` untouched, nothing else.
struct Refusal {
  const char *name;
  // Receives the output buffer when the case is run, not when the table is built.
  std::function<void(double *)> call;
  const char *text;
};

TEST(LagLoopRefusals, OneLineAndOutputUntouched) {
  // These are static so the nested lambdas can use them without capturing them.
  static const ModelPoint &p = kP1;
  static const std::vector<double> w(8, 0.5);
  static const double mu = -0.2;
  // Returns a closure holding its own copies of q and n, because the parameters are gone by the
  // time the case runs.
  auto loop = [](int32_t q, int32_t n) {
    return [q, n](double *out) {
      computeMloop(&q, &n, &p.delta, p.params, p.psi, w.data(), &mu, out);
    };
  };
  auto one = [](int32_t lag, int32_t q, int32_t n) {
    return [lag, q, n](double *out) {
      computeMi_R(&lag, &q, &n, &p.delta, p.params, p.psi, w.data(), &mu, out);
    };
  };
  // With q = INT32_MAX the expected text shows q + 1 = 2147483648, which does not fit in int32_t,
  // so the sum has to be formed in a wider type. For q = 1 and n = 5 the lags -1 and 4 sit just
  // outside the valid 0 ... 3.
  const std::vector<Refusal> cases = {
      {"loop q=n=1", loop(1, 1), "computeM: parameter n = 1 is smaller than (q + 1 = 2)\n"},
      {"loop q=n=0", loop(0, 0), "computeM: parameter n = 0 is smaller than (q + 1 = 1)\n"},
      {"loop q=2 n=-1", loop(2, -1), "computeM: parameter n = -1 is smaller than (q + 1 = 3)\n"},
      {"loop q=3 n=2", loop(3, 2), "computeM: parameter n = 2 is smaller than (q + 1 = 4)\n"},
      {"loop q+1 past 32 bits", loop(INT32_MAX, 5),
       "computeM: parameter n = 5 is smaller than (q + 1 = 2147483648)\n"},
      // q >= n is tested first, so a negative q with a smaller n gets that message.
      {"loop q=-1 n=-4", loop(-1, -4), "computeM: parameter n = -4 is smaller than (q + 1 = 0)\n"},
      {"loop q=-1", loop(-1, 5), "computeM: parameter q = -1 is smaller than 0\n"},
      {"loop q=-3", loop(-3, 5), "computeM: parameter q = -3 is smaller than 0\n"},
      {"loop q=INT32_MIN", loop(INT32_MIN, 0),
       "computeM: parameter q = -2147483648 is smaller than 0\n"},
      {"one q=-1", one(0, -1, 5), "computeMi_R: parameter q = -1 is smaller than 0\n"},
      {"one n=q", one(0, 2, 2), "computeMi_R: parameter n = 2 is smaller than (q + 1 = 3)\n"},
      {"one n<0", one(0, 0, -7), "computeMi_R: parameter n = -7 is smaller than (q + 1 = 1)\n"},
      {"one q+1 past 32 bits", one(0, INT32_MAX, INT32_MAX),
       "computeMi_R: parameter n = 2147483647 is smaller than (q + 1 = 2147483648)\n"},
      {"one lag<0", one(-1, 1, 5),
       "computeMi_R: parameter lag = -1 is outside (0 ... n - q - 1 = 3)\n"},
      {"one lag=n-q", one(4, 1, 5),
       "computeMi_R: parameter lag = 4 is outside (0 ... n - q - 1 = 3)\n"},
      {"one lag huge", one(INT32_MAX, 0, 1),
       "computeMi_R: parameter lag = 2147483647 is outside (0 ... n - q - 1 = 0)\n"},
  };
  for (const Refusal &rc : cases) {
    // A fresh buffer for each case keeps a stray write in one from failing the next, and sentinels
    // rather than zeros also reveal a write of 0.
    std::vector<double> out = vestral_test::sentinelBuffer(64);
    const std::string text = captureStdout([&] { rc.call(out.data()); });
    EXPECT_EQ(text, rc.text) << rc.name;
    EXPECT_TRUE(vestral_test::allSentinel(out)) << rc.name;
  }
}

}  // namespace
