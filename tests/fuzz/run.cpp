// The entry points: how a call of each is drawn, run and judged.
//
// Every call runs with its buffers between guard pages, standard output
// captured, and the heap watched: limited to kHeapLimit live bytes and, where
// the call says so, refusing one request. Besides memory safety every call
// is held to the header: a refusal or a failed allocation prints exactly its
// line, asks nothing of the heap (refusals) or leaves nothing held, and
// leaves `out` untouched; a completed call writes `out` whole, changes no
// input and holds no memory. Where the model is admissible, the results are
// held to the properties of moments (positive, positive semi-definite) and
// to the other routes to the same matrix.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz.h"
#include "guarded.h"
#include "heap_watch.h"
#include "matrices/tables.h"
#include "moments/coefficient_list.h"
#include "values.h"
#include "vestral.h"

namespace vestral_fuzz {
namespace {

namespace heap = vestral_test::heap;

// Heap the library may hold at once. A request past it is refused, so sizes
// no machine has end in the out-of-memory line instead of in swap.
constexpr std::size_t kHeapLimit = std::size_t(64) << 20;
// A call that would take more than about this many inner steps (an exp, a
// look-up) although it fits in memory is folded into a short sample.
constexpr double kWorkCap = 4e5;
// How far below zero an eigenvalue of M0 or of the long-run matrix may lie,
// relative to the Frobenius norm of the same matrix built from |w| and |mu|.
constexpr double kEigenTolerance = 1e-11;
// A closed form against the lag loop (computeM0cases against computeMi at
// lag 0), relative to the element scale: the same element built from |w| and
// |mu|, a sum of positive terms.
constexpr double kMatchTolerance = 1e-12;
// Longest sample whose lag matrices are summed one by one for comparison.
constexpr std::int64_t kSummedLags = 24;

const Call *current = nullptr;
std::uint64_t started = 0;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "vestral_fuzz: %s\n  call: %s\n", what.c_str(), describe(*current).c_str());
  std::fflush(stderr);
  std::abort();
}

std::string format(const char *pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// What the call wrote to standard output (a scratch file since prepare()).
std::string takeOutput() {
  std::fflush(stdout);
  const off_t size = lseek(STDOUT_FILENO, 0, SEEK_END);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    if (pread(STDOUT_FILENO, &text[0], text.size(), 0) != size) text = "<unreadable output>";
    if (ftruncate(STDOUT_FILENO, 0) != 0) std::perror("vestral_fuzz: ftruncate");
  }
  return text;
}

// ---- Buffers ------------------------------------------------------------

enum Slot {
  kQ, kN, kLag, kRows, kDelta, kParams, kPsi, kGapW, kGapD, kGapH, kRates, kMu, kWeights, kOut,
  kTable, kMoments, kIndices, kSlotCount
};
const char *const kSlotNames[kSlotCount] = {
    "q", "n", "lag", "rowCount", "delta", "params", "psi", "lagW", "lagD", "lagH", "rates",
    "intercept", "weights", "out", "psiExp", "momentTable", "indices"};

Guarded slots[kSlotCount];

bool front(const Call &c, Slot k) { return ((c.side >> k) & 1u) != 0; }

template <class T>
T *put(const Call &c, Slot k, const T *values, std::size_t count) {
  T *p = reinterpret_cast<T *>(slots[k].place(count * sizeof(T), front(c, k)));
  std::memcpy(p, values, count * sizeof(T));
  return p;
}

bool same(Slot k, const void *values, std::size_t bytes) {
  return std::memcmp(slots[k].data(), values, bytes) == 0;
}

bool isSentinel(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits == kSentinelBits;
}

// `out` of `count` doubles: filled with the sentinel, or, for a call that must
// leave it alone, with no access at all.
double *placeOut(const Call &c, std::int64_t count, Access access) {
  const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                                                  Guarded::kMaxBytes / sizeof(double)) * sizeof(double);
  double *out = reinterpret_cast<double *>(slots[kOut].place(bytes, front(c, kOut), access));
  if (access == Access::ReadWrite)
    for (std::size_t k = 0; k < bytes / sizeof(double); ++k) std::memcpy(&out[k], &kSentinelBits, sizeof(double));
  return out;
}

std::size_t outCount() { return slots[kOut].bytes() / sizeof(double); }

void expectOutWhole(const char *what) {
  const double *out = slots[kOut].as<double>();
  for (std::size_t k = 0; k < outCount(); ++k)
    if (isSentinel(out[k])) fail(format("%s left out[%zu] of %zu unwritten", what, k, outCount()));
}

void expectOutUntouched(const char *what) {
  const double *out = slots[kOut].as<double>();
  for (std::size_t k = 0; k < outCount(); ++k)
    if (!isSentinel(out[k])) fail(format("%s wrote out[%zu]", what, k));
}

void expectGuards(std::initializer_list<Slot> used) {
  for (Slot k : used)
    if (!slots[k].intact()) fail(std::string("a write beside the ") + kSlotNames[k] + " buffer");
}

// The model triple in its three buffers.
struct Triple {
  const double *delta, *params, *psi;
};

Triple putModel(const Call &c) {
  return {put(c, kDelta, &c.model.delta, 1), put(c, kParams, c.model.params, 4),
          put(c, kPsi, c.model.psi, 4)};
}

void expectModelUnchanged(const Call &c) {
  if (!same(kDelta, &c.model.delta, sizeof(double)) || !same(kParams, c.model.params, 4 * sizeof(double)) ||
      !same(kPsi, c.model.psi, 4 * sizeof(double)))
    fail("the model triple was written");
}

// ---- Heap and output of one call ----------------------------------------

struct Watched {
  std::string text;
  std::size_t requests = 0, refused = 0, live = 0;
};

template <class F>
Watched watch(const Call &c, F &&call) {
  takeOutput();
  heap::Policy policy;
  policy.failAt = c.fail;
  policy.limit = kHeapLimit;
  const std::size_t broken = heap::brokenCanaries();
  heap::start(policy);
  call();
  heap::stop();
  Watched w;
  w.text = takeOutput();
  w.requests = heap::requestCount();
  w.refused = heap::refusedCount();
  w.live = heap::liveBlocks();
  if (heap::brokenCanaries() != broken) fail("a write past the end of a heap block");
  return w;
}

// Functions that promise neither to allocate nor to print.
void expectQuiet(const Watched &w) {
  if (w.requests != 0) fail(format("%zu heap requests from a function that allocates nothing", w.requests));
  if (!w.text.empty()) fail("printed '" + w.text + "'");
}

// ---- Tables ---------------------------------------------------------------

// Exponential rows exp(g*rate_k) with rate_k = psi_k*delta, as the entry
// points form them. A table of more than 4096 rows is reserved whole but
// only the rows in `wanted` are written: the rest is never read.
std::vector<std::int64_t> tableRows;  // rows written, for the unchanged check
std::vector<double> tableCopy;

const double *placeTable(const Call &c, std::int64_t rows, std::initializer_list<std::int64_t> wanted) {
  double *t = reinterpret_cast<double *>(slots[kTable].place(static_cast<std::size_t>(rows) * 3 * sizeof(double),
                                                             front(c, kTable)));
  const double rates[3] = {c.model.psi[0] * c.model.delta, c.model.psi[1] * c.model.delta,
                           c.model.psi[2] * c.model.delta};
  tableRows.clear();
  if (rows <= 4096)
    for (std::int64_t g = 0; g < rows; ++g) tableRows.push_back(g);
  else
    tableRows.assign(wanted.begin(), wanted.end());
  tableCopy.clear();
  for (std::int64_t g : tableRows)
    for (int k = 0; k < 3; ++k) {
      t[3 * g + k] = std::exp(static_cast<double>(g) * rates[k]);
      tableCopy.push_back(t[3 * g + k]);
    }
  return t;
}

bool tableUnchanged() {
  const double *t = slots[kTable].as<double>();
  std::size_t at = 0;
  for (std::int64_t g : tableRows)
    for (int k = 0; k < 3; ++k)
      if (std::memcmp(&t[3 * g + k], &tableCopy[at++], sizeof(double)) != 0) return false;
  return true;
}

// The 60 coefficient values of the model, or arbitrary values for a nonzero
// table seed (the look-ups must stay in bounds whatever they read).
std::vector<double> momentValues(const Call &c) {
  std::vector<double> values(vestral::kMomentTableSize);
  if (c.tableSeed == 0) {
    vestral::fillMomentTable(&c.model.delta, c.model.params, c.model.psi, values.data());
  } else {
    RandomSource s(c.tableSeed, 60);
    for (double &x : values) x = anyDouble(s);
  }
  return values;
}

// ---- Matrix properties ---------------------------------------------------

double frobenius(const std::vector<double> &m) {
  long double sum = 0;
  for (double x : m) sum += static_cast<long double>(x) * x;
  return static_cast<double>(std::sqrt(sum));
}

// Smallest eigenvalue of the symmetric part of a dim x dim matrix, by cyclic
// Jacobi rotations in long double.
double smallestEigenvalue(const std::vector<double> &m, int dim) {
  std::vector<long double> a(static_cast<std::size_t>(dim) * dim);
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c)
      a[r * dim + c] = (static_cast<long double>(m[r * dim + c]) + m[c * dim + r]) / 2;
  for (int sweep = 0; sweep < 60; ++sweep) {
    long double off = 0;
    for (int r = 0; r < dim; ++r)
      for (int c = r + 1; c < dim; ++c) off += a[r * dim + c] * a[r * dim + c];
    if (off == 0 || !std::isfinite(static_cast<double>(off))) break;
    for (int p = 0; p < dim; ++p)
      for (int q = p + 1; q < dim; ++q) {
        const long double apq = a[p * dim + q];
        if (apq == 0) continue;
        const long double theta = (a[q * dim + q] - a[p * dim + p]) / (2 * apq);
        const long double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const long double cs = 1 / std::sqrt(t * t + 1), sn = t * cs;
        for (int k = 0; k < dim; ++k) {
          const long double akp = a[k * dim + p], akq = a[k * dim + q];
          a[k * dim + p] = cs * akp - sn * akq;
          a[k * dim + q] = sn * akp + cs * akq;
        }
        for (int k = 0; k < dim; ++k) {
          const long double apk = a[p * dim + k], aqk = a[q * dim + k];
          a[p * dim + k] = cs * apk - sn * aqk;
          a[q * dim + k] = sn * apk + cs * aqk;
        }
      }
  }
  long double smallest = a[0];
  for (int k = 1; k < dim; ++k) smallest = std::min(smallest, a[k * dim + k]);
  return static_cast<double>(smallest);
}

void expectSemidefinite(Stats &st, const double *m, const std::vector<double> &scale, int dim,
                        const char *what) {
  const std::vector<double> matrix(m, m + scale.size());
  const double smallest = smallestEigenvalue(matrix, dim), norm = frobenius(scale);
  const double ratio = norm == 0.0 ? (smallest == 0.0 ? 0.0 : -INFINITY) : smallest / norm;
  if (!(ratio >= -kEigenTolerance))
    fail(format("%s not positive semi-definite: smallest eigenvalue %.3g of the scale's norm", what, ratio));
  ++st.semidefinite;
  if (norm != 0.0) st.worstEigen = std::min(st.worstEigen, ratio);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal bit for bit, NaN counting as one value: the sign and payload of a NaN
// from NaN inputs carry nothing.
bool sameValue(double a, double b) {
  return sameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

bool sameValues(const double *a, const double *b, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!sameValue(a[k], b[k])) return false;
  return true;
}

void expectFirstRowIsFirstColumn(const double *out, std::int64_t dim, const char *what) {
  for (std::int64_t k = 1; k < dim; ++k)
    if (!sameValue(out[k], out[k * dim]))
      fail(format("%s: [0][%lld] = %.17g and [%lld][0] = %.17g differ", what, static_cast<long long>(k),
                  out[k], static_cast<long long>(k), out[k * dim]));
}

std::vector<double> absolute(std::vector<double> v) {
  for (double &x : v) x = std::fabs(x);
  return v;
}

std::size_t squareOf(std::int32_t q) { return (static_cast<std::size_t>(q) + 1) * (static_cast<std::size_t>(q) + 1); }

// The host entry points again, on plain buffers, for the other route to a
// result and for its scale.
std::vector<double> lagMatrix(const Call &c, std::int32_t lag, std::int32_t n, const std::vector<double> &w,
                              double mu) {
  std::vector<double> out(squareOf(c.q));
  computeMi_R(&lag, &c.q, &n, &c.model.delta, c.model.params, c.model.psi, w.data(), &mu, out.data());
  return out;
}

std::vector<double> longRunMatrix(const Call &c, const std::vector<double> &w, double mu) {
  std::vector<double> out(squareOf(c.q));
  computeMloop(&c.q, &c.n, &c.model.delta, c.model.params, c.model.psi, w.data(), &mu, out.data());
  return out;
}

// M_0, M_1, ..., M_{n-q-1} from computeMi_R: the lag-by-lag route to the
// long-run matrix and to the lag sum.
std::vector<std::vector<double>> lagMatrices(const Call &c, const std::vector<double> &w, double mu) {
  std::vector<std::vector<double>> all;
  for (std::int32_t a = 0; a <= c.n - c.q - 1; ++a) all.push_back(lagMatrix(c, a, c.n, w, mu));
  return all;
}

// ---- Host entry points ----------------------------------------------------

struct Args {
  const std::int32_t *lag, *q, *n;
  const double *delta, *params, *psi, *weights, *mu;
  double *out;
};

struct Host {
  const char *name;
  const char *memoryLine;  // what a failed allocation prints
  bool readsWeights;       // q+1 weights and the intercept
  std::string (*refusal)(const Call &);    // the line of a refused call, "" if accepted
  std::int64_t (*outCount)(const Call &);  // doubles of `out`
  double (*needBytes)(const Call &);       // documented blocks it cannot do without
  double (*work)(const Call &);            // inner steps, roughly
  std::string (*progress)(const Call &);   // what a completed call prints
  void (*invoke)(const Args &);
  void (*property)(const Call &, const double *out, Stats &);  // of a completed call
};

double square(double x) { return x * x; }
std::int64_t squareOut(const Call &c) { return c.q < 0 ? 0 : static_cast<std::int64_t>(squareOf(c.q)); }
std::string nothing(const Call &) { return ""; }

std::string refuseMiR(const Call &c) {
  if (c.q < 0) return format("computeMi_R: parameter q = %d is smaller than 0\n", c.q);
  if (c.n <= c.q)
    return format("computeMi_R: parameter n = %d is smaller than (q + 1 = %lld)\n", c.n, c.q + 1LL);
  const long long last = static_cast<long long>(c.n) - c.q - 1;
  if (c.lag < 0 || c.lag > last)
    return format("computeMi_R: parameter lag = %d is outside (0 ... n - q - 1 = %lld)\n", c.lag, last);
  return "";
}

std::string refuseMloop(const Call &c) {
  if (c.q >= c.n)
    return format("computeM: parameter n = %d is smaller than (q + 1 = %lld)\n", c.n, c.q + 1LL);
  if (c.q < 0) return format("computeM: parameter q = %d is smaller than 0\n", c.q);
  return "";
}

std::string refuseMklu(const Call &c) {
  if (c.q < 0) return format("computeMklu: parameter q = %d is smaller than 0\n", c.q);
  if (c.n < 1) return format("computeMklu: parameter n = %d is smaller than 1\n", c.n);
  if (c.q >= c.n)
    return format("computeMklu: parameter n = %d is smaller than (q + 1 = %lld)\n", c.n, c.q + 1LL);
  return "";
}

std::string refuseMNcases(const Call &c) {
  if (c.q >= c.n)
    return format("computeMNcases: parameter n = %d is smaller than (q + 1 = %lld)\n", c.n, c.q + 1LL);
  if (c.q < 0) return format("computeMNcases: parameter q = %d is smaller than 0\n", c.q);
  return "";
}

// The one block computeMNcases works in: the (q+1)^2 accumulator, rows
// 0..2q+4 of three step factors, the powers and both segment-sum tables of
// seven ratio pairs over lags 1..min(N, q), and for each of the two tails
// its sums, closing rows and rows x^(2^k); the accumulator alone where the
// sum is empty (N = 0). Infinite where the count does not fit in 63 bits,
// which the library reports as out of memory.
double mncasesBytes(const Call &c) {
  const double q = c.q, N = static_cast<double>(c.n) - c.q - 1;
  const double uMax = std::min(N, q), lMax = std::min(N, q + 2);
  double blocks = 0;
  while (blocks < 62 && std::ldexp(1.0, static_cast<int>(blocks)) <= N) ++blocks;
  const double tables = 3 * (2 * q + 5) + 7 * (uMax + 2) + 14 * square(uMax + 1) + 2 * (2 * (lMax + 1) + blocks);
  const double doubles = square(q + 1) + (N == 0 ? 0 : tables);
  return doubles >= 0x1p63 ? INFINITY : 8 * doubles;
}

std::string refuseM0cases(const Call &c) {
  if (c.q < 0) return format("computeM0cases: parameter q = %d is smaller than 0\n", c.q);
  return "";
}

std::string mloopProgress(const Call &c) {
  std::string text;
  for (std::int32_t a = 0; a <= c.n - c.q - 1; ++a) text += format("Computing M[%d]... done.\n", a);
  return text;
}

void miRProperty(const Call &c, const double *out, Stats &st) {
  if (c.lag != 0 || !modest(c)) return;
  const std::vector<double> w = weightsOf(c);
  expectSemidefinite(st, out, lagMatrix(c, 0, c.n, absolute(w), std::fabs(c.mu)), c.q + 1, "M_0");
}

void mloopProperty(const Call &c, const double *out, Stats &st) {
  const std::vector<double> w = weightsOf(c);
  const std::int64_t dim = c.q + 1;
  if (static_cast<std::int64_t>(c.n) - c.q <= kSummedLags) {
    // The running sum of computeMi_R results, formed as the header states.
    const std::vector<std::vector<double>> lags = lagMatrices(c, w, c.mu);
    std::vector<double> sum = lags[0];
    for (std::size_t a = 1; a < lags.size(); ++a) {
      const std::vector<double> &m = lags[a];
      for (std::int64_t r = 0; r < dim; ++r)
        for (std::int64_t k = 0; k < dim; ++k) sum[r * dim + k] = (m[r * dim + k] + m[k * dim + r]) + sum[r * dim + k];
    }
    if (!sameValues(sum.data(), out, sum.size()))
      fail("computeMloop is not the running sum of computeMi_R over the lags, bit for bit");
    ++st.matched;
  }
  if (modest(c))
    expectSemidefinite(st, out, longRunMatrix(c, absolute(w), std::fabs(c.mu)), c.q + 1, "long-run matrix");
}

void mkluProperty(const Call &c, const double *out, Stats &) {
  expectFirstRowIsFirstColumn(out, c.q + 2, "computeMklu");
}

// A result against another route to it, element by element, relative to the
// element scale (the same element built from |w| and |mu|).
void expectClose(Stats &st, const double *got, const std::vector<double> &want, const std::vector<double> &scale,
                 std::int64_t dim, const char *what, const char *route) {
  double worst = 0.0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    const double difference = std::fabs(got[k] - want[k]);
    const double relative = difference == 0.0 ? 0.0 : difference / scale[k];
    if (!(relative <= kMatchTolerance))
      fail(format("%s [%lld][%lld] = %.17g, %s %.17g: %.3g of the element scale", what,
                  static_cast<long long>(k) / dim, static_cast<long long>(k) % dim, got[k], route, want[k],
                  relative));
    worst = std::max(worst, relative);
  }
  ++st.matched;
  st.worstMismatch = std::max(st.worstMismatch, worst);
}

void m0casesProperty(const Call &c, const double *out, Stats &st) {
  const std::int64_t dim = c.q + 1;
  expectFirstRowIsFirstColumn(out, dim, "computeM0cases");
  if (!modest(c)) return;
  const std::vector<double> w = weightsOf(c);
  const std::vector<double> scale = lagMatrix(c, 0, c.q + 1, absolute(w), std::fabs(c.mu));
  expectClose(st, out, lagMatrix(c, 0, c.q + 1, w, c.mu), scale, dim, "computeM0cases", "computeMi at lag 0");
  expectSemidefinite(st, out, scale, c.q + 1, "computeM0cases");
}

// n = q+1 gives zeros, at any input. Otherwise the lag sum against the sum
// of computeMi_R over lags 1..n-q-1 where the sample is short enough to sum;
// with M0 it is a long-run matrix, positive semi-definite.
void mncasesProperty(const Call &c, const double *out, Stats &st) {
  const std::int64_t dim = c.q + 1;
  if (static_cast<std::int64_t>(c.n) - c.q == 1) {
    for (std::int64_t k = 0; k < dim * dim; ++k)
      if (!(out[k] == 0.0))
        fail(format("computeMNcases at n = q+1: [%lld][%lld] = %.17g, not 0", static_cast<long long>(k / dim),
                    static_cast<long long>(k % dim), out[k]));
    ++st.matched;
    return;
  }
  if (!modest(c) || static_cast<std::int64_t>(c.n) - c.q > kSummedLags) return;
  const std::vector<double> w = weightsOf(c), aw = absolute(w);
  auto lagSum = [&](const std::vector<double> &weights, double mu) {
    const std::vector<std::vector<double>> lags = lagMatrices(c, weights, mu);
    std::vector<double> sum(lags[0].size(), 0.0);
    for (std::size_t a = 1; a < lags.size(); ++a)
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += lags[a][k];
    return sum;
  };
  const std::vector<double> scale = lagSum(aw, std::fabs(c.mu));
  expectClose(st, out, lagSum(w, c.mu), scale, dim, "computeMNcases", "the sum of computeMi_R over the lags");
  std::vector<double> longRun = lagMatrix(c, 0, c.n, w, c.mu), longScale = lagMatrix(c, 0, c.n, aw, std::fabs(c.mu));
  for (std::int64_t r = 0; r < dim; ++r)
    for (std::int64_t k = 0; k < dim; ++k) {
      longRun[r * dim + k] += out[r * dim + k] + out[k * dim + r];
      longScale[r * dim + k] += scale[r * dim + k] + scale[k * dim + r];
    }
  expectSemidefinite(st, longRun.data(), longScale, static_cast<int>(dim), "M0 + S + S^T");
}

// Adding an entry point: one row here (its refusal lines, memory line, output
// size, documented tables, cost and printed text) and, if it has one, a
// property of its completed result.
const Host kHosts[] = {
    {"computeMi_R", "computeMi_R: out of memory\n", true, refuseMiR, squareOut,
     [](const Call &c) { return 24.0 * c.n; },
     [](const Call &c) { return 3.0 * c.n + square(square(c.q + 1.0)); }, nothing,
     [](const Args &a) {
       computeMi_R(a.lag, a.q, a.n, a.delta, a.params, a.psi, a.weights, a.mu, a.out);
     },
     miRProperty},
    {"computeMloop", "computeMloop: out of memory\n", true, refuseMloop, squareOut,
     [](const Call &c) { return 24.0 * c.n; },
     [](const Call &c) { return 3.0 * c.n + (c.n - static_cast<double>(c.q)) * (square(square(c.q + 1.0)) + 30); },
     mloopProgress,
     [](const Args &a) { computeMloop(a.q, a.n, a.delta, a.params, a.psi, a.weights, a.mu, a.out); },
     mloopProperty},
    {"computeMklu", "computeMklu: out of memory\n", false, refuseMklu,
     [](const Call &c) { return c.q < 0 ? 0 : static_cast<std::int64_t>(square(c.q + 2.0)); },
     // n+q+1 past INT32_MAX is documented to end in the out-of-memory line.
     [](const Call &c) {
       return static_cast<double>(c.n) + c.q + 1 > INT32_MAX ? INFINITY : 48.0 * c.n;
     },
     [](const Call &c) { return 6.0 * c.n + 2.0 * c.n * square(c.q + 2.0); }, nothing,
     [](const Args &a) { computeMklu(a.q, a.n, a.delta, a.params, a.psi, a.out); }, mkluProperty},
    {"computeM0cases", "computeM0cases: out of memory\n", true, refuseM0cases, squareOut,
     [](const Call &c) { return 8.0 * square(c.q + 1.0); },
     [](const Call &c) { return square(square(c.q + 1.0)); }, nothing,
     [](const Args &a) {
       computeM0cases(a.q, a.delta, a.params, a.psi, a.weights, a.mu, a.out);
     },
     m0casesProperty},
    {"computeMNcases", "computeMNcases: out of memory\n", true, refuseMNcases, squareOut, mncasesBytes,
     [](const Call &c) { return square(square(c.q + 1.0)) * 40 + 3.0 * (c.q + 40); }, nothing,
     [](const Args &a) { computeMNcases(a.q, a.n, a.delta, a.params, a.psi, a.weights, a.mu, a.out); },
     mncasesProperty},
};

// A call that fits in memory but would run long: q below 8 and a sample of
// fewer than 49 lags, keeping the lag's place in the sample where it can.
void fold(const Host &h, Call &c) {
  if (!h.refusal(c).empty() || h.needBytes(c) > static_cast<double>(kHeapLimit) || h.work(c) <= kWorkCap)
    return;
  const std::int64_t q = c.q % 8;
  const std::int64_t n = q + 1 + ((static_cast<std::int64_t>(c.n) - c.q - 1) % 48 + 48) % 48;
  const std::int64_t lags = n - q;
  c.lag = static_cast<std::int32_t>(((c.lag % lags) + lags) % lags);
  c.q = static_cast<std::int32_t>(q);
  c.n = static_cast<std::int32_t>(n);
}

void runHost(const Host &h, const Call &c, Stats &st) {
  const std::string refusal = h.refusal(c);
  const bool cannotFit = refusal.empty() && h.needBytes(c) > static_cast<double>(kHeapLimit);
  const bool leaveAlone = !refusal.empty() || cannotFit;

  Args a{};
  a.q = put(c, kQ, &c.q, 1);
  a.n = put(c, kN, &c.n, 1);
  a.lag = put(c, kLag, &c.lag, 1);
  const Triple model = putModel(c);
  a.delta = model.delta;
  a.params = model.params;
  a.psi = model.psi;
  const std::int64_t weightCount = c.q >= 0 ? static_cast<std::int64_t>(c.q) + 1 : 0;
  std::vector<double> head, tail;  // weights as placed, for the unchanged check
  if (h.readsWeights) {
    double *w = reinterpret_cast<double *>(
        slots[kWeights].place(static_cast<std::size_t>(weightCount) * sizeof(double), front(c, kWeights)));
    fillWeights(c, w, weightCount);
    const std::int64_t ends = std::min<std::int64_t>(weightCount, 64);
    head.assign(w, w + ends);
    tail.assign(w + weightCount - ends, w + weightCount);
    a.weights = w;
    a.mu = put(c, kMu, &c.mu, 1);
  }
  a.out = placeOut(c, h.outCount(c), leaveAlone ? Access::None : Access::ReadWrite);

  const Watched w = watch(c, [&] { h.invoke(a); });

  std::string expected;
  if (!refusal.empty())
    expected = refusal;
  else if (cannotFit || w.refused > 0)
    expected = h.memoryLine;
  else
    expected = h.progress(c);
  if (w.text != expected) {
    std::string note = cannotFit ? format(" (needs %.3g bytes, the limit is %zu)", h.needBytes(c), kHeapLimit) : "";
    fail("printed '" + w.text + "' where '" + expected + "' was due" + note);
  }
  if (!refusal.empty() && w.requests != 0) fail(format("a refusal made %zu heap requests", w.requests));
  if (w.live != 0) fail(format("%zu heap blocks (%zu bytes) still held on return", w.live, heap::liveBytes()));
  expectGuards({kQ, kN, kLag, kDelta, kParams, kPsi, kOut});
  expectModelUnchanged(c);
  if (!same(kQ, &c.q, 4) || !same(kN, &c.n, 4) || !same(kLag, &c.lag, 4)) fail("q, n or lag was written");
  if (h.readsWeights) {
    expectGuards({kWeights, kMu});
    const double *placed = slots[kWeights].as<double>();
    if (!same(kMu, &c.mu, sizeof(double)) || !std::equal(head.begin(), head.end(), placed, sameBits) ||
        !std::equal(tail.begin(), tail.end(), placed + weightCount - static_cast<std::int64_t>(tail.size()), sameBits))
      fail("the weights or the intercept were written");
  }

  const bool completed = refusal.empty() && !cannotFit && w.refused == 0;
  if (!completed) {
    if (!leaveAlone) expectOutUntouched(h.name);
    if (!refusal.empty()) {
      ++st.refusals;
    } else {
      ++st.outOfMemory;
      if (c.fail >= 0 && static_cast<std::size_t>(c.fail) < w.requests) ++st.injected;
    }
    return;
  }
  expectOutWhole(h.name);
  ++st.completed;
  if (h.property != nullptr) h.property(c, a.out, st);
}

// ---- Building blocks -------------------------------------------------------

using CoefficientFn = double (*)(const double *, const double *, const double *);
struct CoefficientEntry {
  const char *name;
  CoefficientFn fn;
};
#define VESTRAL_FUZZ_COEFFICIENT(slot, name, kind) {#name, &name},
const CoefficientEntry kCoefficients[] = {VESTRAL_COEFFICIENT_LIST(VESTRAL_FUZZ_COEFFICIENT)};
#undef VESTRAL_FUZZ_COEFFICIENT

using EvaluatorFn = void (*)(const double *const *gaps, const double *delta, const double *params,
                           const double *psi, double *out);
struct EvaluatorEntry {
  const char *name;
  unsigned gaps;  // bit 0 lagW, bit 1 lagD, bit 2 lagH
  EvaluatorFn fn;
};
#define VESTRAL_FUZZ_EVALUATOR(name, mask, ...)                                                  \
  {#name, mask, [](const double *const *g, const double *d, const double *p, const double *s, \
                   double *o) { name(__VA_ARGS__, d, p, s, o); }}
#define VESTRAL_FUZZ_EVALUATOR0(name)                                                              \
  {#name, 0u, [](const double *const *, const double *d, const double *p, const double *s,    \
                 double *o) { name(d, p, s, o); }}
const EvaluatorEntry kEvaluators[] = {
    VESTRAL_FUZZ_EVALUATOR0(EG2),
    VESTRAL_FUZZ_EVALUATOR(EG2G2, 1u, g[0]),
    VESTRAL_FUZZ_EVALUATOR0(EG4),
    VESTRAL_FUZZ_EVALUATOR(EG2G2G2, 3u, g[0], g[1]),
    VESTRAL_FUZZ_EVALUATOR(EG4G2, 2u, g[1]),
    VESTRAL_FUZZ_EVALUATOR(EG2G4, 1u, g[0]),
    VESTRAL_FUZZ_EVALUATOR0(EG6),
    VESTRAL_FUZZ_EVALUATOR(EG2G2G2G2, 7u, g[0], g[1], g[2]),
    VESTRAL_FUZZ_EVALUATOR(EG4G2G2, 6u, g[1], g[2]),
    VESTRAL_FUZZ_EVALUATOR(EG2G4G2, 5u, g[0], g[2]),
    VESTRAL_FUZZ_EVALUATOR(EG6G2, 4u, g[2]),
    VESTRAL_FUZZ_EVALUATOR(EG2G2G4, 3u, g[0], g[1]),
    VESTRAL_FUZZ_EVALUATOR(EG4G4, 2u, g[1]),
    VESTRAL_FUZZ_EVALUATOR(EG2G6, 1u, g[0]),
    VESTRAL_FUZZ_EVALUATOR0(EG8),
};
#undef VESTRAL_FUZZ_EVALUATOR0
#undef VESTRAL_FUZZ_EVALUATOR

void runCoefficient(const CoefficientEntry &e, const Call &c, Stats &st) {
  const Triple m = putModel(c);
  double value = 0.0;
  const Watched w = watch(c, [&] { value = e.fn(m.delta, m.params, m.psi); });
  expectQuiet(w);
  expectGuards({kDelta, kParams, kPsi});
  expectModelUnchanged(c);
  if (c.model.admissible) {
    if (!std::isfinite(value)) fail(format("%s = %g at an admissible model", e.name, value));
    ++st.finite;
  }
}

void runEvaluator(const EvaluatorEntry &e, const Call &c, Stats &st) {
  const Triple m = putModel(c);
  const double *gaps[3] = {nullptr, nullptr, nullptr};
  bool moment = c.model.admissible;  // gaps of at least delta: a joint moment
  for (int k = 0; k < 3; ++k)
    if ((e.gaps >> k) & 1u) {
      gaps[k] = put(c, static_cast<Slot>(kGapW + k), &c.gaps[k], 1);
      moment = moment && c.gaps[k] >= c.model.delta;
    }
  double *out = placeOut(c, 1, Access::ReadWrite);
  const Watched w = watch(c, [&] { e.fn(gaps, m.delta, m.params, m.psi, out); });
  expectQuiet(w);
  expectGuards({kDelta, kParams, kPsi, kGapW, kGapD, kGapH, kOut});
  expectModelUnchanged(c);
  for (int k = 0; k < 3; ++k)
    if (gaps[k] != nullptr && std::memcmp(gaps[k], &c.gaps[k], sizeof(double)) != 0) fail("a gap was written");
  expectOutWhole(e.name);
  if (moment) {
    if (!(*out > 0.0) || !std::isfinite(*out))
      fail(format("%s = %.17g: an even moment at gaps of at least delta", e.name, *out));
    ++st.positive;
  }
}

void runPsiExp(const Call &c, Stats &st) {
  const std::int32_t *rows = put(c, kRows, &c.rows, 1);
  const double *rates = put(c, kRates, c.rates, 3);
  double *block = nullptr;
  const Watched w = watch(c, [&] { block = computePsiExp(rows, rates); });
  if (!w.text.empty()) fail("printed '" + w.text + "'");
  expectGuards({kRows, kRates});
  if (!same(kRows, &c.rows, 4) || !same(kRates, c.rates, 3 * sizeof(double))) fail("an argument was written");
  const double bytes = 24.0 * c.rows;
  if (c.rows < 0 || bytes > static_cast<double>(kHeapLimit) || w.refused > 0) {
    if (block != nullptr) fail("a table where NULL was due");
    if (c.rows < 0 && w.requests != 0) fail("a negative row count asked the heap for memory");
    if (w.live != 0) fail("a failed request left memory held");
    if (c.rows >= 0) ++st.outOfMemory;
    if (c.rows < 0) ++st.refusals;
    return;
  }
  if (block == nullptr) fail("NULL where a table was due");
  if (w.live != 1) fail(format("%zu blocks held where one table was due", w.live));
  if (c.rows > 0 && heap::blockBytes(block) != static_cast<std::size_t>(bytes))
    fail(format("a table of %zu bytes for %d rows", heap::blockBytes(block), c.rows));
  for (std::int32_t g : {0, c.rows / 2, c.rows - 1}) {
    if (g < 0 || g >= c.rows) continue;
    for (int k = 0; k < 3; ++k) {
      const double want = std::exp(static_cast<double>(g) * c.rates[k]);
      const double got = block[3 * static_cast<std::int64_t>(g) + k];
      if (!sameValue(want, got))
        fail(format("row %d element %d is %.17g, not exp(g*rate) = %.17g", g, k, got, want));
    }
  }
  const std::size_t broken = heap::brokenCanaries();
  std::free(block);
  if (heap::brokenCanaries() != broken) fail("a write past the end of the table");
  ++st.completed;
}

// The look-ups: the indices sorted in place, the value independent of their
// order, positive at an admissible model.
void runLookup(int count, const Call &c, Stats &st) {
  std::vector<std::int32_t> sorted(c.idx, c.idx + count);
  std::sort(sorted.begin(), sorted.end());
  std::int64_t rows = 1;
  std::vector<std::int64_t> gaps;
  if (count == 2) {
    gaps.push_back(std::llabs(static_cast<long long>(c.lag)));
  } else {
    for (int k = 1; k < count; ++k) gaps.push_back(static_cast<std::int64_t>(sorted[k]) - sorted[k - 1]);
  }
  for (std::int64_t g : gaps) rows = std::max(rows, g + 1);
  const std::int64_t g0 = gaps[0], g1 = gaps.size() > 1 ? gaps[1] : 0, g2 = gaps.size() > 2 ? gaps[2] : 0;
  const double *table = placeTable(c, rows, {g0, g1, g2});
  const std::vector<double> values = momentValues(c);
  const double *moments = put(c, kMoments, values.data(), values.size());
  std::int32_t *idx = count == 2 ? nullptr : put(c, kIndices, c.idx, static_cast<std::size_t>(count));
  auto look = [&] {
    return count == 2 ? moment4(c.lag, table, moments)
                      : count == 3 ? moment6(idx, table, moments) : moment8(idx, table, moments);
  };
  double value = 0.0;
  const Watched w = watch(c, [&] { value = look(); });
  expectQuiet(w);
  expectGuards({kTable, kMoments, kIndices});
  if (!tableUnchanged() || !same(kMoments, values.data(), values.size() * sizeof(double)))
    fail("a table was written");
  if (count > 2) {
    if (!std::equal(sorted.begin(), sorted.end(), idx)) fail("the indices are not left sorted ascending");
    std::reverse_copy(c.idx, c.idx + count, idx);
    const double again = look();
    if (!sameValue(value, again))
      fail(format("%.17g for the indices in reverse order, %.17g before", again, value));
  }
  if (c.model.admissible && c.tableSeed == 0) {
    if (!(value > 0.0) || !std::isfinite(value)) fail(format("a joint moment of squares of %.17g", value));
    ++st.positive;
  }
}

void runLagMatrix(const Call &c, Stats &st) {
  if (c.q < 0 || c.n <= c.q || c.lag < 0 || c.lag > c.n - c.q - 1 || c.q > 64)
    fail("a computeMi call outside its contract (0 <= q < n, 0 <= lag <= n-q-1; q <= 64 here)");
  const std::int64_t dim = c.q + 1;
  const double *table = placeTable(c, c.lag + dim, {});
  const std::vector<double> values = momentValues(c);
  const double *moments = put(c, kMoments, values.data(), values.size());
  const std::vector<double> weights = weightsOf(c);
  const double *w = put(c, kWeights, weights.data(), weights.size());
  double *out = placeOut(c, dim * dim, Access::ReadWrite);
  const Watched watched = watch(c, [&] { computeMi(c.lag, c.q, c.n, w, c.mu, table, moments, out); });
  expectQuiet(watched);
  expectGuards({kTable, kMoments, kWeights, kOut});
  if (!tableUnchanged() || !same(kMoments, values.data(), values.size() * sizeof(double)) ||
      !same(kWeights, weights.data(), weights.size() * sizeof(double)))
    fail("an input was written");
  expectOutWhole("computeMi");
  if (c.lag != 0) return;
  for (std::int64_t r = 0; r < dim; ++r)
    for (std::int64_t k = r + 1; k < dim; ++k)
      if (!sameValue(out[r * dim + k], out[k * dim + r]))
        fail(format("computeMi at lag 0: [%lld][%lld] and [%lld][%lld] differ", static_cast<long long>(r),
                    static_cast<long long>(k), static_cast<long long>(k), static_cast<long long>(r)));
  if (modest(c) && c.tableSeed == 0) {
    const std::vector<double> wAbs = absolute(weights);
    std::vector<double> scale(static_cast<std::size_t>(dim * dim));
    computeMi(0, c.q, c.n, wAbs.data(), std::fabs(c.mu), table, moments, scale.data());
    expectSemidefinite(st, out, scale, c.q + 1, "computeMi at lag 0");
  }
}

// ---- The table of entry points ---------------------------------------------

enum class Kind { Coefficient, Evaluator, PsiExp, Moment4, Moment6, Moment8, LagMatrix, Host };

struct Entry {
  std::string name;
  Kind kind;
  int number;  // within its kind
  int weight;  // share of the random calls
};

std::vector<Entry> buildEntries() {
  std::vector<Entry> list;
  int k = 0;
  for (const CoefficientEntry &e : kCoefficients) list.push_back({e.name, Kind::Coefficient, k++, 1});
  k = 0;
  for (const EvaluatorEntry &e : kEvaluators) list.push_back({e.name, Kind::Evaluator, k++, 4});
  list.push_back({"computePsiExp", Kind::PsiExp, 0, 15});
  list.push_back({"moment4", Kind::Moment4, 0, 15});
  list.push_back({"moment6", Kind::Moment6, 0, 15});
  list.push_back({"moment8", Kind::Moment8, 0, 15});
  list.push_back({"computeMi", Kind::LagMatrix, 0, 20});
  k = 0;
  for (const Host &h : kHosts) list.push_back({h.name, Kind::Host, k++, 30});
  return list;
}

const std::vector<Entry> &entries() {
  static const std::vector<Entry> list = buildEntries();
  return list;
}

int pickEntry(Source &s) {
  static const int total = [] {
    int sum = 0;
    for (const Entry &e : entries()) sum += e.weight;
    return sum;
  }();
  int at = static_cast<int>(s.below(static_cast<std::uint64_t>(total)));
  for (int k = 0; k < entryCount(); ++k) {
    at -= entries()[k].weight;
    if (at < 0) return k;
  }
  return 0;
}

// ---- Draws of the building blocks' arguments -------------------------------

void drawGaps(Source &s, Call &c) {
  for (double &gap : c.gaps) {
    if (!c.model.admissible || s.chance(15)) {
      gap = anyDouble(s);
      continue;
    }
    switch (s.below(5)) {
      case 0: gap = c.model.delta; break;
      case 1: gap = c.model.delta * static_cast<double>(2 + s.below(5)); break;
      case 2: gap = c.model.delta * (1.0 + s.logUniform(1e-3, 1e3)); break;
      case 3: gap = s.chance(50) ? INFINITY : 1e300; break;
      default: gap = c.model.delta * (1.0 + s.unit()); break;
    }
  }
}

std::int32_t drawLookupLag(Source &s) {
  const std::int32_t sign = s.chance(50) ? -1 : 1;
  switch (s.below(5)) {
    case 0: return 0;
    case 1: case 2: return sign * static_cast<std::int32_t>(1 + s.below(10));
    case 3: return sign * static_cast<std::int32_t>(s.logUniform(1.0, 2147483647.0));
    default: {
      const std::int32_t edges[] = {INT32_MIN, INT32_MAX, -INT32_MAX, -1, 1};
      return edges[s.below(5)];
    }
  }
}

// Indices in any order whose neighbouring sorted differences are the drawn
// gaps, coincidences included, placed anywhere in the int32 range.
void drawIndices(Source &s, Call &c, int count) {
  std::int64_t gap[3] = {0, 0, 0}, total = 0;
  const std::int64_t room = INT64_C(4294967295);
  for (int k = 0; k + 1 < count; ++k) {
    switch (s.below(10)) {
      case 0: case 1: case 2: gap[k] = 0; break;
      case 3: case 4: case 5: case 6: gap[k] = 1 + static_cast<std::int64_t>(s.below(6)); break;
      case 7: case 8: gap[k] = 7 + static_cast<std::int64_t>(s.below(2000)); break;
      default: gap[k] = static_cast<std::int64_t>(s.logUniform(1.0, 4294967295.0)); break;
    }
    gap[k] = std::min(gap[k], room - total);
    total += gap[k];
  }
  std::int64_t low;
  switch (s.below(4)) {
    case 0: low = INT32_MIN; break;
    case 1: low = INT32_MAX - total; break;
    case 2: low = static_cast<std::int64_t>(s.below(21)) - 10 - total / 2; break;
    default: low = INT32_MIN + static_cast<std::int64_t>(s.below(static_cast<std::uint64_t>(room - total) + 1)); break;
  }
  low = std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(low, INT32_MAX - total));
  std::int64_t t = low;
  std::int32_t sortedIdx[4];
  for (int k = 0; k < count; ++k) {
    sortedIdx[k] = static_cast<std::int32_t>(t);
    if (k + 1 < count) t += gap[k];
  }
  for (int k = count - 1; k > 0; --k) std::swap(sortedIdx[k], sortedIdx[s.below(static_cast<std::uint64_t>(k) + 1)]);
  std::copy(sortedIdx, sortedIdx + count, c.idx);
}

}  // namespace

int entryCount() { return static_cast<int>(entries().size()); }
const char *entryName(int entry) { return entries()[entry].name.c_str(); }
int entryIndex(const std::string &name) {
  for (int k = 0; k < entryCount(); ++k)
    if (entries()[k].name == name) return k;
  return -1;
}

const Call *currentCall() { return current; }
std::uint64_t callsStarted() { return started; }

Call draw(Source &s) {
  Call c;
  c.entry = pickEntry(s);
  c.side = static_cast<std::uint32_t>(s.bits(32));
  const Entry &e = entries()[c.entry];
  drawModel(s, c.model);
  switch (e.kind) {
    case Kind::Coefficient:
      break;
    case Kind::Evaluator:
      drawGaps(s, c);
      break;
    case Kind::PsiExp: {
      switch (s.below(6)) {
        case 0: c.rows = static_cast<std::int32_t>(s.below(4)); break;
        case 1: case 2: c.rows = static_cast<std::int32_t>(s.below(200)); break;
        case 3: c.rows = static_cast<std::int32_t>(s.logUniform(1.0, 2147483647.0)); break;
        case 4: c.rows = s.chance(50) ? INT32_MAX : INT32_MIN; break;
        default: c.rows = anyInt32(s); break;
      }
      // Tables that fit but would take long to fill: keep them short.
      if (c.rows > (1 << 17) && 24.0 * c.rows <= static_cast<double>(kHeapLimit)) c.rows %= 1 << 17;
      for (int k = 0; k < 3; ++k)
        c.rates[k] = s.chance(50) ? c.model.psi[k] * c.model.delta : anyDouble(s);
      c.fail = s.chance(15) ? 0 : -1;
      break;
    }
    case Kind::Moment4:
      c.lag = drawLookupLag(s);
      c.tableSeed = s.chance(25) ? s.bits(64) | 1u : 0;
      break;
    case Kind::Moment6:
    case Kind::Moment8:
      drawIndices(s, c, e.kind == Kind::Moment6 ? 3 : 4);
      c.tableSeed = s.chance(25) ? s.bits(64) | 1u : 0;
      break;
    case Kind::LagMatrix:
      c.q = static_cast<std::int32_t>(s.below(8));
      c.n = c.q + 1 + static_cast<std::int32_t>(s.below(40));
      c.lag = s.chance(30) ? 0 : static_cast<std::int32_t>(s.below(static_cast<std::uint64_t>(c.n - c.q)));
      drawWeights(s, c);
      c.tableSeed = s.chance(20) ? s.bits(64) | 1u : 0;
      break;
    case Kind::Host:
      drawCounts(s, c);
      drawWeights(s, c);
      c.fail = s.chance(15) ? static_cast<std::int32_t>(s.below(4)) : -1;
      fold(kHosts[e.number], c);
      break;
  }
  return c;
}

void run(const Call &c, Stats &st) {
  current = &c;
  ++started;
  ++st.calls[c.entry];
  const Entry &e = entries()[c.entry];
  switch (e.kind) {
    case Kind::Coefficient: runCoefficient(kCoefficients[e.number], c, st); break;
    case Kind::Evaluator: runEvaluator(kEvaluators[e.number], c, st); break;
    case Kind::PsiExp: runPsiExp(c, st); break;
    case Kind::Moment4: runLookup(2, c, st); break;
    case Kind::Moment6: runLookup(3, c, st); break;
    case Kind::Moment8: runLookup(4, c, st); break;
    case Kind::LagMatrix: runLagMatrix(c, st); break;
    case Kind::Host: runHost(kHosts[e.number], c, st); break;
  }
  current = nullptr;
}

}  // namespace vestral_fuzz
