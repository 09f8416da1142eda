// The MomentTable and the exponential table of a request.

#include "matrices/tables.h"

#include <cmath>
#include <cstdint>

#include "matrices/request.h"
#include "vestral.h"

namespace vestral {

void fillMomentTable(const double *delta, const double *params, const double *psi, double *table) {
  // The 31 full coefficients, once each, in ascending slot order.
#define VESTRAL_TABLE_SLOT(index, name, kind) VESTRAL_TABLE_SLOT_##kind(index, name)
#define VESTRAL_TABLE_SLOT_FULL(index, name) table[index] = name(delta, params, psi);
#define VESTRAL_TABLE_SLOT_PRODUCT(index, name)
  VESTRAL_COEFFICIENT_LIST(VESTRAL_TABLE_SLOT)
#undef VESTRAL_TABLE_SLOT_PRODUCT
#undef VESTRAL_TABLE_SLOT_FULL
#undef VESTRAL_TABLE_SLOT

  // The 29 products, the factorisations that define the product
  // coefficients. The grouping of three- and four-factor products is fixed:
  // (a*a)*b and a*(a*b) can differ in the last bit.
  double *t = table;
  using namespace slot;
  t[eg2G2c] = t[eg2c] * t[eg2c];
  t[eg2G2G2cAW] = t[eg2G2cAW] * t[eg2c];
  t[eg2G2G2cAD] = t[eg2G2cAW] * t[eg2c];
  t[eg2G2G2c] = t[eg2c] * (t[eg2c] * t[eg2c]);
  t[eg4G2c] = t[eg2c] * t[eg4c];
  t[eg2G4c] = t[eg2c] * t[eg4c];
  t[eg2G2G2G2cAWAD] = t[eg2c] * t[eg2G2G2cAWAD];
  t[eg2G2G2G2cAWAH] = t[eg2G2cAW] * t[eg2G2cAW];
  t[eg2G2G2G2cAWBD] = t[eg2G2G2cAWBD] * t[eg2c];
  t[eg2G2G2G2cAW] = t[eg2G2cAW] * (t[eg2c] * t[eg2c]);
  t[eg2G2G2G2cADAH] = t[eg2c] * t[eg2G2G2cAWAD];
  t[eg2G2G2G2cADBH] = t[eg2G2G2cAWBD] * t[eg2c];
  t[eg2G2G2G2cAD] = t[eg2G2cAW] * (t[eg2c] * t[eg2c]);
  t[eg2G2G2G2cAH] = t[eg2G2cAW] * (t[eg2c] * t[eg2c]);
  t[eg2G2G2G2c] = (t[eg2c] * t[eg2c]) * (t[eg2c] * t[eg2c]);
  t[eg4G2G2cAD] = t[eg2c] * t[eg4G2cAD];
  t[eg4G2G2cAH] = t[eg2G2cAW] * t[eg4c];
  t[eg4G2G2cBD] = t[eg4G2cBD] * t[eg2c];
  t[eg4G2G2c] = (t[eg2c] * t[eg2c]) * t[eg4c];
  t[eg2G4G2cAW] = t[eg2G4cAW] * t[eg2c];
  t[eg2G4G2cAH] = t[eg4G2cAD] * t[eg2c];
  t[eg2G4G2cBH] = t[eg4G2cBD] * t[eg2c];
  t[eg2G4G2c] = (t[eg2c] * t[eg2c]) * t[eg4c];
  t[eg6G2c] = t[eg2c] * t[eg6c];
  t[eg2G2G4cAW] = t[eg2G2cAW] * t[eg4c];
  t[eg2G2G4cAD] = t[eg2G4cAW] * t[eg2c];
  t[eg2G2G4c] = (t[eg2c] * t[eg2c]) * t[eg4c];
  t[eg4G4c] = t[eg4c] * t[eg4c];
  t[eg2G6c] = t[eg2c] * t[eg6c];
}

void fillPsiExpRows(std::int64_t rowCount, const double *rates, double *rows) {
  const double rate1 = rates[0], rate2 = rates[1], rate3 = rates[2];
  // Each element is one exp of one rounded product: deriving rows from each
  // other (powers, repeated products) would drift in the last bits.
  for (std::int64_t g = 0; g < rowCount; ++g) {
    const double x = static_cast<double>(g);
    rows[3 * g] = std::exp(x * rate1);
    rows[3 * g + 1] = std::exp(x * rate2);
    rows[3 * g + 2] = std::exp(x * rate3);
  }
}

}  // namespace vestral

extern "C" double *computePsiExp(const int32_t *rowCount, const double *rates) {
  const std::int64_t rows = *rowCount;
  const double copy[3] = {rates[0], rates[1], rates[2]};
  if (rows < 0) return nullptr;
  // A table without rows is still a block the caller can free().
  double *table = vestral::request::allocateDoubles(3 * rows);
  if (table == nullptr) return nullptr;
  vestral::fillPsiExpRows(rows, copy, table);
  return table;
}
