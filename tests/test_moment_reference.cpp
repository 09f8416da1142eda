// Every coefficient function and evaluator against the high-precision
// reference tables in tests/data (written by tools/reference/moments.py
// from the generator and its matrix exponential, not from any closed form).
//
// Functions are resolved by name in the built shared library, as a host
// would, so the table covers every name whether or not it is defined yet; a
// missing name fails. The report gives, for each function, its worst relative
// error over the table and where it occurs, and the worst error per delta.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "moments/coefficient_list.h"

namespace {

using Coefficient = double (*)(const double *, const double *, const double *);
using Eval0 = void (*)(const double *, const double *, const double *, double *);
using Eval1 = void (*)(const double *, const double *, const double *, const double *, double *);
using Eval2 = void (*)(const double *, const double *, const double *, const double *, const double *,
                       double *);
using Eval3 = void (*)(const double *, const double *, const double *, const double *, const double *,
                       const double *, double *);

constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kDeltas[] = {0.001, 0.01, 0.1, 0.5, 1.0, 10.0};

struct Point {
  double params[4];
  double psi[4];
};

struct CoefficientRow {
  std::string name, point;
  double delta, ref;
};

struct EvaluatorRow {
  std::string name, point;
  double delta;
  std::vector<double> gaps;
  double ref;
};

std::string dataPath(const char *file) { return std::string(VESTRAL_TEST_DATA_DIR) + "/" + file; }

std::vector<std::string> dataLines(const char *file) {
  std::ifstream in(dataPath(file));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

std::map<std::string, Point> readPoints() {
  std::map<std::string, Point> points;
  for (const auto &line : dataLines("moment_points.txt")) {
    std::istringstream s(line);
    std::string id, field[6];
    s >> id;
    for (auto &f : field) s >> f;
    Point p{};
    p.params[0] = std::strtod(field[0].c_str(), nullptr);
    p.params[3] = std::strtod(field[1].c_str(), nullptr);
    for (int k = 0; k < 4; ++k) p.psi[k] = std::strtod(field[2 + k].c_str(), nullptr);
    points[id] = p;
  }
  return points;
}

// strtod reads the printed doubles back exactly; istream >> double need not.
double number(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

std::vector<CoefficientRow> readCoefficients() {
  std::vector<CoefficientRow> rows;
  for (const auto &line : dataLines("moment_coefficients.txt")) {
    std::istringstream s(line);
    std::string name, point, delta, value;
    s >> name >> point >> delta >> value;
    rows.push_back({name, point, number(delta), number(value)});
  }
  return rows;
}

std::vector<EvaluatorRow> readEvaluators() {
  std::vector<EvaluatorRow> rows;
  for (const auto &line : dataLines("moment_evaluators.txt")) {
    std::istringstream s(line);
    std::string name, point, delta, g[3], value;
    s >> name >> point >> delta >> g[0] >> g[1] >> g[2] >> value;
    EvaluatorRow row{name, point, number(delta), {}, number(value)};
    for (const auto &gap : g)
      if (gap != "-") row.gaps.push_back(number(gap));
    rows.push_back(row);
  }
  return rows;
}

// A term read off its name: half powers latest first, and the rate index of
// every factor gap (0 for a gap without a pair).
struct Term {
  std::vector<int> halfPowers;
  std::vector<int> rates;
};

Term parseName(const std::string &name) {
  Term t;
  std::size_t i = std::string("ComputeEG").size();
  while (true) {
    t.halfPowers.push_back((name[i] - '0') / 2);
    ++i;
    if (name[i] == 'G') {
      ++i;
      continue;
    }
    break;  // 'c'
  }
  ++i;
  t.rates.assign(t.halfPowers.size() - 1, 0);
  for (; i + 1 < name.size(); i += 2) {
    const int rate = name[i] - 'A' + 1;
    const int position = static_cast<int>(std::string("WDH").find(name[i + 1])) + 1;
    int sum = 0;
    for (std::size_t j = 0; j + 1 < t.halfPowers.size(); ++j) {
      sum += t.halfPowers[j];
      if (sum == position) t.rates[j] = rate;
    }
  }
  return t;
}

std::string powersName(const std::vector<int> &halfPowers, std::size_t from, std::size_t to) {
  std::string s = "EG";
  for (std::size_t j = from; j < to; ++j) s += (j > from ? "G" : "") + std::to_string(2 * halfPowers[j]);
  return s;
}

// The factors of a coefficient by the splitting rule: the blocks between gaps
// with rate 0, each named with its own gap letters.
std::vector<std::string> fullFactors(const std::string &name) {
  const Term t = parseName(name);
  std::vector<std::string> factors;
  std::size_t start = 0;
  for (std::size_t j = 0; j <= t.rates.size(); ++j) {
    if (j < t.rates.size() && t.rates[j] != 0) continue;
    std::vector<std::pair<std::string, std::string>> pairs;  // (rate, gap) letters
    int position = 0;
    for (std::size_t i = start; i < j; ++i) {
      position += t.halfPowers[i];
      pairs.push_back({std::string(1, char('A' + t.rates[i] - 1)), std::string(1, "WDH"[position - 1])});
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
      if (a.first != b.first) return a.first < b.first;
      return std::string("WDH").find(a.second) < std::string("WDH").find(b.second);
    });
    std::string f = "Compute" + powersName(t.halfPowers, start, j + 1) + "c";
    for (const auto &p : pairs) f += p.first + p.second;
    factors.push_back(f);
    start = j + 1;
  }
  return factors;
}

int order(const std::string &name) {
  int sum = 0;
  for (int k : parseName(name).halfPowers) sum += 2 * k;
  return sum;
}

// Tolerances of the full coefficients. Those of order two and four have no
// cancellation left (ComputeEG2G2cAW and ComputeEG4c are generated in the
// phi-form): worst errors measured on this table 1.3e-15 (ComputeEG2G2cAW) and
// 5.5e-16 (ComputeEG4c) at every delta, so 1e-14 leaves a margin of seven.
// The generated closed forms of order six and eight reach 1e-13 down to delta
// 0.01 and 1e-11 at 0.001, the eighth moment 1e-13 at every delta of the table.
double fullTolerance(const std::string &name, double delta) {
  if (order(name) <= 4) return 1e-14;
  if (name == "ComputeEG8c") return 1e-13;
  return delta >= 0.01 ? 1e-13 : 1e-11;
}

// A product coefficient: the errors of its factors add, plus the rounding of
// up to three multiplications and of e = -(delta beta)/psi1.
double tolerance(const std::string &name, double delta) {
  const auto factors = fullFactors(name);
  if (factors.size() == 1) return fullTolerance(name, delta);
  double tol = 0.0;
  for (const auto &f : factors) tol += fullTolerance(f, delta);
  return tol + 8.0 * kEps;
}

double relativeError(double value, double ref) {
  const double err = std::fabs(value - ref) / std::max(std::fabs(ref), 1e-300);
  return std::isnan(err) ? std::numeric_limits<double>::infinity() : err;
}

struct Worst {
  double err = -1.0, ratio = -1.0, tol = 0.0, value = 0.0, ref = 0.0, delta = 0.0;
  std::string point, detail;
  bool seen = false;
  void set(double e, double t, double v, double r, double d, const std::string &p, const std::string &x) {
    err = e, ratio = e / t, tol = t, value = v, ref = r, delta = d, point = p, detail = x, seen = true;
  }
};

// The row with the largest error, and the row furthest beyond (or least
// within) its tolerance.
struct Record {
  Worst byError, byRatio;
  double perDelta[6] = {0, 0, 0, 0, 0, 0};
  void add(int col, double e, double t, double v, double r, double d, const std::string &p,
           const std::string &x) {
    if (!byError.seen || e > byError.err) byError.set(e, t, v, r, d, p, x);
    if (!byRatio.seen || e / t > byRatio.ratio) byRatio.set(e, t, v, r, d, p, x);
    perDelta[col] = std::max(perDelta[col], e);
  }
};

int deltaColumn(double delta) {
  for (int i = 0; i < 6; ++i)
    if (delta == kDeltas[i]) return i;
  return -1;
}

class Library {
 public:
  Library() : handle_(dlopen(VESTRAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  void *handle() const { return handle_; }
  void *find(const std::string &name) const { return dlsym(handle_, name.c_str()); }

 private:
  void *handle_;
};

// One line per function: its largest relative error and where, its largest
// error as a fraction of the tolerance, and the largest error at each delta.
void printHeader(const char *what) {
  std::printf("%-26s %9s %5s %6s %8s |", what, "max err", "at", "delta", "err/tol");
  for (double d : kDeltas) std::printf(" %8g", d);
  std::printf("\n");
}

// The worst error at each delta over all rows printed, as one closing line.
void printWorstPerDelta(const std::map<std::string, Record> &records) {
  double worst[6] = {0, 0, 0, 0, 0, 0};
  for (const auto &r : records)
    for (int i = 0; i < 6; ++i) worst[i] = std::max(worst[i], r.second.perDelta[i]);
  std::printf("%-26s %9s %5s %6s %8s |", "worst of all, by delta", "", "", "", "");
  for (double w : worst) std::printf(" %8.1e", w);
  std::printf("\n");
}

void printRow(const std::string &name, const Worst &byError, const Worst &byRatio, const double perDelta[6]) {
  std::printf("%-26s %9.2e %5s %6g %8.2g |", name.c_str(), byError.err, byError.point.c_str(), byError.delta,
              byRatio.ratio);
  for (int i = 0; i < 6; ++i) std::printf(" %8.1e", perDelta[i]);
  std::printf("\n");
}

const std::vector<std::string> &coefficientNames() {
  static const std::vector<std::string> names = {
#define VESTRAL_NAME(slot, name, kind) #name,
      VESTRAL_COEFFICIENT_LIST(VESTRAL_NAME)
#undef VESTRAL_NAME
  };
  return names;
}

const char *const kEvaluators[] = {"EG2",       "EG2G2",   "EG4",     "EG2G2G2", "EG4G2",
                                   "EG2G4",     "EG6",     "EG2G2G2G2", "EG4G2G2", "EG2G4G2",
                                   "EG6G2",     "EG2G2G4", "EG4G4",   "EG2G6",   "EG8"};

TEST(MomentReference, CoefficientFunctions) {
  Library lib;
  ASSERT_NE(lib.handle(), nullptr) << dlerror();
  const auto points = readPoints();
  const auto rows = readCoefficients();
  ASSERT_GT(points.size(), 50u);
  ASSERT_EQ(rows.size(), 60u * points.size() * 6u) << "incomplete table " << dataPath("moment_coefficients.txt");

  std::map<std::string, Record> worst;
  std::map<std::string, Coefficient> fns;
  for (const auto &name : coefficientNames()) {
    fns[name] = reinterpret_cast<Coefficient>(lib.find(name));
    EXPECT_NE(fns[name], nullptr) << name << " is not exported";
  }
  for (const auto &row : rows) {
    ASSERT_EQ(points.count(row.point), 1u) << row.point;
    ASSERT_EQ(fns.count(row.name), 1u) << "unknown function in table: " << row.name;
    const int col = deltaColumn(row.delta);
    ASSERT_GE(col, 0) << row.delta;
    const Coefficient f = fns[row.name];
    if (f == nullptr) continue;
    const Point &p = points.at(row.point);
    const double value = f(&row.delta, p.params, p.psi);
    const double err = relativeError(value, row.ref);
    worst[row.name].add(col, err, tolerance(row.name, row.delta), value, row.ref, row.delta, row.point, "");
  }

  printHeader("coefficient function");
  for (const auto &name : coefficientNames()) {
    if (fns[name] == nullptr) continue;
    const Record &r = worst[name];
    printRow(name, r.byError, r.byRatio, r.perDelta);
    const Worst &w = r.byRatio;
    EXPECT_LE(w.ratio, 1.0) << name << ": relative error " << w.err << " above " << w.tol << " at point "
                            << w.point << ", delta " << w.delta << " (value " << w.value << ", reference "
                            << w.ref << ")";
  }
  printWorstPerDelta(worst);
}

// An evaluator sums its terms, which may cancel. Its tolerance for one row is
// the error its terms may carry, sum |c_i exp_i| tol_i / |sum|, taken from the
// reference coefficients of the same point and delta, plus the rounding of the
// exponentials and of the sum (a few ulps of the largest term per term).
TEST(MomentReference, Evaluators) {
  Library lib;
  ASSERT_NE(lib.handle(), nullptr) << dlerror();
  const auto points = readPoints();
  const auto coeffRows = readCoefficients();
  const auto rows = readEvaluators();
  // Four one-factor moments with one row per point and delta, eleven with
  // four gap sets each.
  ASSERT_EQ(rows.size(), (4u + 11u * 4u) * points.size() * 6u)
      << "incomplete table " << dataPath("moment_evaluators.txt");

  std::map<std::string, double> ref;  // name|point|delta -> reference coefficient
  auto key = [](const std::string &n, const std::string &p, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "|%s|%.17g", p.c_str(), d);
    return n + buf;
  };
  for (const auto &r : coeffRows) ref[key(r.name, r.point, r.delta)] = r.ref;

  std::map<std::string, std::vector<std::string>> terms;  // evaluator -> coefficient names
  for (const auto &name : coefficientNames()) {
    const Term t = parseName(name);
    terms[powersName(t.halfPowers, 0, t.halfPowers.size())].push_back(name);
  }

  std::map<std::string, Record> worst;
  std::map<std::string, double> cancellation;  // largest sum |terms| / |moment|
  std::map<std::string, void *> fns;
  for (const char *name : kEvaluators) {
    fns[name] = lib.find(name);
    EXPECT_NE(fns[name], nullptr) << name << " is not exported";
  }

  for (const auto &row : rows) {
    ASSERT_EQ(fns.count(row.name), 1u) << "unknown evaluator in table: " << row.name;
    ASSERT_EQ(points.count(row.point), 1u) << row.point;
    void *f = fns[row.name];
    if (f == nullptr) continue;
    const Point &p = points.at(row.point);
    const double *g = row.gaps.data();
    double value = std::numeric_limits<double>::quiet_NaN();
    switch (row.gaps.size()) {
      case 0: reinterpret_cast<Eval0>(f)(&row.delta, p.params, p.psi, &value); break;
      case 1: reinterpret_cast<Eval1>(f)(&g[0], &row.delta, p.params, p.psi, &value); break;
      case 2: reinterpret_cast<Eval2>(f)(&g[0], &g[1], &row.delta, p.params, p.psi, &value); break;
      case 3: reinterpret_cast<Eval3>(f)(&g[0], &g[1], &g[2], &row.delta, p.params, p.psi, &value); break;
      default: FAIL() << "bad gap count";
    }
    const auto &names = terms.at(row.name);
    ASSERT_FALSE(names.empty());
    double magnitude = 0.0, budget = 0.0;
    for (const auto &c : names) {
      const Term t = parseName(c);
      ASSERT_EQ(t.rates.size(), row.gaps.size()) << c;
      double exponent = 0.0;
      for (std::size_t j = 0; j < t.rates.size(); ++j)
        if (t.rates[j] != 0) exponent += p.psi[t.rates[j] - 1] * row.gaps[j];
      const auto it = ref.find(key(c, row.point, row.delta));
      ASSERT_NE(it, ref.end()) << "no reference for " << c;
      const double term = std::fabs(it->second * std::exp(exponent));
      magnitude += term;
      budget += term * (tolerance(c, row.delta) + 4.0 * (1.0 + std::fabs(exponent)) * kEps);
    }
    budget += static_cast<double>(names.size()) * kEps * magnitude;
    const double tol = budget / std::fabs(row.ref);
    cancellation[row.name] = std::max(cancellation[row.name], magnitude / std::fabs(row.ref));
    const double err = relativeError(value, row.ref);
    std::ostringstream gaps;
    for (double x : row.gaps) gaps << ' ' << x;
    worst[row.name].add(deltaColumn(row.delta), err, tol, value, row.ref, row.delta, row.point, gaps.str());
  }

  printHeader("evaluator");
  for (const char *name : kEvaluators) {
    if (fns[name] == nullptr) continue;
    const Record &r = worst[name];
    printRow(name, r.byError, r.byRatio, r.perDelta);
    const Worst &w = r.byRatio;
    EXPECT_LE(w.ratio, 1.0) << name << ": relative error " << w.err << " above " << w.tol << " at point "
                            << w.point << ", delta " << w.delta << ", gaps" << w.detail << " (value "
                            << w.value << ", reference " << w.ref << ")";
  }
  printWorstPerDelta(worst);
  std::printf("largest sum |terms| / |moment| over the table:");
  for (const auto &c : cancellation) std::printf(" %s %.3g", c.first.c_str(), c.second);
  std::printf("\n");
}

}  // namespace
