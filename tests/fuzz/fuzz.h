// Fuzz driver of the exported functions: one call at a time, drawn from a
// source of random bits (a seeded generator, or the bytes a coverage-guided
// engine hands over), run against buffers of exactly the documented size
// between guard pages, with the heap watched, limited and made to fail, and
// checked against what the header promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestral_fuzz {

// Random bits. Draws take as few bits as they need, so that a byte string
// maps to calls with little waste.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t bits(int count) = 0;  // count 1..64
  std::uint64_t below(std::uint64_t n);       // in [0, n), n >= 1
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  double unit();                              // in [0, 1)
  double logUniform(double lo, double hi);    // lo, hi > 0
};

// xoshiro256** seeded through splitmix64: call i of seed s has a generator of
// its own, so any call can be replayed alone.
class RandomSource : public Source {
 public:
  RandomSource(std::uint64_t seed, std::uint64_t call);
  std::uint64_t bits(int count) override;

 private:
  std::uint64_t s_[4];
};

// The bytes of one input, then zeros.
class ByteSource : public Source {
 public:
  ByteSource(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t bits(int count) override;

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The model triple as passed, and whether it was drawn from an actual jump
// measure and found admissible (the properties of moments apply). The
// default, P1, is one: atoms at +-1 of total intensity 1 (all of E[L_1^2]),
// eta = 1, phi = 0.3 give psi_k = -k + 1.3^k - 1.
struct Model {
  double delta = 1.0;
  double params[4] = {0.5, 0.0, 0.0, 0.3};
  double psi[4] = {-0.7, -1.31, -1.803, -2.1439};
  bool admissible = true;
};

// Weights w_0..w_q: how they are drawn, and from which seed.
enum class WeightKind : int { Zero, Mixed, Positive, Unit, Any };

// One call of one entry point, with everything needed to run it again. Only
// the fields the entry point reads matter.
struct Call {
  int entry = 0;
  std::int32_t q = 1, n = 5, lag = 0, rows = 4;
  std::int32_t idx[4] = {0, 1, 2, 3};
  Model model;
  double gaps[3] = {1.0, 1.0, 1.0};
  double rates[3] = {-0.7, -1.31, -1.803};
  double mu = -0.2;
  WeightKind weightKind = WeightKind::Mixed;
  std::uint64_t weightSeed = 1;
  std::uint64_t tableSeed = 0;  // moment-table values: 0 the model's own, else arbitrary
  std::int32_t fail = -1;       // index of the heap request to refuse
  std::uint32_t side = 0;       // bit k: buffer k against its front guard page
};

// What the calls have shown, summed over a run.
struct Stats {
  static constexpr int kMaxEntries = 128;
  std::uint64_t calls[kMaxEntries] = {};
  std::uint64_t refusals = 0;        // parameter refusals, line checked
  std::uint64_t outOfMemory = 0;     // out-of-memory lines, by the limit or an injected failure
  std::uint64_t injected = 0;        // calls in which an injected failure was hit
  std::uint64_t completed = 0;       // host calls that ran to the end
  std::uint64_t positive = 0;        // moments checked positive
  std::uint64_t finite = 0;          // coefficients checked finite
  std::uint64_t semidefinite = 0;    // matrices checked positive semi-definite
  std::uint64_t matched = 0;         // results checked against another route
  double worstEigen = 1e300;         // lowest eigenvalue over the scale's norm
  double worstMismatch = 0.0;        // largest difference over the element scale
  void add(const Stats &other);
};

// Runs one call and checks it; a failed check prints the call and aborts.
void run(const Call &call, Stats &stats);

// Draws a call of any entry point.
Call draw(Source &source);

// The entry points, in table order.
int entryCount();
const char *entryName(int entry);
int entryIndex(const std::string &name);  // -1 if unknown

// A call as one line of `name key=value ...`, and back; parse returns false
// and says why in *error.
std::string describe(const Call &call);
bool parse(const std::string &line, Call *call, std::string *error);

// The call being run, for the crash report, and how many calls have started.
const Call *currentCall();
std::uint64_t callsStarted();

// Sets up what every run needs: standard output into a scratch file and, with
// `reportCrashes`, the call printed on a fault or a sanitizer report (an engine
// that saves the crashing input itself does without). Call once, first.
void prepare(bool reportCrashes);

// Replays every call of a seed file; false if a line does not parse.
bool replaySeeds(const char *path, Stats &stats);

std::string summary(const Stats &stats, double seconds);

}  // namespace vestral_fuzz
