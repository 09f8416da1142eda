#include <stdio.h>
#include "vestral.h"

int main(void) {
  const double delta = 1.0;
  const ModelParams params = {0.5, 0.0, 0.0, 0.3};
  const PsiValues psi = {-0.7, -1.31, -1.803, -2.1439};
  double value = 0.0;
  EG2(&delta, params, psi, &value);
  printf("E[G^2] = %.12g\n", value);
  return 0;
}
