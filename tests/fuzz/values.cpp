/*
 * Draws the numeric parts of a fuzz call from a Source: single numbers, the model, the counts and
 * the rule for the weights. Part of each distribution stays on ordinary values, and the rest goes
 * to edges such as NaN, equal rates or counts at the ends of the 32-bit range. The call holds only
 * a kind and a seed for its weights, from which fillWeights rebuilds the same array each time.
 */
#include "values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace vestral_fuzz {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Includes arguments on both sides of what exp can represent: exp(709.79) overflows a double and
// exp(-745.2) underflows to zero.
const double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, DBL_MIN, -DBL_MIN,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(), DBL_MAX, -DBL_MAX, kInf,
                           -kInf, kNaN, -kNaN, 1e-300, 1e300, -1e-300, 709.79, 745.2, -745.2,
                           0.3, -0.7, -1.31, 1e-17, DBL_EPSILON};

std::int64_t clampToInt32(std::int64_t x) {
  return std::min<std::int64_t>(INT32_MAX, std::max<std::int64_t>(INT32_MIN, x));
}

// A count from 1 up to INT32_MAX, every size of number about equally often.
std::int64_t anyMagnitude(Source &s) {
  return static_cast<std::int64_t>(s.logUniform(1.0, 2147483647.0));
}

}  // namespace

// Of eight equal cases, two pick a special value, one takes raw bits, three spread the magnitude
// over 1e-8 to 1e8 with either sign, and two are uniform from -3 to 3.
double anyDouble(Source &s) {
  switch (s.below(8)) {
    case 0:
    case 1:
      return kSpecial[s.below(sizeof kSpecial / sizeof kSpecial[0])];
    case 2: {
      std::uint64_t bits = s.bits(64);
      // This one bit pattern is reserved, so the raw draw must not hand it out as an ordinary
      // value.
      if (bits == kSentinelBits) bits = 0;
      double x;
      std::memcpy(&x, &bits, sizeof x);
      return x;
    }
    case 3:
    case 4:
    case 5:
      return (s.chance(50) ? -1.0 : 1.0) * s.logUniform(1e-8, 1e8);
    default:
      return 6.0 * s.unit() - 3.0;
  }
}

std::int32_t anyInt32(Source &s) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(s.bits(32))); }

// Compares the first three rates only. Rates -1 and -1.05 fail, as 0.05 is not above 0.105, while
// -1 and -1.2 pass. The negated comparison makes NaN fail too, as do two zeros.
bool separated(const double *psi) {
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const double larger = std::max(std::fabs(psi[i]), std::fabs(psi[j]));
      if (!(std::fabs(psi[i] - psi[j]) > 0.1 * larger)) return false;
    }
  return true;
}

// psi_k = -eta*k + int((1 + phi*y^2)^k - 1) Pi(dy) for a symmetric measure of
// up to three atoms at +-y_j carrying the share `share` of E[L_1^2] = 1
// (the rest is Brownian). Admissible: every psi_k negative (the moments up to
// order eight exist), the rates apart, and |psi_k|*delta small enough that
// exp(-psi*delta) in the coefficients stays far from overflow.
bool drawJumpModel(Source &s, Model &m) {
  const double beta = s.logUniform(1e-2, 1e2);
  const double phi = s.logUniform(1e-2, 2.0);
  const double eta = s.logUniform(1e-2, 5.0);
  const double delta = s.logUniform(1e-2, 5.0);
  const int atoms = static_cast<int>(s.below(4));
  const double share = s.unit();
  double y[3], part[3], total = 0.0;
  for (int j = 0; j < atoms; ++j) {
    y[j] = s.logUniform(0.05, 2.0);
    part[j] = 0.05 + s.unit();
    total += part[j];
  }
  double psi[4];
  for (int k = 1; k <= 4; ++k) {
    double sum = -eta * k;
    for (int j = 0; j < atoms; ++j) {
      // Scaled so that lambda * y^2 summed over the atoms gives share: a single atom at y = 0.5
      // with share 0.4 gets 0.4 / 0.25 = 1.6. With no atoms the loop is skipped and the zero total
      // is never a divisor.
      const double lambda = share * (part[j] / total) / (y[j] * y[j]);
      // expm1 and log1p keep the digits that (1 + phi*y^2)^k - 1 would lose to cancellation when
      // phi*y^2 is tiny.
      sum += lambda * std::expm1(k * std::log1p(phi * y[j] * y[j]));
    }
    psi[k - 1] = sum;
  }
  for (int k = 0; k < 4; ++k)
    if (!(psi[k] < 0.0) || -psi[k] * delta > 40.0) return false;
  if (!separated(psi)) return false;
  m.delta = delta;
  // Elements 1 and 2 are never read: NaN there spoils any result that does.
  m.params[0] = beta;
  m.params[1] = kNaN;
  m.params[2] = kNaN;
  m.params[3] = phi;
  std::copy(psi, psi + 4, m.psi);
  m.admissible = true;
  return true;
}

// Of 100 kinds, 50 try a jump model, 8 keep the default rates, 10 make two rates equal and 32
// overwrite fields at random. The last two groups are marked inadmissible.
void drawModel(Source &s, Model &m) {
  const int kind = static_cast<int>(s.below(100));
  m = Model();
  if (kind < 50) {
    // A rejected draw leaves m alone, and the limit on attempts guarantees an end.
    for (int attempt = 0; attempt < 8; ++attempt)
      if (drawJumpModel(s, m)) return;
    m = Model();  // the reference point, admissible
    return;
  }
  if (kind < 58) {
    if (s.chance(50)) m.delta = 0.5;
    return;
  }
  m.admissible = false;
  if (kind < 68) {  // equal rates: the coefficients' divisors vanish
    // b always differs from a: for a = 2 the two possible offsets give 0 and 1.
    const int a = static_cast<int>(s.below(3)), b = (a + 1 + static_cast<int>(s.below(2))) % 3;
    m.psi[a] = m.psi[b];
    return;
  }
  double *fields[] = {&m.delta, &m.params[0], &m.params[1], &m.params[2], &m.params[3],
                      &m.psi[0], &m.psi[1], &m.psi[2], &m.psi[3]};
  for (double *f : fields)
    if (s.chance(40)) *f = anyDouble(s);
}

void drawWeights(Source &s, Call &c) {
  const int kind = static_cast<int>(s.below(100));
  c.weightKind = kind < 10   ? WeightKind::Zero
                 : kind < 55 ? WeightKind::Mixed
                 : kind < 75 ? WeightKind::Positive
                 : kind < 85 ? WeightKind::Unit
                             : WeightKind::Any;
  c.weightSeed = s.bits(64);
  if (c.weightKind == WeightKind::Any || s.chance(10))
    c.mu = anyDouble(s);
  else
    c.mu = s.chance(15) ? 0.0 : 4.0 * s.unit() - 2.0;
}

void fillWeights(const Call &c, double *w, std::int64_t count) {
  // The stream depends only on the call's seed and a fixed constant, so a replayed call gets
  // identical weights.
  RandomSource s(c.weightSeed, 0x3e1617);
  const bool sparse = count > 4096;
  for (std::int64_t k = 0; k < count; ++k) {
    // For a long array only the first and last 64 elements are written: with count 10000, k jumps
    // from 64 to 9936. The caller must have set the middle beforehand, as the zero-filled vector
    // in weightsOf does.
    if (sparse && k == 64) k = std::max<std::int64_t>(k, count - 64);
    double x = 0.0;
    switch (c.weightKind) {
      case WeightKind::Zero: break;
      case WeightKind::Mixed: x = 2.0 * s.unit() - 1.0; break;
      // unit() can be 0 but not 1, so this lies above 0 and reaches at most 1.
      case WeightKind::Positive: x = 1.0 - s.unit(); break;
      case WeightKind::Unit:
        x = static_cast<std::uint64_t>(k) == c.weightSeed % static_cast<std::uint64_t>(count) ? 1.0 : 0.0;
        break;
      case WeightKind::Any: x = anyDouble(s); break;
    }
    w[k] = x;
  }
}

std::vector<double> weightsOf(const Call &c) {
  // Widened before adding one, so q = INT32_MAX does not overflow. A negative q gives an empty
  // vector.
  std::vector<double> w(c.q >= 0 ? static_cast<std::size_t>(c.q) + 1 : 0);
  fillWeights(c, w.data(), static_cast<std::int64_t>(w.size()));
  return w;
}

bool modest(const Call &c) {
  const double mu = std::fabs(c.mu);
  // A NaN mu fails each comparison and so is not modest.
  return c.model.admissible && c.weightKind != WeightKind::Any && (mu == 0.0 || (mu >= 1e-6 && mu <= 1e6));
}

void drawCounts(Source &s, Call &c) {
  if (s.chance(50)) {  // in range: small q, a short sample, a lag of the sample
    c.q = static_cast<std::int32_t>(s.below(8));
    // n is at least q + 1, which keeps the bound for the lag positive: q = 3 and n = 8 allow lags
    // 0 to 4.
    c.n = c.q + 1 + static_cast<std::int32_t>(s.below(s.chance(80) ? 12 : 48));
    c.lag = static_cast<std::int32_t>(s.below(static_cast<std::uint64_t>(c.n - c.q)));
    return;
  }
  // Worked out in 64 bits, since q + 1 or q plus a magnitude can pass INT32_MAX.
  std::int64_t q;
  switch (s.below(10)) {
    case 0: case 1: q = static_cast<std::int64_t>(s.below(8)); break;
    case 2: q = -1; break;
    case 3: q = 0; break;
    case 4: q = INT32_MAX; break;
    case 5: q = s.chance(30) ? INT32_MIN : -anyMagnitude(s); break;
    case 6: case 7: q = anyMagnitude(s); break;
    default: q = anyInt32(s); break;
  }
  std::int64_t n;
  switch (s.below(12)) {
    case 0: case 1: case 2: n = q + 1 + static_cast<std::int64_t>(s.below(12)); break;
    case 3: n = q; break;
    case 4: n = q + 1; break;
    case 5: n = INT32_MAX; break;
    case 6: n = static_cast<std::int64_t>(s.below(11)); break;
    case 7: n = q + anyMagnitude(s); break;
    case 8: n = anyInt32(s); break;
    case 9: n = s.chance(50) ? -1 : INT32_MIN; break;
    default: n = q - 1 - static_cast<std::int64_t>(s.below(4)); break;
  }
  // Clamped before last is derived, so the lag edges fit the n actually stored: q = INT32_MAX with
  // n = q + 1 ends as n = INT32_MAX and last = -1.
  n = clampToInt32(n);
  const std::int64_t last = n - q - 1;  // the last lag of the sample
  std::int64_t lag;
  switch (s.below(10)) {
    case 0: case 1: case 2:
      lag = last >= 0 ? static_cast<std::int64_t>(s.below(static_cast<std::uint64_t>(last) + 1)) : 0;
      break;
    case 3: lag = -1; break;
    case 4: lag = last; break;
    case 5: lag = last + 1; break;
    case 6: lag = 0; break;
    case 7: lag = s.chance(50) ? INT32_MAX : INT32_MIN; break;
    default: lag = anyInt32(s); break;
  }
  c.q = static_cast<std::int32_t>(q);
  c.n = static_cast<std::int32_t>(n);
  // The lag needs its own clamp, because last exceeds 32 bits when q is very negative and n is
  // large.
  c.lag = static_cast<std::int32_t>(clampToInt32(lag));
}

}  // namespace vestral_fuzz
