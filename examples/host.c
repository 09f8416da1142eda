/* A host program: the fifteen joint moments at a reference point, the lag-0
 * matrix two ways, the long-run matrix three ways, the long-run covariance of
 * the squared increments, and two refusals. Every argument goes by address,
 * as from any foreign-function host; host.R and host.py make the same calls
 * and print the same text.
 *
 * Doubles are printed with 17 significant digits, which identify a double
 * uniquely, so equal text from two hosts means equal bits. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "vestral.h"

static void printMatrix(const char *title, const double *m, int size) {
  printf("%s\n", title);
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) printf(" % .16e", m[r * size + c]);
    printf("\n");
  }
}

static void show(const char *name, double value) { printf("%-9s = %.17g\n", name, value); }

/* A refused call leaves its output as the caller filled it. */
static void printUntouched(const char *call, const double *out, int count) {
  int untouched = 1;
  for (int i = 0; i < count; ++i) untouched = untouched && isnan(out[i]);
  printf("%s: out %s\n", call, untouched ? "untouched" : "written");
}

int main(void) {
  const double delta = 1.0;
  const ModelParams params = {0.5, 0.0, 0.0, 0.3}; /* beta, -, -, phi */
  const PsiValues psi = {-0.7, -1.31, -1.803, -2.1439};
  /* Gaps by letter, start-to-start: lagW = 1, lagD = 2, lagH = 3. */
  const double lagW = 1.0, lagD = 2.0, lagH = 3.0;
  double value;

  printf("P1: beta 0.5, phi 0.3, psi -0.7 -1.31 -1.803 -2.1439, delta 1\n");
  printf("joint moments at lagW 1, lagD 2, lagH 3:\n");
  EG2(&delta, params, psi, &value);
  show("EG2", value);
  EG2G2(&lagW, &delta, params, psi, &value);
  show("EG2G2", value);
  EG4(&delta, params, psi, &value);
  show("EG4", value);
  EG2G2G2(&lagW, &lagD, &delta, params, psi, &value);
  show("EG2G2G2", value);
  EG4G2(&lagD, &delta, params, psi, &value);
  show("EG4G2", value);
  EG2G4(&lagW, &delta, params, psi, &value);
  show("EG2G4", value);
  EG6(&delta, params, psi, &value);
  show("EG6", value);
  EG2G2G2G2(&lagW, &lagD, &lagH, &delta, params, psi, &value);
  show("EG2G2G2G2", value);
  EG4G2G2(&lagD, &lagH, &delta, params, psi, &value);
  show("EG4G2G2", value);
  EG2G4G2(&lagW, &lagH, &delta, params, psi, &value);
  show("EG2G4G2", value);
  EG6G2(&lagH, &delta, params, psi, &value);
  show("EG6G2", value);
  EG2G2G4(&lagW, &lagD, &delta, params, psi, &value);
  show("EG2G2G4", value);
  EG4G4(&lagD, &delta, params, psi, &value);
  show("EG4G4", value);
  EG2G6(&lagW, &delta, params, psi, &value);
  show("EG2G6", value);
  EG8(&delta, params, psi, &value);
  show("EG8", value);

  /* e_t = intercept + sum_k w_k G^2_{t-k}, f_t = e_t (1, G^2_{t-1}, G^2_{t-2}). */
  const int32_t q = 2, n = 6, lag0 = 0, size = q + 1;
  const double weights[] = {1.0, -0.6, -0.2};
  const double intercept = -0.1;
  double m0[9], m0closed[9], longRun[9], lagSum[9], ma[9], s[9], closed[9];
  computeMi_R(&lag0, &q, &n, &delta, params, psi, weights, &intercept, m0);
  printMatrix("M_0 (q = 2, n = 6), computeMi_R at lag 0:", m0, size);
  computeM0cases(&q, &delta, params, psi, weights, &intercept, m0closed);
  printMatrix("M_0, computeM0cases:", m0closed, size);
  computeMloop(&q, &n, &delta, params, psi, weights, &intercept, longRun);
  printMatrix("long-run matrix, computeMloop:", longRun, size);

  /* The loop's own grouping: sum = (M_a + M_a^T) + sum over a = 1..n-q-1. */
  for (int i = 0; i < size * size; ++i) lagSum[i] = m0[i];
  for (int32_t a = 1; a <= n - q - 1; ++a) {
    computeMi_R(&a, &q, &n, &delta, params, psi, weights, &intercept, ma);
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c)
        lagSum[r * size + c] = (ma[r * size + c] + ma[c * size + r]) + lagSum[r * size + c];
  }
  printMatrix("long-run matrix, computeMi_R over the lags:", lagSum, size);

  /* Without a loop over lags: M_0 + (S + S^T), S = sum of the M_a for a >= 1. */
  computeMNcases(&q, &n, &delta, params, psi, weights, &intercept, s);
  printMatrix("lag sum S, computeMNcases:", s, size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      closed[r * size + c] = m0closed[r * size + c] + (s[r * size + c] + s[c * size + r]);
  printMatrix("long-run matrix, computeM0cases + computeMNcases:", closed, size);

  const int32_t qk = 1, nk = 4;
  double mklu[9];
  computeMklu(&qk, &nk, &delta, params, psi, mklu);
  printMatrix("long-run covariance (q = 1, n = 4), computeMklu:", mklu, qk + 2);

  /* Refusals: one line on standard output, out left as filled. */
  double refused[9];
  const int32_t two = 2, four = 4;
  for (int i = 0; i < 9; ++i) refused[i] = NAN;
  computeMloop(&q, &two, &delta, params, psi, weights, &intercept, refused);
  printUntouched("computeMloop(q = 2, n = 2)", refused, 9);
  computeMi_R(&four, &q, &n, &delta, params, psi, weights, &intercept, refused);
  printUntouched("computeMi_R(lag = 4, q = 2, n = 6)", refused, 9);
  computeMNcases(&q, &two, &delta, params, psi, weights, &intercept, refused);
  printUntouched("computeMNcases(q = 2, n = 2)", refused, 9);
  return 0;
}
