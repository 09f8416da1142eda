// The two tables a matrix request builds once from its model triple: the
// MomentTable of the 60 coefficient values in slot order, and the rows of
// exponentials exp(g*rate_k) at integer grid gaps g.
#pragma once

#include <cstdint>

#include "moments/coefficient_list.h"  // slot names vestral::slot::eg2c ... eg8c

namespace vestral {

constexpr int kMomentTableSize = 60;

// Fills the 60 slots: the 31 full coefficients called once each in slot order,
// then the 29 products.
void fillMomentTable(const double *delta, const double *params, const double *psi, double *table);

// Row g of an exponential table: exp(g*rate_k); internal core of computePsiExp
// writing into caller memory.
void fillPsiExpRows(std::int64_t rowCount, const double *rates, double *rows);

}  // namespace vestral
