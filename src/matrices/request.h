// What the matrix entry points share at the start of a request: checked heap
// blocks, the two tables built from the model triple, and the one-line
// report of a failed allocation.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "matrices/tables.h"
#include "vestral.h"

namespace vestral {
namespace request {

// A block of `count` doubles from the standard heap, or nullptr when the
// count is negative, its byte size does not fit in size_t, or the heap says
// no. Sizes are 64-bit throughout: (q+1)^2 and 2n overflow 32 bits long
// before they exhaust memory. A count of 0 still gives a block free() accepts:
// malloc(0) may return NULL, which would read as a failure.
inline double *allocateDoubles(int64_t count) {
  if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(double)) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
  return static_cast<double *>(std::malloc(bytes == 0 ? 1 : bytes));
}

// Square of a dimension as a 64-bit element count; negative when it does not
// fit (allocateDoubles then refuses it).
inline int64_t squareCount(int64_t dim) {
  if (dim > INT64_C(3037000499)) return -1;  // floor(sqrt(2^63 - 1))
  return dim * dim;
}

inline void reportOutOfMemory(const char *function) { std::printf("%s: out of memory\n", function); }

// The test of the entry points that sum over the lags of a sample: q >= n
// first, then q < 0, each refused with one line that names `prefix`. The q+1
// of the first is formed in 64 bits. True when the call must return.
inline bool refuseSample(const char *prefix, std::int32_t q, std::int32_t n) {
  if (q >= n) {
    std::printf("%s: parameter n = %d is smaller than (q + 1 = %" PRId64 ")\n", prefix, n,
                static_cast<std::int64_t>(q) + 1);
    return true;
  }
  if (q < 0) {
    std::printf("%s: parameter q = %d is smaller than 0\n", prefix, q);
    return true;
  }
  return false;
}

// Builds the exponential table of `rows` rows from the rates psi_k*delta,
// then allocates and fills the moment table, in this order. On failure
// releases whatever it obtained and returns false with both pointers null.
// computePsiExp counts its rows in 32 bits; a longer table (computeMklu's 2n
// rows for n >= 2^30) is allocated here with a 64-bit size and filled by the
// same row builder, so its rows are the same doubles.
inline bool buildTables(int64_t rows, const double *delta, const double *params, const double *psi,
                        double **psiExp, double **momentTable) {
  *psiExp = nullptr;
  *momentTable = nullptr;
  if (rows < 0) return false;
  const double rates[3] = {psi[0] * *delta, psi[1] * *delta, psi[2] * *delta};
  double *exps = nullptr;
  if (rows <= INT32_MAX) {
    const int32_t rowCount = static_cast<int32_t>(rows);
    exps = computePsiExp(&rowCount, rates);
  } else if (rows <= INT64_MAX / 3) {
    exps = allocateDoubles(rows * 3);
    if (exps != nullptr) fillPsiExpRows(rows, rates, exps);
  }
  if (exps == nullptr) return false;
  double *table = allocateDoubles(kMomentTableSize);
  if (table == nullptr) {
    std::free(exps);
    return false;
  }
  fillMomentTable(delta, params, psi, table);
  *psiExp = exps;
  *momentTable = table;
  return true;
}

}  // namespace request
}  // namespace vestral
