// Long-run covariance over the lags -n..n of
//   Y(t) = (G2_t, G2_t G2_t, G2_t G2_{t+1}, ..., G2_t G2_{t+q}),
// element [a][b] = sum_h (E[Y(0)[a] Y(h)[b]] - E[Y[a]] E[Y[b]]).
//
// Stationarity lets the lag -h term be written with the origin moved by h, so
// every sum runs over h = 1..n with two look-ups, plus the lag-0 term. The
// sums are of uncentred moments and the mean part F E[Y[a]] E[Y[b]] is
// subtracted at the end; the order is fixed, and so is the cancellation it
// costs as n grows. Grid index 1 is the origin t, index h+1 is t+h.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "matrices/lookups.h"
#include "matrices/request.h"
#include "matrices/tables.h"
#include "moments/coefficient_list.h"
#include "vestral.h"

extern "C" VESTRAL_API void computeMklu(const int32_t *q, const int32_t *n, const double *delta,
                                        const ModelParams params, const PsiValues psi,
                                        double *out) {
  using vestral::moment4Core;
  using vestral::moment6Core;
  using vestral::moment8Core;

  const int32_t qv = *q;
  const int32_t nv = *n;
  if (qv < 0) {
    std::printf("computeMklu: parameter q = %d is smaller than 0\n", qv);
    return;
  }
  if (nv < 1) {
    std::printf("computeMklu: parameter n = %d is smaller than 1\n", nv);
    return;
  }
  if (qv >= nv) {
    std::printf("computeMklu: parameter n = %d is smaller than (q + 1 = %" PRId64 ")\n", nv,
                static_cast<int64_t>(qv) + 1);
    return;
  }

  // Grid indices run up to n+q+1 and are 32-bit. Past that the table alone
  // would take over 48 GiB; it is reported as memory that cannot be had.
  if (static_cast<int64_t>(nv) + qv + 1 > INT32_MAX) {
    vestral::request::reportOutOfMemory("computeMklu");
    return;
  }
  // 2n rows cover the largest gap n+q exactly, since q <= n-1.
  const int64_t rows = 2 * static_cast<int64_t>(nv);
  double *psiExp = nullptr;
  double *mt = nullptr;
  if (!vestral::request::buildTables(rows, delta, params, psi, &psiExp, &mt)) {
    vestral::request::reportOutOfMemory("computeMklu");
    return;
  }

  const int64_t dim = static_cast<int64_t>(qv) + 2;
  const double f = static_cast<double>(rows + 1);  // number of lags in each sum
  const double eg2c = mt[vestral::slot::eg2c];
  const double eg4c = mt[vestral::slot::eg4c];
  int32_t triple[3];
  int32_t quad[4];

  // cornerElement: lags h and -h share one value, hence S + S.
  {
    double s = 0.0;
    for (int32_t h = 1; h <= nv; ++h) s = s + moment4Core(h, psiExp, mt);
    out[0] = ((s + s) + eg4c) - ((f * eg2c) * eg2c);
  }

  // firstColumn and firstRow: one value stored twice.
  for (int32_t j = 0; j <= qv; ++j) {
    double t = 0.0;
    for (int32_t h = 1; h <= nv; ++h) {
      triple[0] = 1;
      triple[1] = h + 1;
      triple[2] = j + 1;
      t = t + moment6Core(triple, psiExp, mt);
      triple[0] = 1;
      triple[1] = h + 1;
      triple[2] = j + h + 1;
      t = t + moment6Core(triple, psiExp, mt);
    }
    triple[0] = 1;
    triple[1] = j + 1;
    triple[2] = 1;
    t = t + moment6Core(triple, psiExp, mt);
    const double v = t - ((moment4Core(j, psiExp, mt) * f) * eg2c);
    out[static_cast<int64_t>(j + 1) * dim] = v;
    out[j + 1] = v;
  }

  // innerBlock: every element computed, above and below the diagonal alike;
  // [k][l] and [l][k] add the same terms in another order.
  for (int32_t k = 0; k <= qv; ++k) {
    for (int32_t l = 0; l <= qv; ++l) {
      double t = 0.0;
      for (int32_t h = 1; h <= nv; ++h) {
        quad[0] = 1;
        quad[1] = h + 1;
        quad[2] = k + 1;
        quad[3] = l + h + 1;
        t = t + moment8Core(quad, psiExp, mt);
        quad[0] = 1;
        quad[1] = h + 1;
        quad[2] = l + 1;
        quad[3] = k + h + 1;
        t = t + moment8Core(quad, psiExp, mt);
      }
      quad[0] = 1;
      quad[1] = 1;
      quad[2] = k + 1;
      quad[3] = l + 1;
      t = t + moment8Core(quad, psiExp, mt);
      out[static_cast<int64_t>(k + 1) * dim + (l + 1)] =
          t - moment4Core(l, psiExp, mt) * (moment4Core(k, psiExp, mt) * f);
    }
  }

  std::free(psiExp);
  std::free(mt);
}
