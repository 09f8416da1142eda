// Heap use of the matrix entry points, seen through the heap watch (every C
// heap route wrapped at link time): the order of the allocations and
// releases, no leak, a clean refusal when any one allocation fails, and no
// allocation at all for refused parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "heap_watch.h"
#include "matrix_test_support.h"
#include "stdout_capture.h"
#include "vestral.h"

namespace {

namespace heap = vestral_test::heap;
using vestral_test::kP1;

// What one watched call asked of the heap and printed.
struct Watch {
  std::string text;
  std::vector<void *> allocated;  // in request order, null where refused
  std::vector<std::size_t> sizes;
  std::vector<void *> released;
  std::size_t live = 0;  // watched blocks still held after the call
  Watch(long fail, const std::function<void()> &call) {
    heap::Policy policy;
    policy.failAt = fail;
    text = vestral_test::captureStdout([&] {
      heap::start(policy);
      call();
      heap::stop();
    });
    for (std::size_t i = 0; i < heap::requestCount(); ++i) {
      allocated.push_back(heap::request(i).block);
      sizes.push_back(heap::request(i).bytes);
    }
    for (std::size_t i = 0; i < heap::releaseCount(); ++i) released.push_back(heap::released(i));
    live = heap::liveBlocks();
  }
  // Positions (in allocation order) of the released blocks, in release order.
  std::vector<int> releaseOrder() const {
    std::vector<int> order;
    for (void *p : released) {
      int found = -1;
      for (std::size_t i = 0; i < allocated.size(); ++i)
        if (allocated[i] == p) found = static_cast<int>(i);
      order.push_back(found);
    }
    return order;
  }
  std::size_t obtained() const {
    std::size_t count = 0;
    for (void *p : allocated) count += p != nullptr;
    return count;
  }
};

const int32_t kQ = 1, kN = 5;
const std::vector<double> kWeights = {1.0, -0.5};
const double kMu = -0.2;

struct EntryPoint {
  const char *name;
  std::function<void(double *)> call;
  std::vector<std::size_t> sizes;  // bytes, in allocation order
  std::vector<int> releaseOrder;
  std::string progress;
};

std::vector<EntryPoint> entryPoints() {
  const ModelParams &params = kP1.params;
  const double *delta = &kP1.delta, *psi = kP1.psi;
  const std::size_t table = 3 * sizeof(double) * kN, moments = 60 * sizeof(double),
                    square = 4 * sizeof(double);
  return {
      {"computeMi_R",
       [=](double *out) {
         const int32_t lag = 2;
         computeMi_R(&lag, &kQ, &kN, delta, params, psi, kWeights.data(), &kMu, out);
       },
       {table, moments, square},
       {2, 0, 1},  // buffer, exponentials, moments
       ""},
      {"computeMloop",
       [=](double *out) { computeMloop(&kQ, &kN, delta, params, psi, kWeights.data(), &kMu, out); },
       {table, moments, square, square},
       {2, 3, 0, 1},  // accumulator, lag buffer, exponentials, moments
       "Computing M[0]... done.\nComputing M[1]... done.\nComputing M[2]... done.\n"
       "Computing M[3]... done.\n"},
      {"computeMklu", [=](double *out) { computeMklu(&kQ, &kN, delta, params, psi, out); },
       {2 * table, moments},
       {0, 1},  // exponentials, moments
       ""},
      // The work buffer first, the rows g = -2q..2q after the coefficients;
      // the rows are released before the copy to `out`, the buffer after it.
      {"computeM0cases",
       [=](double *out) { computeM0cases(&kQ, delta, params, psi, kWeights.data(), &kMu, out); },
       {square, 3 * sizeof(double) * (4 * kQ + 1)},
       {1, 0},  // rows, work buffer
       ""},
      // One block for everything: the accumulator, rows 0..2q+4, the powers
      // and segment sums of the seven ratio pairs over lags 1..min(N, q),
      // and the two tails (sums, closing rows, rows x^(2^k)).
      {"computeMNcases",
       [=](double *out) { computeMNcases(&kQ, &kN, delta, params, psi, kWeights.data(), &kMu, out); },
       {sizeof(double) * (4 + 3 * 7 + 7 * 3 + 14 * 4 + 2 * (2 * 4 + 2))},
       {0},
       ""},
  };
}

TEST(MatrixAllocations, OrderOfAllocationsAndReleases) {
  for (const EntryPoint &ep : entryPoints()) {
    std::vector<double> out(16);
    const Watch w(-1, [&] { ep.call(out.data()); });
    EXPECT_EQ(w.sizes, ep.sizes) << ep.name;
    EXPECT_EQ(w.releaseOrder(), ep.releaseOrder) << ep.name;
    EXPECT_EQ(w.live, 0u) << ep.name << ": leaked";
    EXPECT_EQ(w.text, ep.progress) << ep.name;
  }
}

TEST(MatrixAllocations, EachFailureReleasesAllAndLeavesOutputUntouched) {
  for (const EntryPoint &ep : entryPoints())
    for (int fail = 0; fail < static_cast<int>(ep.sizes.size()); ++fail) {
      std::vector<double> out = vestral_test::sentinelBuffer(16);
      const Watch w(fail, [&] { ep.call(out.data()); });
      const std::string what = std::string(ep.name) + " failing allocation " + std::to_string(fail);
      EXPECT_EQ(w.text, std::string(ep.name) + ": out of memory\n") << what;
      EXPECT_TRUE(vestral_test::allSentinel(out)) << what;
      EXPECT_EQ(w.sizes.size(), static_cast<std::size_t>(fail + 1)) << what << ": went on allocating";
      EXPECT_EQ(w.released.size(), w.obtained()) << what << ": leaked";
      EXPECT_EQ(w.live, 0u) << what << ": leaked";
    }
}

// A refused call prints its one line and asks the heap for nothing, also
// where the refusal is an allocation that cannot be had.
TEST(MatrixAllocations, RefusalsAllocateNothing) {
  const ModelParams &params = kP1.params;
  const double *delta = &kP1.delta, *psi = kP1.psi;
  static double sink[64];  // what a refusal must not write to
  double *out = sink;
  auto loop = [=](int32_t q, int32_t n) {
    return [=] { computeMloop(&q, &n, delta, params, psi, kWeights.data(), &kMu, out); };
  };
  auto one = [=](int32_t lag, int32_t q, int32_t n) {
    return [=] { computeMi_R(&lag, &q, &n, delta, params, psi, kWeights.data(), &kMu, out); };
  };
  auto mklu = [=](int32_t q, int32_t n) {
    return [=] { computeMklu(&q, &n, delta, params, psi, out); };
  };
  auto m0 = [=](int32_t q) {
    return [=] { computeM0cases(&q, delta, params, psi, kWeights.data(), &kMu, out); };
  };
  auto lagSum = [=](int32_t q, int32_t n) {
    return [=] { computeMNcases(&q, &n, delta, params, psi, kWeights.data(), &kMu, out); };
  };
  const struct {
    const char *name;
    std::function<void()> call;
  } cases[] = {
      {"computeMloop q >= n", loop(2, 1)},
      {"computeMloop q < 0", loop(-1, 5)},
      {"computeMi_R q < 0", one(0, -1, 5)},
      {"computeMi_R n <= q", one(0, 3, 3)},
      {"computeMi_R lag > n-q-1", one(4, 1, 5)},
      {"computeMklu q < 0", mklu(-1, 5)},
      {"computeMklu n < 1", mklu(0, 0)},
      {"computeMklu q >= n", mklu(5, 5)},
      {"computeMklu indices past 32 bits", mklu(INT32_MAX - 1, INT32_MAX)},
      {"computeM0cases q < 0", m0(-1)},
      {"computeM0cases (q+1)^2 past size_t", m0(INT32_MAX)},
      {"computeMNcases q >= n", lagSum(3, 3)},
      {"computeMNcases q < 0", lagSum(-1, 5)},
      {"computeMNcases q+1 of INT32_MAX", lagSum(INT32_MAX, INT32_MAX)},
      {"computeMNcases (q+1)^2 past size_t", lagSum(INT32_MAX - 1, INT32_MAX)},
  };
  for (const auto &rc : cases) {
    const Watch w(-1, rc.call);
    EXPECT_TRUE(w.sizes.empty()) << rc.name << ": " << w.sizes.size() << " allocations";
    EXPECT_TRUE(w.released.empty()) << rc.name;
    EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'), 1) << rc.name << ": " << w.text;
  }
}

// The work memory of the lag sum does not grow with the sample: from n = 100
// to n = 2^31-1 only the rows x^(2^k) of the two tails are added, 8 bytes
// per doubling.
TEST(MatrixAllocations, LagSumMemoryDoesNotGrowWithTheSample) {
  const ModelParams &params = kP1.params;
  const double *delta = &kP1.delta, *psi = kP1.psi;
  const int32_t q = 4;
  const std::vector<double> w(q + 1, 0.25);
  std::vector<double> out((q + 1) * (q + 1));
  auto bytes = [&](int32_t n) {
    const Watch watch(-1, [&] { computeMNcases(&q, &n, delta, params, psi, w.data(), &kMu, out.data()); });
    EXPECT_EQ(watch.sizes.size(), 1u);
    return watch.sizes.empty() ? std::size_t{0} : watch.sizes[0];
  };
  const std::size_t small = bytes(100), huge = bytes(INT32_MAX);
  EXPECT_EQ(huge - small, 2 * sizeof(double) * (31 - 7));
}

}  // namespace
