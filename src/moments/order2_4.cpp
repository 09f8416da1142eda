// Moments of order two and four: E[G^2], E[G^2 G^2] and E[G^4].
// These short closed forms are evaluated in one fixed grouping, so that the
// tables built from them are reproducible to the last bit.
#include <cmath>

#include "vestral.h"

extern "C" {

double ComputeEG2c(const double *delta, const ModelParams params, const PsiValues psi) {
  // delta times the stationary mean of the variance, -beta/psi1.
  return -((params[0] * *delta) / psi[0]);
}

double ComputeEG2G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double beta = params[0], phi = params[3];
  const double psi1 = psi[0], psi2 = psi[1];
  const double a = *delta * psi1;
  const double x1 = std::exp(a);
  const double ex = std::exp(-a);
  const double r = 1.0 / psi1;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double twoPsi1 = psi1 + psi1;
  const double xm1 = x1 - 1.0;
  // exp(-a) (x1 - 1)^2 = 4 sinh^2(a/2): the covariance of two squared increments
  // one step apart; 2 psi1 - psi2 = -J2 carries the fourth moment of the jumps.
  const double num = ((beta * beta) * (((twoPsi1 - psi2) * (twoPsi1 - phi)) * ex)) * (xm1 * xm1);
  return -(r4 * num) / (psi2 * phi);
}

double ComputeEG2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = (*delta * params[0]) / psi[0];
  return e * e;
}

double ComputeEG4c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double beta = params[0], phi = params[3];
  const double psi1 = psi[0], psi2 = psi[1];
  const double d = *delta;
  const double x1 = std::exp(psi1 * d);
  const double twoPsi1 = psi1 + psi1;
  const double r = 1.0 / psi1;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double t1 = (((12.0 * phi) * psi1) * (twoPsi1 - psi2)) * ((psi1 * d + 1.0) - x1);
  const double t2 = (3.0 * (phi * phi)) *
                    ((((psi2 * d - 4.0) * d) * (psi1 * psi1)) +
                     (((-2.0 * psi2) * (x1 - 1.0)) + ((2.0 * x1 + (psi2 * d - 2.0)) * twoPsi1)));
  const double t3 = ((psi1 * psi1) * psi1) * ((2.0 * (psi2 - twoPsi1)) * d);
  const double invPhi = 1.0 / phi;
  const double scale = (beta * beta) * (invPhi * invPhi);
  return (r4 * (((t1 + t2) + t3) * scale)) / psi2;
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
