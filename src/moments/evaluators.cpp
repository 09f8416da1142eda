// Evaluators of the joint moments of order six and eight. Each reads its gaps
// and the rates of its exponents first, calls the coefficient of every term in
// a fixed order, multiplies each by the exponential of its rate-gap pairs
// (every product rate*gap formed by itself and added pair by pair, never
// factored as rate*(gap + gap)), sums the terms in that same order and writes
// the sum once. A product term comes from its product coefficient; nothing is
// multiplied here but coefficient times exponential.
#include <cmath>

#include "vestral.h"

namespace {

using Coefficient = double (*)(const double *, const ModelParams, const PsiValues);

// Terms AW, c, AD, AWAD, AWBD over the gaps W and D, summed in that order.
template <Coefficient AW, Coefficient C, Coefficient AD, Coefficient AWAD, Coefficient AWBD>
inline double sumAwCAdAwadAwbd(const double *lagW, const double *lagD, const double *delta,
                               const ModelParams params, const PsiValues psi) {
  // Both pointers are read without a null check, so each must point to a readable gap.
  const double w = *lagW, d = *lagD;
  const double psi1 = psi[0], psi2 = psi[1];
  const double aw = AW(delta, params, psi);
  const double c = C(delta, params, psi);
  const double ad = AD(delta, params, psi);
  const double awad = AWAD(delta, params, psi);
  const double awbd = AWBD(delta, params, psi);
  // The sum groups from the left, ((aw + c) + ad) and so on, and another grouping can round
  // differently. At w = d = 0 each exponential is 1, which leaves the plain sum of the five
  // coefficients.
  double s = aw * std::exp(psi1 * w) + c;
  s = s + ad * std::exp(psi1 * d);
  s = s + awad * std::exp(psi1 * w + psi1 * d);
  // psi2 acts over d only together with psi1 over w, since a block of order two raises the rate
  // index by at most one. With rates -0.7 and -1.31, w = 1 and d = 2 give the exponent -0.7 - 2.62
  // = -3.32.
  s = s + awbd * std::exp(psi1 * w + psi2 * d);
  return s;
}

// Terms c, AD, BD over the gap D, summed in that order.
template <Coefficient C, Coefficient AD, Coefficient BD>
inline double sumCAdBd(const double *lagD, const double *delta, const ModelParams params, const PsiValues psi) {
  const double d = *lagD;
  const double psi1 = psi[0], psi2 = psi[1];
  const double c = C(delta, params, psi);
  const double ad = AD(delta, params, psi);
  const double bd = BD(delta, params, psi);
  // Both users have a block of order four before the gap, so the index over d can reach 2 without
  // an earlier psi1 gap.
  double s = c + ad * std::exp(psi1 * d);
  s = s + bd * std::exp(psi2 * d);
  return s;
}

// Terms AW, c over the gap W, summed in that order.
template <Coefficient AW, Coefficient C>
inline double sumAwC(const double *lagW, const double *delta, const ModelParams params, const PsiValues psi) {
  const double w = *lagW;
  const double psi1 = psi[0];
  const double aw = AW(delta, params, psi);
  const double c = C(delta, params, psi);
  // With a negative rate the exponential fades as w grows and the result tends to c, the product
  // of the two blocks' own moments.
  return aw * std::exp(psi1 * w) + c;
}

}  // namespace

extern "C" {

// The template arguments are matched by position and share one type, so swapping two still
// compiles and changes the sum. Here the AW and AD coefficients are the same double,
// ComputeEG2G2cAW times E[G^2].
void EG2G2G2(const double *lagW, const double *lagD, const double *delta, const ModelParams params,
             const PsiValues psi, double *out) {
  *out = sumAwCAdAwadAwbd<ComputeEG2G2G2cAW, ComputeEG2G2G2c, ComputeEG2G2G2cAD, ComputeEG2G2G2cAWAD,
                          ComputeEG2G2G2cAWBD>(lagW, lagD, delta, params, psi);
}

void EG4G2(const double *lagD, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  *out = sumCAdBd<ComputeEG4G2c, ComputeEG4G2cAD, ComputeEG4G2cBD>(lagD, delta, params, psi);
}

void EG2G4(const double *lagW, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  *out = sumAwC<ComputeEG2G4cAW, ComputeEG2G4c>(lagW, delta, params, psi);
}

void EG6(const double *delta, const ModelParams params, const PsiValues psi, double *out) {
  const double c = ComputeEG6c(delta, params, psi);
  *out = c;
}

// Each term assigns a rate index to w, d and h in turn, starting from 0 before w, and the index
// rises by at most one per gap but may fall to any lower value. That rule gives exactly the 14
// terms below: for example (1, 2, 1) is awahbd, while (0, 2, 0) cannot occur.
void EG2G2G2G2(const double *lagW, const double *lagD, const double *lagH, const double *delta,
               const ModelParams params, const PsiValues psi, double *out) {
  const double w = *lagW, d = *lagD, h = *lagH;
  const double psi1 = psi[0], psi2 = psi[1], psi3 = psi[2];
  const double c = ComputeEG2G2G2G2c(delta, params, psi);
  // aw, ad and ah are the same double, ComputeEG2G2cAW times E[G^2] squared; only the gap in their
  // exponentials differs.
  const double aw = ComputeEG2G2G2G2cAW(delta, params, psi);
  const double ad = ComputeEG2G2G2G2cAD(delta, params, psi);
  const double ah = ComputeEG2G2G2G2cAH(delta, params, psi);
  const double awad = ComputeEG2G2G2G2cAWAD(delta, params, psi);
  // Index 0 over d separates the pair around w from the pair around h, so this coefficient is
  // ComputeEG2G2cAW squared.
  const double awah = ComputeEG2G2G2G2cAWAH(delta, params, psi);
  const double adah = ComputeEG2G2G2G2cADAH(delta, params, psi);
  const double awadah = ComputeEG2G2G2G2cAWADAH(delta, params, psi);
  const double awbd = ComputeEG2G2G2G2cAWBD(delta, params, psi);
  const double awahbd = ComputeEG2G2G2G2cAWAHBD(delta, params, psi);
  // This equals awbd, as the same three-block coefficient times E[G^2], moved one gap later.
  const double adbh = ComputeEG2G2G2G2cADBH(delta, params, psi);
  const double awadbh = ComputeEG2G2G2G2cAWADBH(delta, params, psi);
  const double awbdbh = ComputeEG2G2G2G2cAWBDBH(delta, params, psi);
  const double awbdch = ComputeEG2G2G2G2cAWBDCH(delta, params, psi);
  double s = c + aw * std::exp(psi1 * w);
  s = s + ad * std::exp(psi1 * d);
  s = s + ah * std::exp(psi1 * h);
  s = s + awad * std::exp(psi1 * w + psi1 * d);
  s = s + awah * std::exp(psi1 * w + psi1 * h);
  s = s + adah * std::exp(psi1 * d + psi1 * h);
  s = s + awadah * std::exp((psi1 * w + psi1 * d) + psi1 * h);
  s = s + awbd * std::exp(psi1 * w + psi2 * d);
  // h joins the exponent before d, following the coefficient's name rather than the order of the
  // gaps; adding d first could change the last bit.
  s = s + awahbd * std::exp((psi1 * w + psi1 * h) + psi2 * d);
  s = s + adbh * std::exp(psi1 * d + psi2 * h);
  s = s + awadbh * std::exp((psi1 * w + psi1 * d) + psi2 * h);
  s = s + awbdbh * std::exp((psi1 * w + psi2 * d) + psi2 * h);
  // Only the full climb 1, 2, 3 reaches psi3. With rates -0.7, -1.31 and -1.803 and all gaps 1,
  // the exponent is -3.813.
  s = s + awbdch * std::exp((psi1 * w + psi2 * d) + psi3 * h);
  *out = s;
}

// The leading block of order four lets the index over d start at 0, 1 or 2, and the block after it
// adds at most one more over h. That makes 2 + 3 + 4 = 9 terms.
void EG4G2G2(const double *lagD, const double *lagH, const double *delta, const ModelParams params,
             const PsiValues psi, double *out) {
  const double d = *lagD, h = *lagH;
  const double psi1 = psi[0], psi2 = psi[1], psi3 = psi[2];
  const double c = ComputeEG4G2G2c(delta, params, psi);
  const double ad = ComputeEG4G2G2cAD(delta, params, psi);
  // Index 0 over d cuts off the leading block, so ah is E[G^4] times ComputeEG2G2cAW.
  const double ah = ComputeEG4G2G2cAH(delta, params, psi);
  const double adah = ComputeEG4G2G2cADAH(delta, params, psi);
  const double bd = ComputeEG4G2G2cBD(delta, params, psi);
  const double ahbd = ComputeEG4G2G2cAHBD(delta, params, psi);
  const double adbh = ComputeEG4G2G2cADBH(delta, params, psi);
  const double bdbh = ComputeEG4G2G2cBDBH(delta, params, psi);
  const double bdch = ComputeEG4G2G2cBDCH(delta, params, psi);
  double s = c + ad * std::exp(psi1 * d);
  s = s + ah * std::exp(psi1 * h);
  s = s + adah * std::exp(psi1 * d + psi1 * h);
  s = s + bd * std::exp(psi2 * d);
  s = s + ahbd * std::exp(psi1 * h + psi2 * d);
  s = s + adbh * std::exp(psi1 * d + psi2 * h);
  s = s + bdbh * std::exp(psi2 * d + psi2 * h);
  s = s + bdch * std::exp(psi2 * d + psi3 * h);
  *out = s;
}

// The middle block of order four can raise the index by two, so h takes 0 to 2 when w has index 0
// and 0 to 3 when it has 1, seven terms in all.
void EG2G4G2(const double *lagW, const double *lagH, const double *delta, const ModelParams params,
             const PsiValues psi, double *out) {
  const double w = *lagW, h = *lagH;
  const double psi1 = psi[0], psi2 = psi[1], psi3 = psi[2];
  const double c = ComputeEG2G4G2c(delta, params, psi);
  const double aw = ComputeEG2G4G2cAW(delta, params, psi);
  // ah and bh have index 0 over w, so they are the two decaying coefficients of EG4G2 times
  // E[G^2].
  const double ah = ComputeEG2G4G2cAH(delta, params, psi);
  const double awah = ComputeEG2G4G2cAWAH(delta, params, psi);
  const double bh = ComputeEG2G4G2cBH(delta, params, psi);
  const double awbh = ComputeEG2G4G2cAWBH(delta, params, psi);
  const double awch = ComputeEG2G4G2cAWCH(delta, params, psi);
  double s = c + aw * std::exp(psi1 * w);
  s = s + ah * std::exp(psi1 * h);
  s = s + awah * std::exp(psi1 * w + psi1 * h);
  s = s + bh * std::exp(psi2 * h);
  s = s + awbh * std::exp(psi1 * w + psi2 * h);
  s = s + awch * std::exp(psi1 * w + psi3 * h);
  *out = s;
}

// A block of order six before the only gap can raise the index straight to 3, so each of the three
// rates has a term of its own.
void EG6G2(const double *lagH, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  const double h = *lagH;
  const double psi1 = psi[0], psi2 = psi[1], psi3 = psi[2];
  const double ah = ComputeEG6G2cAH(delta, params, psi);
  const double c = ComputeEG6G2c(delta, params, psi);
  const double bh = ComputeEG6G2cBH(delta, params, psi);
  const double ch = ComputeEG6G2cCH(delta, params, psi);
  // The sum starts from ah and then adds c, unlike EG4G2, which starts from c; keep this order if
  // the two are ever merged.
  double s = ah * std::exp(psi1 * h) + c;
  s = s + bh * std::exp(psi2 * h);
  s = s + ch * std::exp(psi3 * h);
  *out = s;
}

// This has the term shape of EG2G2G2, but AW and AD now differ: the first is E[G^4] times
// ComputeEG2G2cAW, the second ComputeEG2G4cAW times E[G^2].
void EG2G2G4(const double *lagW, const double *lagD, const double *delta, const ModelParams params,
             const PsiValues psi, double *out) {
  *out = sumAwCAdAwadAwbd<ComputeEG2G2G4cAW, ComputeEG2G2G4c, ComputeEG2G2G4cAD, ComputeEG2G2G4cAWAD,
                          ComputeEG2G2G4cAWBD>(lagW, lagD, delta, params, psi);
}

// The constant term is ComputeEG4c squared, the limit for a long gap when the rates are negative.
void EG4G4(const double *lagD, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  *out = sumCAdBd<ComputeEG4G4c, ComputeEG4G4cAD, ComputeEG4G4cBD>(lagD, delta, params, psi);
}

// The leading block has order two, so only psi1 appears, whatever the order of the block after the
// gap.
void EG2G6(const double *lagW, const double *delta, const ModelParams params, const PsiValues psi,
           double *out) {
  *out = sumAwC<ComputeEG2G6cAW, ComputeEG2G6c>(lagW, delta, params, psi);
}

void EG8(const double *delta, const ModelParams params, const PsiValues psi, double *out) {
  const double c = ComputeEG8c(delta, params, psi);
  *out = c;
}

}  // extern "C"
