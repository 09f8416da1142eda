// Draws of the values a call passes: doubles of every class, models drawn
// from actual jump measures, weights, and the integer counts of the matrix
// entry points with their boundaries.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz.h"

namespace vestral_fuzz {

// The bits a buffer holds before a call that must write it: a signalling NaN
// with a payload no arithmetic produces.
constexpr std::uint64_t kSentinelBits = UINT64_C(0x7ff4dead0badf00d);

double anyDouble(Source &s);
std::int32_t anyInt32(Source &s);

// Any model triple: half drawn from a jump measure and checked admissible,
// the rest the reference point or fields of any class.
void drawModel(Source &s, Model &m);

// Rates psi1..psi3 more than 10 % apart (relative to the larger), where the
// coefficients keep their digits.
bool separated(const double *psi);

void drawWeights(Source &s, Call &c);
// w_0..w_{count-1} of the call. For more than 4096 weights only the first and
// last 64 are written (the rest stay zero), which is all a call may read
// before it refuses or runs out of memory.
void fillWeights(const Call &c, double *w, std::int64_t count);
std::vector<double> weightsOf(const Call &c);

// True where the moment properties apply: an admissible model, weights and
// intercept of ordinary size (products of tiny ones fall to subnormals, whose
// lost digits no property allows for).
bool modest(const Call &c);

// q, n and lag for a host entry point: half of them in range, half across
// the whole int32 range with its boundaries (q = -1, 0, INT32_MAX;
// n = q, q+1, INT32_MAX; lag = -1, n-q-1, n-q).
void drawCounts(Source &s, Call &c);

}  // namespace vestral_fuzz
