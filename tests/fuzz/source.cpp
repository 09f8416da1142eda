/*
 * Supplies the fuzzer's random choices from two interchangeable bit streams, a seeded generator
 * and a buffer of bytes. Each provides bits(count), and below, unit and logUniform are built on
 * that call alone, so the same drawing code runs on either stream.
 */
#include <cmath>

#include "fuzz.h"

namespace vestral_fuzz {
namespace {

std::uint64_t splitmix(std::uint64_t &x) {
  std::uint64_t z = (x += UINT64_C(0x9e3779b97f4a7c15));
  z = (z ^ (z >> 30)) * UINT64_C(0xbf58476d1ce4e5b9);
  z = (z ^ (z >> 27)) * UINT64_C(0x94d049bb133111eb);
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t mask(int count) { return count >= 64 ? ~UINT64_C(0) : (UINT64_C(1) << count) - 1; }

}  // namespace

// Takes only as many bits as n - 1 needs, then reduces: n = 12 asks for 4 bits, and a draw of 13
// becomes 1. An n of 0 or 1 consumes nothing.
std::uint64_t Source::below(std::uint64_t n) {
  if (n <= 1) return 0;
  int count = 64;
  while (count > 1 && ((n - 1) >> (count - 1)) == 0) --count;
  return bits(count) % n;
}

double Source::unit() { return static_cast<double>(bits(53)) * 0x1p-53; }

double Source::logUniform(double lo, double hi) {
  return std::exp(std::log(lo) + unit() * (std::log(hi) - std::log(lo)));
}

RandomSource::RandomSource(std::uint64_t seed, std::uint64_t call) {
  std::uint64_t x = seed ^ (call * UINT64_C(0xd1342543de82ef95));
  for (std::uint64_t &s : s_) s = splitmix(x);
}

std::uint64_t RandomSource::bits(int count) {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  // Needs count from 1 to 64, since shifting by 64 is undefined.
  return result >> (64 - count);
}

std::uint64_t ByteSource::bits(int count) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < count; shift += 8) {
    // Past the end the data reads as zero bytes, so a short input still completes a draw.
    const std::uint64_t byte = at_ < size_ ? data_[at_] : 0;
    ++at_;
    value |= byte << shift;
  }
  return value & mask(count);
}

}  // namespace vestral_fuzz
