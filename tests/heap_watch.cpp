// The wrapped heap routes. The record lives in fixed arrays: a wrapper must not
// allocate, or it would see itself.
#include "heap_watch.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *block, std::size_t size);
void *__real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void **block, std::size_t alignment, std::size_t size);
void *__real_memalign(std::size_t alignment, std::size_t size);
void __real_free(void *block);
}

namespace vestral_test {
namespace heap {
namespace {

// Sixteen bytes after every watched block; an overwritten byte shows at
// release. AddressSanitizer's own red zones see more (reads too), so under it
// the blocks are handed out as asked.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kCanaryBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kCanaryBytes = 0;
#else
constexpr std::size_t kCanaryBytes = 16;
#endif
#else
constexpr std::size_t kCanaryBytes = 16;
#endif
constexpr unsigned char kCanary[16] = {0xca, 0x7a, 0x11, 0x5e, 0xde, 0xad, 0xbe, 0xef,
                                                 0x0d, 0xd0, 0x5a, 0xfe, 0x61, 0x7e, 0xc0, 0xde};

struct Live {
  void *block;
  std::size_t bytes;
};

bool watching = false;
Policy policy;
Request requests[kMaxRequests];
std::size_t requestTotal = 0;
void *releases[kMaxRequests];
std::size_t releaseTotal = 0;
std::size_t refusedTotal = 0;
std::size_t brokenTotal = 0;

constexpr std::size_t kMaxLive = 1024;
Live live[kMaxLive];
std::size_t liveCount = 0;
std::size_t liveTotal = 0;

long find(const void *block) {
  for (std::size_t i = 0; i < liveCount; ++i)
    if (live[i].block == block) return static_cast<long>(i);
  return -1;
}

// Unregisters a watched block, checking its canary; false if not watched.
bool forget(void *block) {
  const long i = find(block);
  if (i < 0) return false;
  const Live entry = live[i];
  if (std::memcmp(static_cast<unsigned char *>(entry.block) + entry.bytes, kCanary, kCanaryBytes) != 0)
    ++brokenTotal;
  live[i] = live[--liveCount];
  liveTotal -= entry.bytes;
  return true;
}

// Decides a request made while watching: true if it is to be served.
bool admit(const char *route, std::size_t bytes) {
  const std::size_t index = requestTotal++;
  if (index < kMaxRequests) requests[index] = {route, bytes, nullptr};
  const bool refuse = static_cast<long>(index) == policy.failAt || bytes == SIZE_MAX ||
                      liveTotal > policy.limit || bytes > policy.limit - liveTotal || liveCount == kMaxLive ||
                      bytes > SIZE_MAX - kCanaryBytes;
  if (refuse) ++refusedTotal;
  return !refuse;
}

// Registers the block a served request got (null: the heap said no).
void *handOut(void *block, std::size_t bytes) {
  const std::size_t index = requestTotal - 1;
  if (block == nullptr) {
    ++refusedTotal;
    return nullptr;
  }
  std::memcpy(static_cast<unsigned char *>(block) + bytes, kCanary, kCanaryBytes);
  live[liveCount++] = {block, bytes};
  liveTotal += bytes;
  if (index < kMaxRequests) requests[index].block = block;
  return block;
}

std::size_t product(std::size_t count, std::size_t size) {
  return size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

void *aligned(const char *route, std::size_t alignment, std::size_t bytes) {
  if (!admit(route, bytes)) return nullptr;
  return handOut(__real_memalign(alignment, bytes + kCanaryBytes), bytes);
}

void noteRelease(void *block) {
  if (releaseTotal < kMaxRequests) releases[releaseTotal] = block;
  ++releaseTotal;
}

// realloc semantics: null grows from nothing, 0 bytes releases, and a refused
// request leaves the old block as it was. While watching, a resize is a new
// request that moves the contents, so the new block carries its own canary.
void *resize(const char *route, void *block, std::size_t bytes) {
  if (!watching) {
    forget(block);  // a watched block resized later is no longer watched
    return __real_realloc(block, bytes);
  }
  if (block != nullptr && bytes == 0) {
    noteRelease(block);
    forget(block);
    __real_free(block);
    return nullptr;
  }
  if (!admit(route, bytes)) return nullptr;
  void *moved = __real_malloc(bytes + kCanaryBytes);
  if (moved == nullptr) return handOut(nullptr, bytes);
  if (block != nullptr) {
    const std::size_t known = blockBytes(block);
    const std::size_t old = known != 0 ? known : malloc_usable_size(block);
    std::memcpy(moved, block, old < bytes ? old : bytes);
    noteRelease(block);
    forget(block);
    __real_free(block);
  }
  return handOut(moved, bytes);
}

}  // namespace

void start(const Policy &p) {
  policy = p;
  requestTotal = 0;
  releaseTotal = 0;
  refusedTotal = 0;
  watching = true;
}

void stop() { watching = false; }

std::size_t requestCount() { return requestTotal < kMaxRequests ? requestTotal : kMaxRequests; }
const Request &request(std::size_t i) { return requests[i]; }
std::size_t releaseCount() { return releaseTotal < kMaxRequests ? releaseTotal : kMaxRequests; }
void *released(std::size_t i) { return releases[i]; }
std::size_t refusedCount() { return refusedTotal; }
std::size_t liveBlocks() { return liveCount; }
std::size_t liveBytes() { return liveTotal; }
std::size_t blockBytes(const void *block) {
  const long i = find(block);
  return i < 0 ? 0 : live[i].bytes;
}
std::size_t brokenCanaries() { return brokenTotal; }

}  // namespace heap
}  // namespace vestral_test

using namespace vestral_test::heap;

extern "C" {

void *__wrap_malloc(std::size_t size) {
  if (!watching) return __real_malloc(size);
  if (!admit("malloc", size)) return nullptr;
  return handOut(__real_malloc(size + kCanaryBytes), size);
}

void *__wrap_calloc(std::size_t count, std::size_t size) {
  if (!watching) return __real_calloc(count, size);
  const std::size_t bytes = product(count, size);
  if (!admit("calloc", bytes)) return nullptr;
  return handOut(__real_calloc(1, bytes + kCanaryBytes), bytes);
}

void *__wrap_realloc(void *block, std::size_t size) { return resize("realloc", block, size); }

void *__wrap_reallocarray(void *block, std::size_t count, std::size_t size) {
  const std::size_t bytes = product(count, size);
  if (bytes == SIZE_MAX && count != 0) {
    if (watching) admit("reallocarray", bytes);
    errno = ENOMEM;
    return nullptr;
  }
  return resize("reallocarray", block, bytes);
}

void *__wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
  if (!watching) return __real_aligned_alloc(alignment, size);
  return aligned("aligned_alloc", alignment, size);
}

void *__wrap_memalign(std::size_t alignment, std::size_t size) {
  if (!watching) return __real_memalign(alignment, size);
  return aligned("memalign", alignment, size);
}

void *__wrap_valloc(std::size_t size) {
  return __wrap_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

void *__wrap_pvalloc(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return __wrap_memalign(page, size > SIZE_MAX - page ? SIZE_MAX : (size + page - 1) / page * page);
}

int __wrap_posix_memalign(void **block, std::size_t alignment, std::size_t size) {
  if (!watching) return __real_posix_memalign(block, alignment, size);
  void *p = aligned("posix_memalign", alignment, size);
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}

void __wrap_free(void *block) {
  if (block == nullptr) return;
  if (watching) noteRelease(block);
  forget(block);
  __real_free(block);
}

}  // extern "C"
