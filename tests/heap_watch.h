// Watch over the library's use of the C heap, for tests and the fuzz driver.
//
// Every C function that hands out or takes back heap memory is wrapped at
// link time (vestral_watch_heap in tests/CMakeLists.txt lists them), so the
// watch sees a block whichever route the compiler picked: GCC at -O2 turns
// malloc followed by a zero fill into calloc, for one. While a watch runs,
// each request is recorded in call order, may be refused (one chosen request,
// or any that would take the live total past a limit), and the block it gets
// carries a canary past its end that is checked when it is released (except
// under AddressSanitizer, which guards the end itself).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestral_test {
namespace heap {

// One request made while watching: the route taken, the bytes asked for
// (SIZE_MAX where the count times the size does not fit), and the block
// handed out, null when refused.
struct Request {
  const char *route;
  std::size_t bytes;
  void *block;
};

struct Policy {
  long failAt = -1;               // index of the request to refuse; -1 for none
  std::size_t limit = SIZE_MAX;   // most bytes live at once in watched blocks
};

constexpr std::size_t kMaxRequests = 256;

// Starts recording under `policy`; the previous record is cleared. Blocks
// still live from an earlier watch stay registered.
void start(const Policy &policy = Policy());
void stop();

std::size_t requestCount();             // requests recorded, capped at kMaxRequests
const Request &request(std::size_t i);  // in call order
std::size_t releaseCount();             // releases of watched blocks while watching
void *released(std::size_t i);          // in release order
std::size_t refusedCount();             // requests refused, by the policy or the heap

// Blocks handed out while watching and not yet released, in all, with their
// bytes; blockBytes is 0 for a pointer the watch does not hold.
std::size_t liveBlocks();
std::size_t liveBytes();
std::size_t blockBytes(const void *block);

// Releases of a watched block whose canary had been overwritten, since the
// program started: a write past the end of a heap block.
std::size_t brokenCanaries();

}  // namespace heap
}  // namespace vestral_test
