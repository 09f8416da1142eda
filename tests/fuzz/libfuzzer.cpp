// libFuzzer's entry: each input is read as the random bits of one call. The
// seed file's calls run once at start. libFuzzer keeps a crashing input; the
// seeded driver's --decode prints and runs the call it stands for.
#include <cstdint>
#include <cstdlib>

#include "fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  vestral_fuzz::prepare(false);
  vestral_fuzz::Stats st;
  if (!vestral_fuzz::replaySeeds(VESTRAL_FUZZ_SEEDS, st)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  vestral_fuzz::ByteSource source(data, size);
  vestral_fuzz::Stats st;
  vestral_fuzz::run(vestral_fuzz::draw(source), st);
  return 0;
}
