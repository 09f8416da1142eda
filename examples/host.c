/* A host program: the moments of the increments at a reference point, then
 * the lag-0 matrix and the long-run matrix of a small moment-condition
 * vector. Every argument goes by address, as from any foreign-function host. */
#include <stdint.h>
#include <stdio.h>

#include "vestral.h"

static void printMatrix(const char *title, const double *m, int size) {
  printf("%s\n", title);
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) printf(" % .12e", m[r * size + c]);
    printf("\n");
  }
}

int main(void) {
  const double delta = 1.0;
  const ModelParams params = {0.5, 0.0, 0.0, 0.3}; /* beta, -, -, phi */
  const PsiValues psi = {-0.7, -1.31, -1.803, -2.1439};
  double value = 0.0;

  EG2(&delta, params, psi, &value);
  printf("E[G^2]            = %.12g\n", value);
  const double gaps[] = {1.0, 2.0, 3.0, 10.0};
  for (int i = 0; i < 4; ++i) {
    EG2G2(&gaps[i], &delta, params, psi, &value);
    printf("E[G^2 G^2], gap %-3g = %.12g\n", gaps[i], value);
  }
  EG4(&delta, params, psi, &value);
  printf("E[G^4]            = %.12g\n", value);
  EG8(&delta, params, psi, &value);
  printf("E[G^8]            = %.12g\n", value);

  /* e_t = intercept + sum_k w_k G^2_{t-k}, f_t = e_t (1, G^2_{t-1}, G^2_{t-2}). */
  const int32_t q = 2, n = 6, lag0 = 0;
  const double weights[] = {1.0, -0.6, -0.2};
  const double intercept = -0.1;
  double m0[9], m0closed[9], longRun[9];
  computeMi_R(&lag0, &q, &n, &delta, params, psi, weights, &intercept, m0);
  printMatrix("lag-0 matrix M_0 (q = 2, n = 6):", m0, q + 1);
  computeM0cases(&q, &delta, params, psi, weights, &intercept, m0closed);
  printMatrix("lag-0 matrix M_0 in closed form:", m0closed, q + 1);
  computeMloop(&q, &n, &delta, params, psi, weights, &intercept, longRun);
  printMatrix("long-run matrix (q = 2, n = 6):", longRun, q + 1);
  return 0;
}
