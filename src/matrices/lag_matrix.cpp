// The lag matrix M_a = ((n-q-a)/(n-q)) E[f_0 f_a^T] of the moment-condition
// vector f_t = e_t (1, G2_{t-1}, ..., G2_{t-q}), e_t = mu + sum_k w_k G2_{t-k},
// and the two host entry points built on it: one lag (computeMi_R) and the
// long-run sum over every lag of a sample (computeMloop).
//
// Every sum starts at 0.0 and adds its terms left to right in the loop order
// written (u outer, v inner); every product is associated as written. The
// results are fixed to the bit by that order, so do not reassociate.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrices/lookups.h"
#include "matrices/request.h"
#include "matrices/tables.h"
#include "moments/coefficient_list.h"
#include "vestral.h"

namespace {

using vestral::moment4Core;
using vestral::moment6Core;
using vestral::moment8Core;

// The look-ups sort their index array in place, so it is refilled before
// every call.
inline double m6(int32_t i0, int32_t i1, int32_t i2, const double *psiExp, const double *mt) {
  int32_t idx[3] = {i0, i1, i2};
  return moment6Core(idx, psiExp, mt);
}

inline double m8(int32_t i0, int32_t i1, int32_t i2, int32_t i3, const double *psiExp,
                 const double *mt) {
  int32_t idx[4] = {i0, i1, i2, i3};
  return moment8Core(idx, psiExp, mt);
}

}  // namespace

extern "C" VESTRAL_API void computeMi(int32_t lag, int32_t q, int32_t n, const double *weights,
                                      double intercept, const double *psiExp,
                                      const double *momentTable, double *out) {
  const int32_t a = lag;
  const double mu = intercept;
  const double *w = weights;
  const double *mt = momentTable;
  const int64_t dim = static_cast<int64_t>(q) + 1;
  const double eg2c = mt[vestral::slot::eg2c];
  const double muMu = mu * mu;
  // lagFactor (n-q-a)/(n-q), applied as (X*(n-q-a))/(n-q), at lag 0 too.
  const double factorNum = static_cast<double>(n - q - a);
  const double factorDen = static_cast<double>(n - q);

  // cornerElement: E[e_0 e_a] = mu^2 + 2 mu (sum w) E[G2] + sum sum w w m4.
  {
    double wsum = 0.0;
    for (int32_t u = 0; u <= q; ++u) wsum = wsum + w[u];
    double s = 0.0;
    for (int32_t u = 0; u <= q; ++u)
      for (int32_t v = 0; v <= q; ++v) s = s + moment4Core(a - u + v, psiExp, mt) * (w[v] * w[u]);
    const double x = ((((mu + mu) * wsum) * eg2c) + s) + muMu;
    out[0] = (x * factorNum) / factorDen;
  }

  // firstColumn [r][0]: E[e_0 G2_{-r} e_a].
  for (int32_t r = 1; r <= q; ++r) {
    double s6 = 0.0;
    double s4 = 0.0;
    for (int32_t u = 0; u <= q; ++u) {
      for (int32_t v = 0; v <= q; ++v) s6 = s6 + (w[v] * w[u]) * m6(-r, -v, a - u, psiExp, mt);
      s4 = s4 + (moment4Core(r - u, psiExp, mt) + moment4Core(a + r - u, psiExp, mt)) * w[u];
    }
    const double x = eg2c * muMu + (s6 + s4 * mu);
    out[static_cast<int64_t>(r) * dim] = (x * factorNum) / factorDen;
  }

  // firstRow [0][c]: E[e_0 e_a G2_{a-c}].
  for (int32_t c = 1; c <= q; ++c) {
    double s6 = 0.0;
    double s4 = 0.0;
    for (int32_t u = 0; u <= q; ++u) {
      for (int32_t v = 0; v <= q; ++v) s6 = s6 + (w[v] * w[u]) * m6(a - u, -v, a - c, psiExp, mt);
      s4 = s4 + (moment4Core(u - c, psiExp, mt) + moment4Core(a + u - c, psiExp, mt)) * w[u];
    }
    const double x = eg2c * muMu + (s6 + s4 * mu);
    out[c] = (x * factorNum) / factorDen;
  }

  // innerBlock [r][c]: E[e_0 G2_{-r} e_a G2_{a-c}].
  for (int32_t r = 1; r <= q; ++r) {
    for (int32_t c = 1; c <= q; ++c) {
      double s8 = 0.0;
      double s6 = 0.0;
      for (int32_t u = 0; u <= q; ++u) {
        for (int32_t v = 0; v <= q; ++v)
          s8 = s8 + (w[u] * w[v]) * m8(-u, a - v, -r, a - c, psiExp, mt);
        s6 = s6 + w[u] * (m6(a - u, -r, a - c, psiExp, mt) + m6(-u, -r, a - c, psiExp, mt));
      }
      const double x = ((s8 + s6 * mu) + moment4Core(c - r - a, psiExp, mt) * muMu);
      out[static_cast<int64_t>(r) * dim + c] = (x * factorNum) / factorDen;
    }
  }
}

extern "C" VESTRAL_API void computeMi_R(const int32_t *lag, const int32_t *q, const int32_t *n,
                                        const double *delta, const ModelParams params,
                                        const PsiValues psi, const double *weights,
                                        const double *intercept, double *out) {
  const int32_t a = *lag;
  const int32_t qv = *q;
  const int32_t nv = *n;
  if (qv < 0) {
    std::printf("computeMi_R: parameter q = %d is smaller than 0\n", qv);
    return;
  }
  if (nv <= qv) {
    std::printf("computeMi_R: parameter n = %d is smaller than (q + 1 = %" PRId64 ")\n", nv,
                static_cast<int64_t>(qv) + 1);
    return;
  }
  const int64_t lastLag = static_cast<int64_t>(nv) - qv - 1;
  if (a < 0 || a > lastLag) {
    std::printf("computeMi_R: parameter lag = %d is outside (0 ... n - q - 1 = %" PRId64 ")\n", a,
                lastLag);
    return;
  }

  const int64_t count = vestral::request::squareCount(static_cast<int64_t>(qv) + 1);
  double *psiExp = nullptr;
  double *momentTable = nullptr;
  if (!vestral::request::buildTables(nv, delta, params, psi, &psiExp, &momentTable)) {
    vestral::request::reportOutOfMemory("computeMi_R");
    return;
  }
  double *buffer = vestral::request::allocateDoubles(count);
  if (buffer == nullptr) {
    std::free(psiExp);
    std::free(momentTable);
    vestral::request::reportOutOfMemory("computeMi_R");
    return;
  }

  computeMi(a, qv, nv, weights, *intercept, psiExp, momentTable, buffer);
  std::memcpy(out, buffer, static_cast<std::size_t>(count) * sizeof(double));

  std::free(buffer);
  std::free(psiExp);
  std::free(momentTable);
}

extern "C" VESTRAL_API void computeMloop(const int32_t *q, const int32_t *n, const double *delta,
                                         const ModelParams params, const PsiValues psi,
                                         const double *weights, const double *intercept,
                                         double *out) {
  const int32_t qv = *q;
  const int32_t nv = *n;
  if (vestral::request::refuseSample("computeM", qv, nv)) return;

  const int64_t dim = static_cast<int64_t>(qv) + 1;
  const int64_t count = vestral::request::squareCount(dim);
  double *psiExp = nullptr;
  double *momentTable = nullptr;
  if (!vestral::request::buildTables(nv, delta, params, psi, &psiExp, &momentTable)) {
    vestral::request::reportOutOfMemory("computeMloop");
    return;
  }
  double *accumulator = vestral::request::allocateDoubles(count);
  double *lagBuffer = accumulator == nullptr ? nullptr : vestral::request::allocateDoubles(count);
  if (lagBuffer == nullptr) {
    std::free(accumulator);
    std::free(psiExp);
    std::free(momentTable);
    vestral::request::reportOutOfMemory("computeMloop");
    return;
  }
  const double mu = *intercept;

  std::printf("Computing M[0]... ");
  std::fflush(stdout);
  computeMi(0, qv, nv, weights, mu, psiExp, momentTable, accumulator);
  std::puts("done.");

  const int32_t lastLag = nv - qv - 1;
  for (int32_t a = 1; a <= lastLag; ++a) {
    std::printf("Computing M[%d]... ", a);
    std::fflush(stdout);
    computeMi(a, qv, nv, weights, mu, psiExp, momentTable, lagBuffer);
    std::puts("done.");
    // M_a + M_a^T, one addition per element, then into the running sum.
    for (int64_t r = 0; r < dim; ++r)
      for (int64_t c = 0; c < dim; ++c)
        accumulator[r * dim + c] = (lagBuffer[r * dim + c] + lagBuffer[c * dim + r]) + accumulator[r * dim + c];
  }

  std::memcpy(out, accumulator, static_cast<std::size_t>(count) * sizeof(double));

  std::free(accumulator);
  std::free(lagBuffer);
  std::free(psiExp);
  std::free(momentTable);
}
