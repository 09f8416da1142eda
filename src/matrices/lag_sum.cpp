// computeMNcases: the sum S of the positive-lag matrices M_a, a = 1..n-q-1,
// in closed form, so that M0 + S + S^T is the long-run matrix without a loop
// over lags. The set-up forms only what the pieces read, a fixed amount for
// a given q whatever n: rows 0..2q+4 of the step factors, the segment sums of
// every lag ratio over runs within lags 1..min(N, q), and the tail sums that
// reach the last lag.
#include "matrices/lag_sum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrices/request.h"
#include "matrices/segment_sums.h"
#include "matrices/tables.h"
#include "vestral.h"

namespace vestral {
namespace lagsum {
namespace {

// a*b for non-negative counts, or -1 when it does not fit in 63 bits.
std::int64_t countProduct(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) return -1;
  if (a != 0 && b > INT64_MAX / a) return -1;
  return a * b;
}

std::int64_t countSum(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0 || a > INT64_MAX - b) return -1;
  return a + b;
}

// One row of a step factor: exp(((double)g * delta) * psi_k), the same double
// for every g wherever it is formed.
inline double row(std::int64_t g, double delta, double rate) {
  return std::exp((static_cast<double>(g) * delta) * rate);
}

// Value of the monomial x1^e1 x2^e2 x3^e3 to the power m, from the rows.
inline double monomialPower(const int *e, std::int64_t m, const double *const *rows) {
  double v = 1.0;
  for (int k = 0; k < 3; ++k)
    if (e[k] != 0) v = v * rows[k][e[k] * m];
  return v;
}

// Whether a row product is safely inside the normal range, where quotients
// of rows keep their digits.
inline bool wellScaled(double v) { return v >= 0x1p-900 && v <= 0x1p900; }

// The accumulated matrix to the caller, then the work block released.
bool finish(const double *work, std::int64_t cells, double *block, double *out) {
  std::memcpy(out, work, static_cast<std::size_t>(cells) * sizeof(double));
  std::free(block);
  return true;
}

}  // namespace

bool lagSumCore(std::int64_t q, std::int64_t n, const double *values, double delta,
                const double *psi, const double *weights, double mu, int firstPiece,
                int lastPiece, double *out) {
  const std::int64_t dim = q + 1;
  const std::int64_t K = n - q;
  const std::int64_t N = K - 1;
  const std::int64_t uMax = N < q ? N : q;        // runs that end before the last lag
  const std::int64_t lMax = N < q + 2 ? N : q + 2;  // first lags of the tails
  const std::int64_t stride = uMax + 1;
  const std::int64_t rowCount = 2 * q + 5;         // rows 0..2q+4
  int blockCount = 0;                              // 2^blockCount > N
  while (blockCount < 62 && (std::int64_t{1} << blockCount) <= N) ++blockCount;

  // One block: accumulator, rows, pair powers, forward and reversed segment
  // sums per pair, tail sums, closing rows and block rows per tail ratio.
  const std::int64_t cells = request::squareCount(dim);
  const std::int64_t tableCells = request::squareCount(stride);
  const std::int64_t powerCount = uMax + 2;
  std::int64_t total = cells;
  if (N > 0) {  // the empty sum needs the accumulator alone
    total = countSum(total, countProduct(3, rowCount));
    total = countSum(total, countProduct(kRatioPairCount, powerCount));
    total = countSum(total, countProduct(2 * kRatioPairCount, tableCells));
    total = countSum(total, countProduct(kTailRatioCount, 2 * (lMax + 1) + blockCount));
  }
  double *block = total < 0 ? nullptr : request::allocateDoubles(total);
  if (block == nullptr) return false;

  double *work = block;
  double *rows[3];
  rows[0] = work + cells;
  rows[1] = rows[0] + rowCount;
  rows[2] = rows[1] + rowCount;
  double *powers = rows[2] + rowCount;
  double *tables = powers + kRatioPairCount * powerCount;
  double *tails = tables + 2 * kRatioPairCount * tableCells;

  for (std::int64_t k = 0; k < cells; ++k) work[k] = 0.0;
  // n = q+1: no positive lag, and S is zero whatever the inputs. Nothing
  // below runs, so no row, table or moment value can turn a 0 into a NaN.
  if (N == 0) return finish(work, cells, block, out);
  for (std::int64_t g = 0; g < rowCount; ++g)
    for (int k = 0; k < 3; ++k) rows[k][g] = row(g, delta, psi[k]);

  LagSumFrame frame;
  frame.q = q;
  frame.N = N;
  frame.K = K;
  frame.Kd = static_cast<double>(K);
  frame.K2d = frame.Kd + frame.Kd;
  frame.s = values;
  frame.x1 = Rows{rows[0], rowCount};
  frame.x2 = Rows{rows[1], rowCount};
  frame.x3 = Rows{rows[2], rowCount};
  frame.weights = weights;
  frame.mu = mu;
  frame.mu2 = mu * mu;
  frame.work = work;
  frame.dim = dim;

  const double *const rowView[3] = {rows[0], rows[1], rows[2]};
  for (int p = 0; p < kRatioPairCount; ++p) {
    // rho = num/den with num, den the monomials of the positive and the
    // negative exponents; p = small/large <= 1.
    int num[3], den[3];
    for (int k = 0; k < 3; ++k) {
      const int e = kRatioPairExponents[p][k];
      num[k] = e > 0 ? e : 0;
      den[k] = e < 0 ? -e : 0;
    }
    const double numValue = monomialPower(num, 1, rowView);
    const double denValue = monomialPower(den, 1, rowView);
    const bool rhoGrows = numValue > denValue;
    const int *smallExp = rhoGrows ? den : num;
    const int *largeExp = rhoGrows ? num : den;
    const double small = rhoGrows ? denValue : numValue;
    const double large = rhoGrows ? numValue : denValue;
    double *pw = powers + p * powerCount;
    pw[0] = 1.0;
    for (std::int64_t m = 1; m < powerCount; ++m) {
      // Quotients of rows; where the rows of the larger monomial leave the
      // normal range (delta |psi| m in the hundreds), the ratio's own
      // exponential and its products.
      const double l = monomialPower(largeExp, m, rowView);
      if (wellScaled(l)) {
        pw[m] = monomialPower(smallExp, m, rowView) / l;
      } else if (m == 1) {
        double rate = 0.0;
        for (int k = 0; k < 3; ++k) rate += static_cast<double>(smallExp[k] - largeExp[k]) * psi[k];
        pw[1] = std::exp(delta * rate);
      } else {
        pw[m] = pw[m - 1] * pw[1];
      }
    }
    if (uMax >= 1) {
      double *forward = tables + (2 * p) * tableCells;
      double *reversed = tables + (2 * p + 1) * tableCells;
      // The closed forms divide by (1 - p)^2, p = small/large.
      const bool normal = wellScaled(large);
      fillSegmentSums(K, uMax, stride, pw, normal ? small : pw[1], normal ? large : 1.0, forward, reversed);
      // rho <= 1 decays along the lags: anchored at L; 1/rho grows: at U.
      frame.up[2 * p] = rhoGrows;
      frame.up[2 * p + 1] = !rhoGrows && numValue != denValue;
      frame.seg[2 * p] = Segments{rhoGrows ? reversed : forward, stride, uMax};
      frame.seg[2 * p + 1] = Segments{frame.up[2 * p + 1] ? reversed : forward, stride, uMax};
    } else {
      frame.up[2 * p] = frame.up[2 * p + 1] = false;
      frame.seg[2 * p] = frame.seg[2 * p + 1] = Segments{};
    }
  }

  for (int k = 0; k < kRatioCount; ++k) frame.tail[k] = Tails{};
  double *tailBlock = tails;
  for (int t = 0; t < kTailRatioCount; ++t) {
    const int id = kTailRatios[t];
    int rate = 0;  // a tail runs in one step factor
    for (int k = 0; k < 3; ++k)
      if (kRatioPairExponents[id / 2][k] != 0) rate = k;
    double *tail = tailBlock;
    double *closing = tail + (lMax + 1);
    double *blockRows = closing + (lMax + 1);
    tailBlock = blockRows + blockCount;
    const double x = rows[rate][1];
    const bool closed = x < 1.0 ? useClosedForm(x, 1.0) : useClosedForm(1.0, x);
    if (closed) {
      for (std::int64_t L = 1; L <= lMax; ++L) closing[L] = row(N + 2 - L, delta, psi[rate]);
    } else {
      for (int k = 0; k < blockCount; ++k) blockRows[k] = row(std::int64_t{1} << k, delta, psi[rate]);
    }
    if (lMax >= 1) fillTailSums(K, lMax, x, closed, closing, blockRows, blockCount, tail);
    frame.tail[id] = Tails{tail, lMax};
  }

  const int first = firstPiece < 1 ? 1 : firstPiece;
  const int last = lastPiece > kLagSumPieceCount ? kLagSumPieceCount : lastPiece;
  for (int k = first; k <= last; ++k) kLagSumPieces[k - 1](frame);

  return finish(work, cells, block, out);
}

}  // namespace lagsum
}  // namespace vestral

extern "C" VESTRAL_API void computeMNcases(const int32_t *q, const int32_t *n, const double *delta,
                                           const ModelParams params, const PsiValues psi,
                                           const double *weights, const double *intercept,
                                           double *out) {
  const int32_t qv = *q;
  const int32_t nv = *n;
  if (vestral::request::refuseSample("computeMNcases", qv, nv)) return;
  const double mu = *intercept;
  // An empty sum (n = q+1) reads no moment value: no coefficient is called.
  double values[vestral::kMomentTableSize] = {};
  if (nv - qv > 1) vestral::fillMomentTable(delta, params, psi, values);
  const double rates[3] = {psi[0], psi[1], psi[2]};
  if (!vestral::lagsum::lagSumCore(qv, nv, values, *delta, rates, weights, mu, 1,
                                   vestral::lagsum::kLagSumPieceCount, out))
    vestral::request::reportOutOfMemory("computeMNcases");
}
