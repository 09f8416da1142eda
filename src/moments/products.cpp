// Product coefficients. A term whose rate index is 0 across some factor gap
// splits there into two independent blocks, so its coefficient is the product
// of the blocks' coefficients. Each function forms the factor E[G^2] itself,
// e = -((delta*beta)/psi1) (y = (delta*beta)/psi1 for two such factors, y*y),
// calls its other factors in the order written and multiplies in the order
// written. Products named equal share one formation below, so they return the
// same double.
#include "vestral.h"

namespace {

using Coefficient = double (*)(const double *, const ModelParams, const PsiValues);

// E[G^2]: the same double that ComputeEG2c returns.
inline double eg2(const double *delta, const ModelParams params, const PsiValues psi) {
  return -((*delta * params[0]) / psi[0]);
}

// E[G^2] without the sign reversal; its square is E[G^2]^2.
inline double eg2Negated(const double *delta, const ModelParams params, const PsiValues psi) {
  return (*delta * params[0]) / psi[0];
}

// F times E[G^2].
template <Coefficient F>
inline double timesE(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  const double f = F(delta, params, psi);
  return f * e;
}

// F times E[G^2]^2, formed as y*y.
template <Coefficient F>
inline double timesE2(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  const double f = F(delta, params, psi);
  return f * (y * y);
}

// F squared, F called once.
template <Coefficient F>
inline double squared(const double *delta, const ModelParams params, const PsiValues psi) {
  const double f = F(delta, params, psi);
  return f * f;
}

// E[G^4] times the AW term of E[G^2 G^2]: the AW factor called first.
inline double eg4TimesAW(const double *delta, const ModelParams params, const PsiValues psi) {
  const double aw = ComputeEG2G2cAW(delta, params, psi);
  const double c4 = ComputeEG4c(delta, params, psi);
  return c4 * aw;
}

}  // namespace

extern "C" {


// E[G^2 G^2 G^2]
double ComputeEG2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double e = eg2(delta, params, psi);
  return e * (e * e);
}

// E[G^4 G^2] and E[G^2 G^4]: both constant terms are E[G^4] E[G^2].
double ComputeEG4G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4c>(delta, params, psi);
}
double ComputeEG2G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4c>(delta, params, psi);
}

// E[G^2 G^2 G^2 G^2]
double ComputeEG2G2G2G2cAWAD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2G2cAWAD>(delta, params, psi);
}
double ComputeEG2G2G2G2cAWAH(const double *delta, const ModelParams params, const PsiValues psi) {
  return squared<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2G2cAWBD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2G2cAWBD>(delta, params, psi);
}
double ComputeEG2G2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2G2cADAH(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2G2cAWAD>(delta, params, psi);
}
double ComputeEG2G2G2G2cADBH(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G2G2cAWBD>(delta, params, psi);
}
double ComputeEG2G2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG2G2cAW>(delta, params, psi);
}
double ComputeEG2G2G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  const double y = eg2Negated(delta, params, psi);
  return (y * y) * (y * y);
}

// E[G^4 G^2 G^2]
double ComputeEG4G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4G2cAD>(delta, params, psi);
}
double ComputeEG4G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  return eg4TimesAW(delta, params, psi);
}
double ComputeEG4G2G2cBD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4G2cBD>(delta, params, psi);
}
double ComputeEG4G2G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG4c>(delta, params, psi);
}

// E[G^2 G^4 G^2]
double ComputeEG2G4G2cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G4cAW>(delta, params, psi);
}
double ComputeEG2G4G2cAH(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4G2cAD>(delta, params, psi);
}
double ComputeEG2G4G2cBH(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG4G2cBD>(delta, params, psi);
}
double ComputeEG2G4G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG4c>(delta, params, psi);
}

// E[G^6 G^2]
double ComputeEG6G2c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG6c>(delta, params, psi);
}

// E[G^2 G^2 G^4]
double ComputeEG2G2G4cAW(const double *delta, const ModelParams params, const PsiValues psi) {
  return eg4TimesAW(delta, params, psi);
}
double ComputeEG2G2G4cAD(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG2G4cAW>(delta, params, psi);
}
double ComputeEG2G2G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE2<ComputeEG4c>(delta, params, psi);
}

// E[G^4 G^4] and E[G^2 G^6]
double ComputeEG4G4c(const double *delta, const ModelParams params, const PsiValues psi) {
  return squared<ComputeEG4c>(delta, params, psi);
}
double ComputeEG2G6c(const double *delta, const ModelParams params, const PsiValues psi) {
  return timesE<ComputeEG6c>(delta, params, psi);
}

}  // extern "C"
