// A call as a line of text: what a failure prints and a seed file holds.
//   computeMi_R q=0 n=2147483647 lag=-1 fail=2
// Keys left out keep their defaults (the model P1, counted admissible).
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fuzz.h"

namespace vestral_fuzz {
namespace {

// Indexed by the numeric value of a WeightKind: describe looks the name up and parse casts the
// index back. The order must therefore match the enum, and the length must match the 5 in parse's
// loop.
const char *const kWeightKinds[] = {"zero", "mixed", "positive", "unit", "any"};

std::string number(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

template <class T>
std::string list(const T *values, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += ",";
    // The element type is told by its size alone, so an 8-byte integer would be taken for a
    // double.
    if constexpr (sizeof(T) == sizeof(double))
      text += number(values[k]);
    else
      text += std::to_string(values[k]);
  }
  return text;
}

bool toDouble(const std::string &text, double *x) {
  if (text.empty()) return false;
  char *end = nullptr;
  *x = std::strtod(text.c_str(), &end);
  // A half-read text such as 1.5x fails because the end pointer stops at x. errno is left out of
  // the test, since strtod may report a range error for a subnormal, which is a legitimate value
  // here.
  return *end == '\0';
}

bool toInteger(const std::string &text, long long lo, long long hi, long long *x) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would reject
  // a good number. Base 0 also accepts 0x1f, and reads 010 as 8.
  errno = 0;
  *x = std::strtoll(text.c_str(), &end, 0);
  return *end == '\0' && errno == 0 && *x >= lo && *x <= hi;
}

bool toUnsigned(const std::string &text, std::uint64_t *x) {
  // strtoull would accept a minus sign and wrap, turning -1 into the largest 64-bit value.
  if (text.empty() || text[0] == '-') return false;
  char *end = nullptr;
  errno = 0;
  *x = std::strtoull(text.c_str(), &end, 0);
  return *end == '\0' && errno == 0;
}

bool toInt32(const std::string &text, std::int32_t *x) {
  long long v;
  if (!toInteger(text, INT32_MIN, INT32_MAX, &v)) return false;
  *x = static_cast<std::int32_t>(v);
  return true;
}

// Comma-separated values into exactly `count` slots.
template <class T>
bool toList(const std::string &text, T *values, int count) {
  std::stringstream in(text);
  std::string item;
  int k = 0;
  while (std::getline(in, item, ',')) {
    // Tested before the store, so a surplus item cannot write past the last slot. The final k ==
    // count turns away a list that is too short.
    if (k == count) return false;
    bool ok;
    if constexpr (sizeof(T) == sizeof(double))
      ok = toDouble(item, &values[k]);
    else
      ok = toInt32(item, &values[k]);
    if (!ok) return false;
    ++k;
  }
  return k == count;
}

}  // namespace

// Uses the same keys and list lengths as parse, so a printed line can be put in a seed file and
// replayed. A field added to Call needs an entry in both functions.
std::string describe(const Call &c) {
  std::ostringstream out;
  out << entryName(c.entry) << " q=" << c.q << " n=" << c.n << " lag=" << c.lag << " rows=" << c.rows
      << " i=" << list(c.idx, 4) << " delta=" << number(c.model.delta)
      << " params=" << list(c.model.params, 4) << " psi=" << list(c.model.psi, 4)
      << " adm=" << (c.model.admissible ? 1 : 0) << " gaps=" << list(c.gaps, 3)
      << " rates=" << list(c.rates, 3) << " mu=" << number(c.mu)
      << " w=" << kWeightKinds[static_cast<int>(c.weightKind)] << ":" << c.weightSeed
      << " table=" << c.tableSeed << " fail=" << c.fail << " side=" << c.side;
  return out.str();
}

bool parse(const std::string &line, Call *call, std::string *error) {
  std::stringstream in(line);
  std::string name, field;
  in >> name;
  // Filled in locally and copied out at the end, so *call stays as it was when a line is rejected.
  // When a key is repeated, the last value wins.
  Call c;
  c.entry = entryIndex(name);
  if (c.entry < 0) {
    *error = "unknown entry point '" + name + "'";
    return false;
  }
  while (in >> field) {
    const std::size_t eq = field.find('=');
    const std::string key = field.substr(0, eq);
    // A field without '=' becomes a key with an empty value, which the test of each known key
    // refuses.
    const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
    bool ok = true;
    std::uint64_t u = 0;
    if (key == "q") ok = toInt32(value, &c.q);
    else if (key == "n") ok = toInt32(value, &c.n);
    else if (key == "lag") ok = toInt32(value, &c.lag);
    else if (key == "rows") ok = toInt32(value, &c.rows);
    else if (key == "fail") ok = toInt32(value, &c.fail);
    else if (key == "i") ok = toList(value, c.idx, 4);
    else if (key == "delta") ok = toDouble(value, &c.model.delta);
    else if (key == "params") ok = toList(value, c.model.params, 4);
    else if (key == "psi") ok = toList(value, c.model.psi, 4);
    else if (key == "gaps") ok = toList(value, c.gaps, 3);
    else if (key == "rates") ok = toList(value, c.rates, 3);
    else if (key == "mu") ok = toDouble(value, &c.mu);
    else if (key == "table") ok = toUnsigned(value, &c.tableSeed);
    else if (key == "adm") {
      ok = value == "0" || value == "1";
      c.model.admissible = value == "1";
    } else if (key == "side") {
      // u starts at zero and the range is checked before the result counts, so 4294967296 is
      // reported as bad rather than cut down to 0.
      ok = toUnsigned(value, &u) && u <= UINT32_MAX;
      c.side = static_cast<std::uint32_t>(u);
    } else if (key == "w") {
      const std::size_t colon = value.find(':');
      const std::string kind = value.substr(0, colon);
      ok = false;
      for (int k = 0; k < 5; ++k)
        if (kind == kWeightKinds[k]) {
          c.weightKind = static_cast<WeightKind>(k);
          ok = true;
        }
      // The seed is optional: w=mixed:7 sets kind and seed, while w=mixed leaves the seed at its
      // default.
      if (colon != std::string::npos) ok = ok && toUnsigned(value.substr(colon + 1), &c.weightSeed);
    } else {
      *error = "unknown key '" + key + "'";
      return false;
    }
    if (!ok) {
      *error = "bad value in '" + field + "'";
      return false;
    }
  }
  *call = c;
  return true;
}

// Stops at the first line that does not parse, when the calls above it have already run. The
// result tells only whether the file was read and understood; what run finds does not change it.
bool replaySeeds(const char *path, Stats &stats) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "vestral_fuzz: cannot read %s\n", path);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Counted before blank and '#' lines are skipped, so the number in an error message is the
    // line's place in the file.
    ++number;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    Call call;
    std::string error;
    if (!parse(line, &call, &error)) {
      std::fprintf(stderr, "%s:%d: %s\n", path, number, error.c_str());
      return false;
    }
    run(call, stats);
  }
  return true;
}

}  // namespace vestral_fuzz
