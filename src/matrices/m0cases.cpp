// computeM0cases: the lag-0 matrix M0 = E[f f^T] of the moment-condition
// vector f = e (1, G2(1), ..., G2(q)), e = mu + sum_u w_u G2(u), in closed
// form. The same matrix as computeMi at lag 0, to rounding, without a
// look-up or a sort per index tuple: the pieces
// (generated/m0_pieces_generated.cpp) each fix the coincidence case and the
// gaps of their tuples in advance.
#include "matrices/m0cases.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrices/request.h"
#include "matrices/tables.h"
#include "vestral.h"

namespace vestral {

void m0casesCore(const M0Frame &frame) {
  // Each piece is finished for all its elements before the next starts; an
  // element's value is the sum of its pieces added one by one in this order.
  for (int k = 0; k < kM0PieceCount; ++k) kM0Pieces[k].run(frame);
}

}  // namespace vestral

extern "C" VESTRAL_API void computeM0cases(const int32_t *q, const double *delta,
                                           const ModelParams params, const PsiValues psi,
                                           const double *weights, const double *intercept,
                                           double *out) {
  const int32_t qv = *q;
  if (qv < 0) {
    std::printf("computeM0cases: parameter q = %d is smaller than 0\n", qv);
    return;
  }
  // Sizes in 64 bits: (q+1)^2 and 4q+1 wrap a 32-bit integer long before
  // they exhaust memory.
  const int64_t qq = qv;
  const int64_t dim = qq + 1;
  const int64_t count = vestral::request::squareCount(dim);
  double *work = vestral::request::allocateDoubles(count);
  if (work == nullptr) {
    vestral::request::reportOutOfMemory("computeM0cases");
    return;
  }
  for (int64_t k = 0; k < count; ++k) work[k] = 0.0;
  const double mu = *intercept;

  double values[vestral::kMomentTableSize];
  vestral::fillMomentTable(delta, params, psi, values);

  // Rows g = -2q .. 2q of exp(psi_k*(g*delta)); the pieces read rows 1..q.
  const int64_t rowCount = 4 * qq + 1;
  double *table = vestral::request::allocateDoubles(3 * rowCount);
  if (table == nullptr) {
    std::free(work);
    vestral::request::reportOutOfMemory("computeM0cases");
    return;
  }
  const double step = *delta;
  const double psi1 = psi[0], psi2 = psi[1], psi3 = psi[2];
  for (int64_t row = 0; row < rowCount; ++row) {
    const double t = static_cast<double>(row - 2 * qq) * step;
    table[3 * row] = std::exp(psi1 * t);
    table[3 * row + 1] = std::exp(psi2 * t);
    table[3 * row + 2] = std::exp(psi3 * t);
  }

  const vestral::M0Frame frame = {qq, values, table + 3 * (2 * qq), weights, mu, work};
  vestral::m0casesCore(frame);

  std::free(table);
  std::memcpy(out, work, static_cast<std::size_t>(count) * sizeof(double));
  std::free(work);
}
