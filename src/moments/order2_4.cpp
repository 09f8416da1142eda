// Moments of order two and four: E[G^2], E[G^2 G^2] and E[G^4].
// E[G^2] and the constant term of E[G^2 G^2] have no cancellation and keep
// their short grouping; the full coefficients ComputeEG2G2cAW and ComputeEG4c,
// which cancel to leading order in delta, are generated
// (moments/generated/order4.cpp).
#include <cmath>

#include "vestral.h"

extern "C" {

double ComputeEG2c(const double *delta, const ModelParams params, const PsiValues psi) {
  // delta times the stationary mean of the variance, -beta/psi1.
  return -((params[0] * *delta) / psi[0]);
}

double ComputeEG2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = (*delta * params[0]) / psi[0];
  return e * e;
}

void EG2(const double *delta, const ModelParams params, const PsiValues psi, double *out) {
  const double c = ComputeEG2c(delta, params, psi);
  *out = c;
}

void EG2G2(const double *lagW, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  const double psi1 = psi[0];
  const double w = *lagW;
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  const double c = ComputeEG2G2c(delta, params, psi);
  *out = aw * std::exp(w * psi1) + c;
}

void EG4(const double *delta, const ModelParams params, const PsiValues psi, double *out) {
  const double c = ComputeEG4c(delta, params, psi);
  *out = c;
}

}  // extern "C"
