// The library exports exactly its public functions, under plain C names, and
// a host that loads it by path finds every one of them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "moments/coefficient_list.h"

namespace {

// The shared coefficient list supplies its names as string literals, each with a trailing comma,
// so the literals written out below continue the same initializer. A new coefficient is expected
// here automatically; any other new export must be added by hand.
std::vector<std::string> expectedExports() {
  std::vector<std::string> names = {
#define VESTRAL_NAME(slot, name, kind) #name,
      VESTRAL_COEFFICIENT_LIST(VESTRAL_NAME)
#undef VESTRAL_NAME
      "EG2", "EG2G2", "EG4", "EG2G2G2", "EG4G2", "EG2G4", "EG6", "EG2G2G2G2", "EG4G2G2", "EG2G4G2",
      "EG6G2", "EG2G2G4", "EG4G4", "EG2G6", "EG8",
      "computePsiExp", "moment4", "moment6", "moment8", "computeMi", "computeMi_R", "computeMloop",
      "computeMklu", "computeM0cases", "computeMNcases"};
  // std::set_difference needs both ranges in the same order; the set from dynamicSymbols is
  // already sorted this way.
  std::sort(names.begin(), names.end());
  return names;
}

// Every defined symbol of the library's dynamic symbol table, whatever its
// kind (code, data, weak, unique), read with nm.
std::set<std::string> dynamicSymbols() {
  std::string command = std::string("nm -D --defined-only '") + VESTRAL_LIBRARY_PATH + "'";
  std::set<std::string> names;
  FILE *pipe = popen(command.c_str(), "r");
  // The empty set makes the caller's ASSERT_FALSE fail.
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[400];
    unsigned long long address = 0;
    // Only lines with address, type letter and name count: "0000000000001139 T EG2" yields "EG2".
    // The width 399 leaves room for the terminating NUL in name.
    if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, DynamicSymbolTableIsExactlyThePublicInterface) {
  const auto expected = expectedExports();
  const auto actual = dynamicSymbols();
  ASSERT_FALSE(actual.empty()) << "nm found no symbols in " << VESTRAL_LIBRARY_PATH;
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::string report;
  for (const auto &m : missing) report += " missing:" + m;
  for (const auto &e : extra) report += " extra:" + e;
  EXPECT_TRUE(missing.empty() && extra.empty()) << report;
}

TEST(Exports, HostLoadsByPathAndResolvesEveryName) {
  // RTLD_NOW binds every undefined function at load, so an unresolvable import fails here and not
  // at a later call.
  void *handle = dlopen(VESTRAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const auto &name : expectedExports())
    EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  using Coefficient = double (*)(const double *, const double *, const double *);
  // dlsym returns an untyped address, so this signature must be kept in step with the library by
  // hand.
  auto eg2c = reinterpret_cast<Coefficient>(dlsym(handle, "ComputeEG2c"));
  ASSERT_NE(eg2c, nullptr);
  const double delta = 1.0, params[4] = {0.5, 0.0, 0.0, 0.3}, psi[4] = {-0.7, -1.31, -1.803, -2.1439};
  // E[G^2] is -(delta * beta) / psi1, here -(1.0 * 0.5) / -0.7 = 5/7.
  EXPECT_DOUBLE_EQ(eg2c(&delta, params, psi), 5.0 / 7.0);
  dlclose(handle);
}

}  // namespace
