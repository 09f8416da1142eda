// Exported moment look-ups: thin wrappers over the inline cores.

#include "matrices/lookups.h"

#include "vestral.h"

extern "C" {

double moment4(int32_t lag, const double *psiExp, const double *momentTable) {
  return vestral::moment4Core(lag, psiExp, momentTable);
}

double moment6(int32_t *indices, const double *psiExp, const double *momentTable) {
  return vestral::moment6Core(indices, psiExp, momentTable);
}

double moment8(int32_t *indices, const double *psiExp, const double *momentTable) {
  return vestral::moment8Core(indices, psiExp, momentTable);
}

}  // extern "C"
