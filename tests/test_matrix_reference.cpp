// The matrix entry points against 50-digit values formed from their
// definitions: expectations of products of squared increments, each joint
// moment computed by direct construction (tools/reference/matrices.py writes
// the tables under tests/data). The reference never touches a coefficient
// closed form, a moment look-up or a coincidence case, so a slip in any of
// them shows here.
//
// Error measure: |library - reference| / max(|reference|, 1e-2 * largest
// element magnitude of the matrix). An element that the weights make nearly
// cancel is judged against the scale of its matrix, since its rounding
// comes from terms of that size.
//
// The functions are resolved from the shared library at run time, so this
// program builds before all of them exist; a missing one fails its test.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vestral.h"

namespace {

struct Case {
  double delta = 0;
  double params[4] = {0, 0, 0, 0};
  double psi[4] = {0, 0, 0, 0};
  std::map<std::string, std::vector<double>> fields;
  std::vector<double> values;
  std::string label;

  int32_t integer(const char *key) const { return static_cast<int32_t>(fields.at(key).at(0)); }
  double real(const char *key) const { return fields.at(key).at(0); }
};

bool parseNumber(const std::string &token, double &value) {
  char *end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return end != token.c_str() && *end == '\0';
}

std::vector<Case> loadTable(const char *file) {
  std::vector<Case> cases;
  std::ifstream in(std::string(VESTRAL_TEST_DATA_DIR) + "/" + file);
  EXPECT_TRUE(in.good()) << "cannot open " << file;
  std::string text;
  int lineNumber = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream tokens(text);
    std::vector<std::string> words;
    for (std::string w; tokens >> w;) words.push_back(w);
    Case c;
    std::string key;
    std::vector<double> *target = nullptr;
    std::vector<double> point;
    std::ostringstream label;
    label << file << ":" << lineNumber;
    for (const auto &w : words) {
      double x = 0;
      if (parseNumber(w, x)) {
        if (target == nullptr) {
          ADD_FAILURE() << label.str() << ": number before any key";
          return cases;
        }
        target->push_back(x);
      } else if (w == "point") {
        target = &point;
      } else if (w == "values") {
        target = &c.values;
      } else {
        target = &c.fields[w];
      }
    }
    for (const char *k : {"q", "n", "lag", "intercept"}) {
      auto it = c.fields.find(k);
      if (it != c.fields.end() && !it->second.empty()) label << " " << k << "=" << it->second[0];
    }
    if (point.size() != 7) {
      ADD_FAILURE() << label.str() << ": a point needs 7 numbers";
      continue;
    }
    c.delta = point[0];
    c.params[0] = point[1];
    c.params[3] = point[2];
    for (int k = 0; k < 4; ++k) c.psi[k] = point[3 + k];
    label << " delta=" << c.delta << " psi1=" << c.psi[0];
    c.label = label.str();
    cases.push_back(c);
  }
  EXPECT_FALSE(cases.empty()) << file;
  return cases;
}

void *library() {
  static void *handle = dlopen(VESTRAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <class F>
F *resolve(const char *name) {
  void *handle = library();
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<F *>(dlsym(handle, name));
}

#define VESTRAL_RESOLVE(var, name)                                                  \
  auto *var = resolve<decltype(::name)>(#name);                                     \
  ASSERT_NE(library(), nullptr) << "cannot load " << VESTRAL_LIBRARY_PATH << ": " << \
      dlerror();                                                                    \
  ASSERT_NE(var, nullptr) << #name " is not exported"

struct Worst {
  double error = 0;
  std::string where = "none";
  int element = -1;
  void note(double e, const std::string &w, int k) {
    if (!(e <= error)) {
      error = e;
      where = w;
      element = k;
    }
  }
};

double largestMagnitude(const std::vector<double> &ref) {
  double scale = 0;
  for (double r : ref) scale = std::max(scale, std::fabs(r));
  return scale;
}

// Error of one element in the measure described at the top, `scale` being
// the largest reference magnitude of its matrix; NaN counts as infinite.
double elementError(double got, double ref, double scale) {
  const double floor = std::max(std::fabs(ref), 1e-2 * scale);
  const double e = std::fabs(got - ref) / (floor > 0 ? floor : 1.0);
  return std::isnan(e) ? INFINITY : e;
}

// Largest error of one matrix.
double matrixError(const std::vector<double> &got, const std::vector<double> &ref, int *worstElement) {
  const double scale = largestMagnitude(ref);
  double worst = 0;
  *worstElement = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    const double e = elementError(got[k], ref[k], scale);
    if (!(e <= worst)) {
      worst = e;
      *worstElement = static_cast<int>(k);
    }
  }
  return worst;
}

// Worst errors of square matrices by region, in the same measure: the corner
// [0][0], the rest of the first row and column, and the inner block.
struct RegionWorst {
  static constexpr int kRegions = 3;
  static constexpr const char *kNames[kRegions] = {"corner", "first row/column", "inner block"};
  Worst region[kRegions];

  static int of(int r, int c) { return (r == 0 && c == 0) ? 0 : (r == 0 || c == 0) ? 1 : 2; }

  // Notes every element of one case and checks it against its region's bound.
  void check(const Case &c, const std::vector<double> &got, const double (&tolerance)[kRegions]) {
    const int dim = c.integer("q") + 1;
    ASSERT_EQ(got.size(), c.values.size()) << c.label;
    const double scale = largestMagnitude(c.values);
    for (int k = 0; k < dim * dim; ++k) {
      const double e = elementError(got[k], c.values[k], scale);
      const int g = of(k / dim, k % dim);
      region[g].note(e, c.label, k);
      EXPECT_LE(e, tolerance[g]) << c.label << " " << kNames[g] << " [" << k / dim << "]["
                                 << k % dim << "]: library " << got[k] << " reference "
                                 << c.values[k];
    }
  }

  void report(const char *function, int cases) const {
    for (int g = 0; g < kRegions; ++g) {
      std::printf("[ reference ] %-14s %3d cases, %-16s worst %.3g at %s element %d\n", function,
                  cases, kNames[g], region[g].error, region[g].where.c_str(), region[g].element);
      char key[64];
      std::snprintf(key, sizeof key, "worst_%s", g == 0 ? "corner" : g == 1 ? "first_row_column" : "inner");
      char value[32];
      std::snprintf(value, sizeof value, "%.3g", region[g].error);
      ::testing::Test::RecordProperty(key, value);
    }
    std::fflush(stdout);
  }
};

void checkMatrix(const Case &c, const std::vector<double> &got, double tolerance, Worst &worst) {
  ASSERT_EQ(got.size(), c.values.size()) << c.label;
  int element = 0;
  const double e = matrixError(got, c.values, &element);
  worst.note(e, c.label, element);
  EXPECT_LE(e, tolerance) << c.label << " element " << element << ": library " << got[element]
                          << " reference " << c.values[element];
}

void report(const char *function, const Worst &w, int cases) {
  std::printf("[ reference ] %-14s %3d cases, worst %.3g at %s element %d\n", function, cases, w.error,
              w.where.c_str(), w.element);
  std::fflush(stdout);
}

// Runs f with file descriptor 1 on /dev/null (the lag loop prints progress).
template <class F>
void silenced(F f) {
  std::fflush(stdout);
  const int saved = dup(1);
  const int sink = open("/dev/null", O_WRONLY);
  if (saved >= 0 && sink >= 0) dup2(sink, 1);
  f();
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
  }
  if (sink >= 0) close(sink);
}

constexpr double kTolerance = 1e-12;

TEST(MatrixReference, LagMatrixMatchesDefinition) {
  VESTRAL_RESOLVE(computeMiR, computeMi_R);
  const auto cases = loadTable("reference_mi.txt");
  Worst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n"), lag = c.integer("lag");
    const double mu = c.real("intercept");
    std::vector<double> out(c.values.size(), NAN);
    computeMiR(&lag, &q, &n, &c.delta, c.params, c.psi, c.fields.at("weights").data(), &mu, out.data());
    checkMatrix(c, out, kTolerance, worst);
  }
  report("computeMi", worst, static_cast<int>(cases.size()));
}

TEST(MatrixReference, LongRunMatrixMatchesDefinition) {
  VESTRAL_RESOLVE(computeMloop, computeMloop);
  const auto cases = loadTable("reference_mloop.txt");
  Worst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n");
    const double mu = c.real("intercept");
    std::vector<double> out(c.values.size(), NAN);
    silenced([&] {
      computeMloop(&q, &n, &c.delta, c.params, c.psi, c.fields.at("weights").data(), &mu, out.data());
    });
    checkMatrix(c, out, kTolerance, worst);
  }
  report("computeMloop", worst, static_cast<int>(cases.size()));
}

TEST(MatrixReference, ClosedFormLagZeroMatrixMatchesDefinition) {
  VESTRAL_RESOLVE(computeM0cases, computeM0cases);
  const auto cases = loadTable("reference_m0cases.txt");
  Worst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q");
    const double mu = c.real("intercept");
    std::vector<double> out(c.values.size(), NAN);
    computeM0cases(&q, &c.delta, c.params, c.psi, c.fields.at("weights").data(), &mu, out.data());
    checkMatrix(c, out, kTolerance, worst);
  }
  report("computeM0cases", worst, static_cast<int>(cases.size()));
}

// Bounds by region (corner, first row and column, inner block), about three
// times the worst measured. computeMNcases over 200 cases (q = 0..4, n from
// q+1 to 3q+7): 8.0e-15, 3.0e-15, 7.4e-15. M0 + S + S^T over the 120
// long-run cases (q up to 5, n up to 12): 6.6e-16, 2.5e-15, 1.7e-15.
constexpr double kLagSumTolerance[RegionWorst::kRegions] = {2.5e-14, 1e-14, 2.5e-14};
constexpr double kAssembledTolerance[RegionWorst::kRegions] = {3e-15, 1e-14, 6e-15};

TEST(MatrixReference, LagSumMatchesDefinition) {
  VESTRAL_RESOLVE(computeMNcases, computeMNcases);
  const auto cases = loadTable("reference_mncases.txt");
  RegionWorst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n");
    ASSERT_EQ(c.values.size(), static_cast<size_t>((q + 1) * (q + 1))) << c.label;
    const double mu = c.real("intercept");
    std::vector<double> out(c.values.size(), NAN);
    computeMNcases(&q, &n, &c.delta, c.params, c.psi, c.fields.at("weights").data(), &mu, out.data());
    worst.check(c, out, kLagSumTolerance);
  }
  worst.report("computeMNcases", static_cast<int>(cases.size()));
}

// M0 + S + S^T from the two closed forms is the long-run matrix.
TEST(MatrixReference, ClosedFormsAssembleLongRunMatrix) {
  VESTRAL_RESOLVE(computeM0cases, computeM0cases);
  VESTRAL_RESOLVE(computeMNcases, computeMNcases);
  const auto cases = loadTable("reference_mloop.txt");
  RegionWorst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n");
    const int dim = q + 1;
    ASSERT_EQ(c.values.size(), static_cast<size_t>(dim * dim)) << c.label;
    const double mu = c.real("intercept");
    const double *w = c.fields.at("weights").data();
    std::vector<double> m0(c.values.size(), NAN), s(c.values.size(), NAN), sum(c.values.size());
    computeM0cases(&q, &c.delta, c.params, c.psi, w, &mu, m0.data());
    computeMNcases(&q, &n, &c.delta, c.params, c.psi, w, &mu, s.data());
    for (int r = 0; r < dim; ++r)
      for (int k = 0; k < dim; ++k)
        sum[r * dim + k] = (m0[r * dim + k] + s[r * dim + k]) + s[k * dim + r];
    worst.check(c, sum, kAssembledTolerance);
  }
  worst.report("M0 + S + S^T", static_cast<int>(cases.size()));
}

TEST(MatrixReference, LongRunCovarianceMatchesDefinition) {
  VESTRAL_RESOLVE(computeMklu, computeMklu);
  const auto cases = loadTable("reference_mklu.txt");
  Worst worst;
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n");
    std::vector<double> out(c.values.size(), NAN);
    computeMklu(&q, &n, &c.delta, c.params, c.psi, out.data());
    checkMatrix(c, out, kTolerance, worst);
  }
  report("computeMklu", worst, static_cast<int>(cases.size()));
}

// The lag sum adds 2n+1 uncentred moments and subtracts the mean part at the
// end, so the relative error of a centred element grows with n. Measured at
// P1, P2 and a third point, q = 0 and 4: [0][0] up to 5.3e-12 at n = 10^3,
// 7.2e-10 at 10^4, 3.9e-8 at 10^5; the first row and the whole matrix up to
// 7.6e-12, 6.2e-10 and 8.1e-8. These are the figures of the header's
// contract for computeMklu; the bounds sit about twice above them, so a loss
// beyond the stated one fails.
TEST(MatrixReference, LongRunCovarianceLossGrowsWithN) {
  VESTRAL_RESOLVE(computeMklu, computeMklu);
  const auto cases = loadTable("reference_mklu_large.txt");
  const std::map<int32_t, double> cornerBound = {{1000, 1e-11}, {10000, 1.5e-9}, {100000, 8e-8}};
  const std::map<int32_t, double> rowBound = {{1000, 1.5e-11}, {10000, 1.5e-9}, {100000, 1.6e-7}};
  for (const auto &c : cases) {
    const int32_t q = c.integer("q"), n = c.integer("n");
    const int size = q + 2;
    std::vector<double> out(c.values.size(), NAN);
    computeMklu(&q, &n, &c.delta, c.params, c.psi, out.data());
    auto relative = [&](int k) {
      const double e = std::fabs(out[k] - c.values[k]) / std::fabs(c.values[k]);
      return std::isnan(e) ? INFINITY : e;
    };
    const double corner = relative(0);
    double firstRow = 0;
    for (int b = 1; b < size; ++b) firstRow = std::max(firstRow, relative(b));
    int element = 0;
    const double whole = matrixError(out, c.values, &element);
    std::printf("[ reference ] computeMklu n=%-6d q=%d delta=%-4g [0][0] %.2e  first row %.2e  "
                "matrix %.2e (element %d)\n",
                n, q, c.delta, corner, firstRow, whole, element);
    EXPECT_LE(corner, cornerBound.at(n)) << c.label;
    EXPECT_LE(firstRow, rowBound.at(n)) << c.label;
    EXPECT_LE(whole, rowBound.at(n)) << c.label;
  }
  std::fflush(stdout);
}

}  // namespace
