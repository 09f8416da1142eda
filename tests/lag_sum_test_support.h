// An independent evaluation of the lag sum S = sum_{a=1..N} ((K-a)/K)
// E[f_0 f_a^T] for the lag-sum tests: every lag visited, every joint moment
// of squared increments formed from its sorted grid indices in long double
// (rows exp(g delta psi_k) by expl), nothing shared with the library's
// pieces. It can keep only the index tuples whose order case belongs to a
// range of pieces (the order cases listed in tests/data/lag_sum_pieces.txt),
// and it gives the scale of each element: the same sum with |w|, |mu| and
// |slot| (every row is positive).
//
// Long samples: from lag q+1 on every rising index lies above every fixed
// one, so a moment of the term has one gap that grows with the lag and
// E_a = alpha + beta x1^a + gamma x2^a exactly. Past a few lags the
// reference fits alpha, beta, gamma per element at three well separated lags
// of that range, checks the fit at a fourth, and sums the lags through it:
// alpha times the integer lag weights, beta and gamma times power sums taken
// lag by lag until the powers are below 1e-22.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "matrices/lag_sum.h"
#include "matrices/tables.h"
#include "vestral.h"

namespace vestral_test {

using Real = long double;

// One request of the lag sum's core.
struct LagSumProblem {
  int64_t q = 0, n = 1;
  double values[60] = {};
  double delta = 1.0;
  double psi[3] = {-0.7, -1.31, -1.803};
  std::vector<double> weights{1.0};
  double mu = 0.0;
};

// --- the order cases of the pieces ------------------------------------------

struct OrderCase {
  int piece;
  std::string term;                        // corner-ww, col-iwm, inner-ww, ...
  std::vector<std::set<std::string>> chain;  // ascending levels of grid tokens
  std::string condition;                   // "v-r <= c-u" or empty
};

inline std::vector<OrderCase> loadOrderCases() {
  std::vector<OrderCase> out;
  std::ifstream in(std::string(VESTRAL_TEST_DATA_DIR) + "/lag_sum_pieces.txt");
  EXPECT_TRUE(in.good()) << "tests/data/lag_sum_pieces.txt missing";
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    OrderCase oc;
    std::istringstream ss(text);
    ss >> oc.piece >> oc.term;
    std::string rest;
    std::getline(ss, rest);
    const auto bar = rest.find('|');
    std::string chain = rest.substr(0, bar), cond = rest.substr(bar + 1);
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    chain = trim(chain);
    cond = trim(cond);
    oc.condition = cond == "-" ? "" : cond;
    if (chain != "const") {
      std::set<std::string> level;
      std::string token;
      std::istringstream cs(chain);
      while (cs >> token) {
        if (token == "<") {
          oc.chain.push_back(level);
          level.clear();
        } else if (token != "=") {
          level.insert(token);
        }
      }
      oc.chain.push_back(level);
    }
    out.push_back(oc);
  }
  return out;
}

// Variables of a term by letter: element indices, summation indices, the
// lag a.
struct Env {
  int64_t v[128] = {};
  int64_t at(char c) const { return v[static_cast<unsigned char>(c)]; }
  int64_t &operator[](char c) { return v[static_cast<unsigned char>(c)]; }
};

// The grid indices of a term: count, and per index whether it rises with
// the lag (a-x) or stays fixed (-x), and its variable. An index of variable
// '1' stands for a squared increment whose index does not matter.
struct Grid {
  int count;
  bool rising[4];
  char var[4];
  int64_t value(int k, const Env &env) const {
    if (var[k] == '1') return 0;
    return (rising[k] ? env.at('a') : 0) - env.at(var[k]);
  }
  // The index as the order cases write it: "a-x" or "-x".
  std::string token(int k) const { return std::string(rising[k] ? "a-" : "-") + var[k]; }
};

// The grid indices of each term, in the order forEachTerm passes them.
inline const Grid &gridOf(const std::string &term) {
  static const std::map<std::string, Grid> grids = {
      {"corner-ww", {2, {true, false}, {'i', 'j'}}},
      {"corner-iw", {1, {false}, {'1'}}},
      {"corner-ii", {0, {}, {}}},
      {"col-ww", {3, {false, false, true}, {'h', 'k', 'j'}}},
      {"col-iwm", {2, {true, false}, {'j', 'h'}}},
      {"col-iwc", {2, {false, false}, {'j', 'h'}}},
      {"col-ii", {1, {false}, {'1'}}},
      {"row-ww", {3, {true, false, true}, {'s', 't', 'j'}}},
      {"row-iwm", {2, {false, true}, {'s', 'j'}}},
      {"row-iwc", {2, {true, true}, {'s', 'j'}}},
      {"row-ii", {1, {false}, {'1'}}},
      {"inner-ii", {2, {false, true}, {'r', 'c'}}},
      {"inner-iw1", {3, {true, false, true}, {'v', 'r', 'c'}}},
      {"inner-iw2", {3, {false, false, true}, {'u', 'r', 'c'}}},
      {"inner-ww", {4, {false, true, false, true}, {'u', 'v', 'r', 'c'}}}};
  return grids.at(term);
}

// "x-y <= z-w" or "x-y < z-w" over single-letter variables.
inline bool conditionHolds(const std::string &cond, const Env &env) {
  if (cond.empty()) return true;
  std::istringstream ss(cond);
  std::string lhs, op, rhs;
  ss >> lhs >> op >> rhs;
  auto value = [&](const std::string &e) { return env.at(e[0]) - env.at(e[2]); };
  return op == "<=" ? value(lhs) <= value(rhs) : value(lhs) < value(rhs);
}

// Order cases keyed by term and by the level of each grid token of the
// term (in the term's token order): the pieces of one tuple are found by
// ranking its grid values.
class PieceIndex {
 public:
  explicit PieceIndex(const std::vector<OrderCase> &cases) {
    for (const auto &oc : cases) {
      const Grid &grid = gridOf(oc.term);
      int code = 0;
      for (int i = grid.count; i-- > 0;) {
        if (grid.var[i] == '1') continue;
        int level = -1;
        for (std::size_t k = 0; k < oc.chain.size(); ++k)
          if (oc.chain[k].count(grid.token(i))) level = static_cast<int>(k);
        EXPECT_TRUE(level >= 0) << "piece " << oc.piece;
        code = code * 5 + (level < 0 ? 0 : level);
      }
      auto &table = byTerm_[oc.term];
      table.resize(625);
      table[code].push_back(oc);
    }
  }

  // The piece that claims the tuple, -1 when none does (a failure).
  // `term` is one of forEachTerm's literals; its table is looked up once.
  int classify(const char *term, const Grid &grid, const Env &env) const {
    const std::vector<std::vector<OrderCase>> *table = nullptr;
    for (const auto &hit : cache_)
      if (hit.first == term) table = hit.second;
    if (table == nullptr) {
      table = &byTerm_.at(term);
      cache_.emplace_back(term, table);
    }
    int64_t val[4];
    int count = 0;
    for (int k = 0; k < grid.count; ++k)
      if (grid.var[k] != '1') val[count++] = grid.value(k, env);
    int code = 0;
    for (int i = count; i-- > 0;) {
      int level = 0;  // number of distinct values below val[i]
      for (int k = 0; k < count; ++k) {
        bool distinctBelow = val[k] < val[i];
        for (int m = 0; m < k && distinctBelow; ++m)
          if (val[m] == val[k]) distinctBelow = false;
        level += distinctBelow;
      }
      code = code * 5 + level;
    }
    int found = -1;
    for (const auto &oc : (*table)[code])
      if (conditionHolds(oc.condition, env)) {
        EXPECT_EQ(found, -1) << term << ": pieces " << found << " and " << oc.piece << " claim one tuple";
        found = oc.piece;
      }
    EXPECT_NE(found, -1) << term << ": no piece claims a tuple";
    return found;
  }

 private:
  std::map<std::string, std::vector<std::vector<OrderCase>>> byTerm_;
  mutable std::vector<std::pair<const char *, const std::vector<std::vector<OrderCase>> *>> cache_;
};

// --- moments in long double ------------------------------------------------------

class RealMoments {
 public:
  RealMoments(const LagSumProblem &p, bool absolute) : absolute_(absolute) {
    for (int k = 0; k < 60; ++k) slot_[k] = absolute ? std::fabs(p.values[k]) : p.values[k];
    for (int k = 0; k < 3; ++k) rate_[k] = static_cast<Real>(p.delta) * static_cast<Real>(p.psi[k]);
  }
  Real x(int k, int64_t g) const {
    auto &cache = rows_[k];
    if (g >= static_cast<int64_t>(cache.size())) {
      const int64_t from = static_cast<int64_t>(cache.size());
      cache.resize(static_cast<std::size_t>(std::max<int64_t>(g + 1, 2 * from)));
      for (int64_t h = from; h < static_cast<int64_t>(cache.size()); ++h)
        cache[h] = std::exp(static_cast<Real>(h) * rate_[k]);
    }
    return cache[g];
  }
  Real s(int k) const { return slot_[k]; }

  // Joint moment of the squared increments at the given grid indices (at
  // most four; sorted here).
  Real moment(int64_t *idx, int count) const {
    std::sort(idx, idx + count);
    switch (count) {
      case 0: return 1;
      case 1: return s(0);
      case 2: {
        const int64_t g = idx[1] - idx[0];
        return g == 0 ? s(3) : s(1) * x(0, g) + s(2);
      }
      case 3: {
        const int64_t D = idx[1] - idx[0], W = idx[2] - idx[1];
        switch ((W == 0) + 2 * (D == 0)) {
          case 0:
            return s(4) * x(0, W + D) + s(5) * x(0, W) * x(1, D) + s(6) * x(0, W) + s(7) * x(0, D) + s(8);
          case 1: return s(9) * x(0, D) + s(10) * x(1, D) + s(11);
          case 2: return s(12) * x(0, W) + s(13);
          default: return s(14);
        }
      }
      default: {
        const int64_t H = idx[1] - idx[0], D = idx[2] - idx[1], W = idx[3] - idx[2];
        switch ((W == 0) + 2 * (D == 0) + 4 * (H == 0)) {
          case 0:
            return s(15) * x(0, W + D + H) + s(16) * x(0, W + D) * x(1, H) + s(17) * x(0, W + D) +
                   s(18) * x(0, W + H) * x(1, D) + s(19) * x(0, W + H) + s(20) * x(0, W) * x(1, D + H) +
                   s(21) * x(0, W) * x(1, D) * x(2, H) + s(22) * x(0, W) * x(1, D) + s(23) * x(0, W) +
                   s(24) * x(0, D + H) + s(25) * x(0, D) * x(1, H) + s(26) * x(0, D) + s(27) * x(0, H) +
                   s(28);
          case 1:
            return s(29) * x(0, D + H) + s(30) * x(0, D) * x(1, H) + s(31) * x(0, D) +
                   s(32) * x(0, H) * x(1, D) + s(33) * x(0, H) + s(34) * x(1, D + H) +
                   s(35) * x(1, D) * x(2, H) + s(36) * x(1, D) + s(37);
          case 2:
            return s(38) * x(0, W + H) + s(39) * x(0, W) * x(1, H) + s(40) * x(0, W) * x(2, H) +
                   s(41) * x(0, W) + s(42) * x(0, H) + s(43) * x(1, H) + s(44);
          case 3: return s(45) * x(0, H) + s(46) * x(1, H) + s(47) * x(2, H) + s(48);
          case 4:
            return s(49) * x(0, W + D) + s(50) * x(0, W) * x(1, D) + s(51) * x(0, W) + s(52) * x(0, D) +
                   s(53);
          case 5: return s(54) * x(0, D) + s(55) * x(1, D) + s(56);
          case 6: return s(57) * x(0, W) + s(58);
          default: return s(59);
        }
      }
    }
  }

 private:
  bool absolute_;
  Real slot_[60];
  Real rate_[3];
  mutable std::vector<Real> rows_[3];
};

// --- E[f_0 f_a^T] by term ------------------------------------------------------------

// The terms of element [row][col] at lag a, each (term id, grid indices,
// weight product, index environment), visited by `fn`.
template <class Fn>
void forEachTerm(int64_t q, int64_t row, int64_t col, int64_t a, const std::vector<double> &w,
                 double mu, bool absolute, Fn &&fn) {
  static const Grid &cornerWW = gridOf("corner-ww"), &one = gridOf("corner-iw"), &none = gridOf("corner-ii");
  static const Grid &colWW = gridOf("col-ww"), &colIWM = gridOf("col-iwm"), &colIWC = gridOf("col-iwc");
  static const Grid &rowWW = gridOf("row-ww"), &rowIWM = gridOf("row-iwm"), &rowIWC = gridOf("row-iwc");
  static const Grid &innerWW = gridOf("inner-ww"), &innerIW1 = gridOf("inner-iw1"),
                    &innerIW2 = gridOf("inner-iw2"), &innerII = gridOf("inner-ii");
  auto W = [&](int64_t k) -> Real { return absolute ? std::fabs(w[k]) : w[k]; };
  const Real m = absolute ? std::fabs(mu) : mu;
  Env env;
  env['a'] = a;
  if (row == 0 && col == 0) {
    for (int64_t j = 0; j <= q; ++j)
      for (int64_t i = 0; i <= q; ++i) {
        env['i'] = i;
        env['j'] = j;
        fn("corner-ww", cornerWW, W(i) * W(j), env);
      }
    for (int64_t j = 0; j <= q; ++j) {
      env['j'] = j;
      fn("corner-iw", one, 2 * m * W(j), env);
    }
    fn("corner-ii", none, m * m, env);
  } else if (col == 0) {
    env['h'] = row;
    for (int64_t k = 0; k <= q; ++k)
      for (int64_t j = 0; j <= q; ++j) {
        env['k'] = k;
        env['j'] = j;
        fn("col-ww", colWW, W(j) * W(k), env);
      }
    for (int64_t j = 0; j <= q; ++j) {
      env['j'] = j;
      fn("col-iwm", colIWM, m * W(j), env);
      fn("col-iwc", colIWC, m * W(j), env);
    }
    fn("col-ii", one, m * m, env);
  } else if (row == 0) {
    env['j'] = col;
    for (int64_t t = 0; t <= q; ++t)
      for (int64_t s = 0; s <= q; ++s) {
        env['t'] = t;
        env['s'] = s;
        fn("row-ww", rowWW, W(s) * W(t), env);
      }
    for (int64_t s = 0; s <= q; ++s) {
      env['s'] = s;
      fn("row-iwm", rowIWM, m * W(s), env);
      fn("row-iwc", rowIWC, m * W(s), env);
    }
    fn("row-ii", one, m * m, env);
  } else {
    env['r'] = row;
    env['c'] = col;
    for (int64_t u = 0; u <= q; ++u)
      for (int64_t v = 0; v <= q; ++v) {
        env['u'] = u;
        env['v'] = v;
        fn("inner-ww", innerWW, W(u) * W(v), env);
      }
    for (int64_t v = 0; v <= q; ++v) {
      env['v'] = v;
      fn("inner-iw1", innerIW1, m * W(v), env);
    }
    for (int64_t u = 0; u <= q; ++u) {
      env['u'] = u;
      fn("inner-iw2", innerIW2, m * W(u), env);
    }
    fn("inner-ii", innerII, m * m, env);
  }
}

inline Real termMoment(const RealMoments &mom, const Grid &grid, const Env &env) {
  int64_t idx[4];
  for (int k = 0; k < grid.count; ++k) idx[k] = grid.value(k, env);
  return mom.moment(idx, grid.count);
}


// sum_{a=A..N} (K-a)/K x^(a-A), lag by lag until x^(a-A) < 1e-22.
inline Real powerSum(Real rate, int64_t A, int64_t N, int64_t K) {
  Real sum = 0;
  for (int64_t a = A; a <= N; ++a) {
    const Real xa = std::exp(static_cast<Real>(a - A) * rate);
    sum += (static_cast<Real>(K - a) / static_cast<Real>(K)) * xa;
    if (xa < 1e-22L) break;
  }
  return sum;
}


// E[f_0 f_a^T] at one lag for every element, and the same with |w|, |mu|,
// |slot|; split by piece when an index is given (bucket p*cells + element,
// p = 1..154), else all in bucket 0.
struct Buckets {
  int64_t cells = 0;
  int count = 1;
  std::vector<Real> value, scale;
  Buckets(int64_t cellCount, bool byPiece)
      : cells(cellCount), count(byPiece ? 155 : 1),
        value(static_cast<std::size_t>(count * cellCount), 0),
        scale(static_cast<std::size_t>(count * cellCount), 0) {}
  // The elements summed over the pieces first..last (all of bucket 0
  // without an index).
  std::vector<Real> range(const std::vector<Real> &v, int first = 1, int last = 154) const {
    if (count == 1) return std::vector<Real>(v.begin(), v.begin() + cells);
    std::vector<Real> out(static_cast<std::size_t>(cells), 0);
    for (int piece = first; piece <= last; ++piece)
      for (int64_t e = 0; e < cells; ++e) out[e] += v[piece * cells + e];
    return out;
  }
};

inline void expectationsAt(const RealMoments &mom, const RealMoments &absMom, const LagSumProblem &p,
                           int64_t a, const PieceIndex *pieces, Real factor, Buckets &out,
                           const std::vector<bool> *mask = nullptr) {
  const int64_t dim = p.q + 1;
  for (int64_t r = 0; r < dim; ++r)
    for (int64_t c = 0; c < dim; ++c) {
      const int64_t e = r * dim + c;
      if (mask != nullptr && !(*mask)[e]) continue;
      forEachTerm(p.q, r, c, a, p.weights, p.mu, false,
                  [&](const char *term, const Grid &grid, Real weight, const Env &env) {
                    const int piece = pieces != nullptr ? pieces->classify(term, grid, env) : 0;
                    if (piece < 0) return;
                    out.value[piece * out.cells + e] += factor * weight * termMoment(mom, grid, env);
                    out.scale[piece * out.cells + e] +=
                        factor * std::fabs(weight) * termMoment(absMom, grid, env);
                  });
    }
}

// E[f_0 f_a^T] by lag, computed once per lag: it does not depend on n, so
// one cache serves every sample length of a problem.
class ExpectationCache {
 public:
  ExpectationCache(const LagSumProblem &p, const PieceIndex *pieces, const std::vector<bool> *mask)
      : p_(p), pieces_(pieces), mask_(mask), mom_(p, false), absMom_(p, true) {}
  const Buckets &at(int64_t a) {
    auto it = memo_.find(a);
    if (it == memo_.end()) {
      Buckets b((p_.q + 1) * (p_.q + 1), pieces_ != nullptr);
      expectationsAt(mom_, absMom_, p_, a, pieces_, 1, b, mask_);
      it = memo_.emplace(a, std::move(b)).first;
    }
    return it->second;
  }
  const LagSumProblem &problem() const { return p_; }
  bool byPiece() const { return pieces_ != nullptr; }

 private:
  LagSumProblem p_;
  const PieceIndex *pieces_;
  const std::vector<bool> *mask_;
  RealMoments mom_, absMom_;
  std::map<int64_t, Buckets> memo_;
};

// The lag sum for sample size n, split by piece when the cache has an
// index. Short samples lag by lag; long ones lag by lag up to q and through
// the three-exponential form of the moments from lag q+1 on.
inline Buckets referenceSum(ExpectationCache &cache, int64_t n) {
  const LagSumProblem &p = cache.problem();
  const int64_t dim = p.q + 1, K = n - p.q, N = K - 1;
  Buckets out(dim * dim, cache.byPiece());
  auto addLag = [&](int64_t a) {
    const Buckets &e = cache.at(a);
    const Real f = static_cast<Real>(K - a) / static_cast<Real>(K);
    for (std::size_t b = 0; b < out.value.size(); ++b) {
      out.value[b] += f * e.value[b];
      out.scale[b] += f * e.scale[b];
    }
  };
  const int64_t direct = p.q + 1;
  if (N <= direct + 12) {
    for (int64_t a = 1; a <= N; ++a) addLag(a);
    return out;
  }
  for (int64_t a = 1; a < direct; ++a) addLag(a);
  const Real rate1 = static_cast<Real>(p.delta) * p.psi[0], rate2 = static_cast<Real>(p.delta) * p.psi[1];
  // Four lags of the range, apart by about half a decay length of x1.
  const int64_t step = std::max<int64_t>(
      1, std::min<int64_t>((N - direct) / 4, std::llround(0.5L / std::fabs(rate1))));
  const Buckets *at[4];
  for (int k = 0; k < 4; ++k) at[k] = &cache.at(direct + k * step);
  const Real sum1 = powerSum(rate1, direct, N, K), sum2 = powerSum(rate2, direct, N, K);
  const int64_t count = N - direct + 1;  // sum_{a=direct..N} (K-a)/K, from integers
  const Real weights =
      static_cast<Real>(count) * static_cast<Real>(2 * K - direct - N) / (2 * static_cast<Real>(K));
  Real x1[4], x2[4];
  for (int k = 0; k < 4; ++k) {
    x1[k] = std::exp(static_cast<Real>(k * step) * rate1);
    x2[k] = std::exp(static_cast<Real>(k * step) * rate2);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t b = 0; b < out.value.size(); ++b) {
      Real e[4], size = 0;
      for (int k = 0; k < 4; ++k) {
        e[k] = (pass == 0 ? at[k]->value : at[k]->scale)[b];
        size = std::max(size, at[k]->scale[b]);
      }
      // e_k = alpha + beta x1^(k step) + gamma x2^(k step) for k = 0, 1, 2.
      Real A[3][4];
      for (int k = 0; k < 3; ++k) {
        A[k][0] = 1;
        A[k][1] = x1[k];
        A[k][2] = x2[k];
        A[k][3] = e[k];
      }
      for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
          const Real f = A[j][i] / A[i][i];
          for (int k = i; k < 4; ++k) A[j][k] -= f * A[i][k];
        }
      Real coef[3];
      for (int i = 2; i >= 0; --i) {
        Real v = A[i][3];
        for (int k = i + 1; k < 3; ++k) v -= A[i][k] * coef[k];
        coef[i] = v / A[i][i];
      }
      const Real check = coef[0] + coef[1] * x1[3] + coef[2] * x2[3];
      EXPECT_LE(std::fabs(check - e[3]), 1e-17L * size)
          << "the moments past lag q are not three exponentials (bucket " << b << ")";
      (pass == 0 ? out.value : out.scale)[b] += coef[0] * weights + coef[1] * sum1 + coef[2] * sum2;
    }
  return out;
}

inline Buckets referenceSum(const LagSumProblem &p, const PieceIndex *pieces = nullptr,
                            const std::vector<bool> *mask = nullptr) {
  ExpectationCache cache(p, pieces, mask);
  return referenceSum(cache, p.n);
}

// Worst |got - value| / scale over the elements (mask: only those).
inline double worstError(const std::vector<double> &got, const std::vector<Real> &value,
                         const std::vector<Real> &scale, std::string *where = nullptr,
                         const std::vector<bool> *mask = nullptr) {
  double worst = 0;
  const int64_t cells = static_cast<int64_t>(got.size());
  int64_t dim = 1;
  while (dim * dim < cells) ++dim;
  for (int64_t k = 0; k < cells; ++k) {
    if (mask != nullptr && !(*mask)[k]) continue;
    const Real sc = scale[k] > 0 ? scale[k] : 1;
    const double e = static_cast<double>(std::fabs(static_cast<Real>(got[k]) - value[k]) / sc);
    if (!(e <= worst)) {
      worst = e;
      if (where) *where = "[" + std::to_string(k / dim) + "][" + std::to_string(k % dim) + "]";
    }
  }
  return worst;
}

// --- problems and the library's own lag loop -------------------------------------

inline std::string sci(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", x);
  return text;
}

// The figures required are 1e-13 (delta >= 0.1), 1e-12 (0.01) and 1e-11
// (0.001); the library keeps about 1.5e-15 at every delta, and the tests
// hold it to 1e-14 so that a loss of digits shows long before it matters.
inline double toleranceFor(double) { return 1e-14; }

// A model point: beta, phi and the rates.
struct Model {
  std::string name;
  double params[4];
  double psi[4];
};

// P1 and random physical points of the moment reference tables (R05 has
// the slowest rates, psi1 = -0.168).
inline std::vector<Model> models() {
  std::vector<Model> out;
  std::ifstream in(std::string(VESTRAL_TEST_DATA_DIR) + "/moment_points.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    Model m{};
    ss >> m.name >> m.params[0] >> m.params[3] >> m.psi[0] >> m.psi[1] >> m.psi[2] >> m.psi[3];
    if (m.name == "P1" || m.name == "R01" || m.name == "R05" || m.name == "R11") out.push_back(m);
  }
  EXPECT_EQ(out.size(), 4u);
  return out;
}

inline std::vector<double> weightsFor(int64_t q, int variant) {
  std::vector<double> w(q + 1);
  for (int64_t k = 0; k <= q; ++k)
    w[k] = std::cos(1.7 * static_cast<double>(k + 1) + 0.9 * variant) * (k % 3 == 1 ? -1.3 : 0.8);
  return w;
}

inline LagSumProblem problemAt(const Model &m, double delta, int64_t q, int64_t n, int variant, double mu) {
  LagSumProblem p;
  p.q = q;
  p.n = n;
  p.delta = delta;
  for (int k = 0; k < 3; ++k) p.psi[k] = m.psi[k];
  vestral::fillMomentTable(&delta, m.params, m.psi, p.values);
  p.weights = weightsFor(q, variant);
  p.mu = mu;
  return p;
}

// Random slot values of either sign and random distinct negative rates: the
// lag sum is linear in the 60 values and needs only x1, x2, x3, and the
// coefficients' own relations (equal product slots) would hide slips.
inline LagSumProblem randomProblem(std::mt19937_64 &rng, int64_t q, int64_t n, double delta) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  LagSumProblem p;
  p.q = q;
  p.n = n;
  p.delta = delta;
  for (double &v : p.values) v = (0.5 + unit(rng)) * (unit(rng) < 0.3 ? -1.0 : 1.0);
  p.psi[0] = -(0.2 + 0.8 * unit(rng));
  p.psi[1] = p.psi[0] - (0.3 + 0.5 * unit(rng));
  p.psi[2] = p.psi[1] - (0.3 + 0.5 * unit(rng));
  p.weights.resize(q + 1);
  for (double &w : p.weights) w = 2 * unit(rng) - 1;
  p.mu = 2 * unit(rng) - 1;
  return p;
}

inline std::vector<double> core(const LagSumProblem &p, int first = 1, int last = 154) {
  std::vector<double> out((p.q + 1) * (p.q + 1), NAN);
  EXPECT_TRUE(vestral::lagsum::lagSumCore(p.q, p.n, p.values, p.delta, p.psi, p.weights.data(), p.mu,
                                          first, last, out.data()));
  return out;
}

// sum_{a=1..N} computeMi(a) on rows exp(g*(psi*delta)) and the problem's
// slot values; with absolute, the same with |w|, |mu|, |slot|.
inline std::vector<double> lagLoop(const LagSumProblem &p, bool absolute = false) {
  const int64_t dim = p.q + 1;
  const int32_t rows = static_cast<int32_t>(p.n);
  const double rates[3] = {p.psi[0] * p.delta, p.psi[1] * p.delta, p.psi[2] * p.delta};
  double *table = computePsiExp(&rows, rates);
  std::vector<double> values(p.values, p.values + 60), w = p.weights;
  double mu = p.mu;
  if (absolute) {
    for (double &v : values) v = std::fabs(v);
    for (double &x : w) x = std::fabs(x);
    mu = std::fabs(mu);
  }
  std::vector<double> sum(dim * dim, 0.0), lag(dim * dim);
  for (int64_t a = 1; a <= p.n - p.q - 1; ++a) {
    computeMi(static_cast<int32_t>(a), static_cast<int32_t>(p.q), static_cast<int32_t>(p.n), w.data(),
              mu, table, values.data(), lag.data());
    for (int64_t k = 0; k < dim * dim; ++k) sum[k] += lag[k];
  }
  std::free(table);
  return sum;
}

inline double worstAgainstLagLoop(const std::vector<double> &got, const LagSumProblem &p, std::string *where) {
  const std::vector<double> want = lagLoop(p), scale = lagLoop(p, true);
  std::vector<Real> v(want.begin(), want.end()), s(scale.begin(), scale.end());
  return worstError(got, v, s, where);
}

// The lag loop for short samples, the long-double evaluation past them:
// value and scale.
inline std::pair<std::vector<Real>, std::vector<Real>> lagSumOf(const LagSumProblem &p) {
  if (p.n - p.q - 1 <= 3 * p.q + 6) {
    const std::vector<double> v = lagLoop(p), s = lagLoop(p, true);
    return {std::vector<Real>(v.begin(), v.end()), std::vector<Real>(s.begin(), s.end())};
  }
  const Buckets ref = referenceSum(p);
  return {ref.value, ref.scale};
}

}  // namespace vestral_test
