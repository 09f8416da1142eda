// Product coefficients. A term whose rate index is 0 across some factor gap
// splits there into two independent blocks, so its coefficient is the product
// of the blocks' coefficients. Each function forms the factor E[G^2] itself,
// e = -((delta*beta)/psi1) (y = (delta*beta)/psi1 for two such factors, y*y),
// calls its other factors in the order written and multiplies in the order
// written, so that products named equal return the same double.
#include "vestral.h"

namespace {

// E[G^2]: the same double that ComputeEG2c returns.
inline double eg2(const double *delta, const ModelParams params, const PsiValues psi) {
  return -((*delta * params[0]) / psi[0]);
}

// E[G^2] without the sign reversal; its square is E[G^2]^2.
inline double eg2Negated(const double *delta, const ModelParams params, const PsiValues psi) {
  return (*delta * params[0]) / psi[0];
}

}  // namespace

extern "C" {

// E[G^2 G^2 G^2]

double ComputeEG2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * e;
}

double ComputeEG2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * e;
}

double ComputeEG2G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  return e * (e * e);
}

// E[G^4 G^2] and E[G^2 G^4]: both constant terms are E[G^4] E[G^2].

double ComputeEG4G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * e;
}

double ComputeEG2G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * e;
}

// E[G^2 G^2 G^2 G^2]

double ComputeEG2G2G2G2cAWAD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G2G2cAWAD(delta, params, psi);
  return f * e;
}

double ComputeEG2G2G2G2cAWAH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * aw;
}

double ComputeEG2G2G2G2cAWBD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G2G2cAWBD(delta, params, psi);
  return f * e;
}

double ComputeEG2G2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * (y * y);
}

double ComputeEG2G2G2G2cADAH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G2G2cAWAD(delta, params, psi);
  return f * e;
}

double ComputeEG2G2G2G2cADBH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G2G2cAWBD(delta, params, psi);
  return f * e;
}

double ComputeEG2G2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * (y * y);
}

double ComputeEG2G2G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  return aw * (y * y);
}

double ComputeEG2G2G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  return (y * y) * (y * y);
}

// E[G^4 G^2 G^2]

double ComputeEG4G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG4G2cAD(delta, params, psi);
  return f * e;
}

double ComputeEG4G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * aw;
}

double ComputeEG4G2G2cBD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG4G2cBD(delta, params, psi);
  return f * e;
}

double ComputeEG4G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * (y * y);
}

// E[G^2 G^4 G^2]

double ComputeEG2G4G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G4cAW(delta, params, psi);
  return f * e;
}

double ComputeEG2G4G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG4G2cAD(delta, params, psi);
  return f * e;
}

double ComputeEG2G4G2cBH(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG4G2cBD(delta, params, psi);
  return f * e;
}

double ComputeEG2G4G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * (y * y);
}

// E[G^6 G^2]

double ComputeEG6G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double c6 = ComputeEG6c(delta, params, psi);
  return c6 * e;
}

// E[G^2 G^2 G^4]

double ComputeEG2G2G4cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * aw;
}

double ComputeEG2G2G4cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = ComputeEG2G4cAW(delta, params, psi);
  return f * e;
}

double ComputeEG2G2G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * (y * y);
}

// E[G^4 G^4] and E[G^2 G^6]

double ComputeEG4G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * c4;
}

double ComputeEG2G6c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double c6 = ComputeEG6c(delta, params, psi);
  return c6 * e;
}

}  // extern "C"
