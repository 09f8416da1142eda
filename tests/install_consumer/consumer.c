/*
 * Calls EG2 at one fixed model and turns the result into the exit status.
 */
#include <stdio.h>
#include <vestral.h>

int main(void) {
  const double delta = 1.0;
  const ModelParams params = {0.5, 0.0, 0.0, 0.3};
  const PsiValues psi = {-0.7, -1.31, -1.803, -2.1439};
  double m = 0.0;
  EG2(&delta, params, psi, &m);
  printf("%.12g\n", m);
  /* The window brackets 0.5 / 0.7 = 0.7142857142857; a NaN fails the comparison and exits 1. */
  return m > 0.714285714285 && m < 0.714285714287 ? 0 : 1;
}
