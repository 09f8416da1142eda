/*
 * Places a test buffer between two inaccessible pages and detects writes that land in the unused
 * part of its data pages. A call to place maps or reuses the pages, sets the buffer against one
 * guard and fills the slack with a pattern. The caller then runs the code under test and asks
 * intact whether the pattern survived, before the next place rewrites it.
 */
#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vestral_fuzz {
namespace {

constexpr unsigned char kSlack = 0xa5;

}  // namespace

std::size_t pageSize() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

Guarded::~Guarded() { release(); }

void Guarded::release() {
  if (map_ != nullptr) munmap(map_, (dataPages_ + 2) * pageSize());
  map_ = nullptr;
  dataPages_ = 0;
}

unsigned char *Guarded::place(std::size_t bytes, bool front, Access access) {
  const std::size_t page = pageSize();
  if (bytes > kMaxBytes) {
    std::fprintf(stderr, "vestral_fuzz: cannot place %zu bytes\n", bytes);
    std::abort();
  }
  // Rounds up to whole pages: with 4096-byte pages, 100 bytes take one page and back placement
  // starts at offset 3996. Zero bytes take no page, so the returned address is itself a guard.
  const std::size_t pages = (bytes + page - 1) / page;
  if (map_ == nullptr || pages != dataPages_ || access != access_ || access == Access::None ||
      pages > 16) {
    release();
    void *map = mmap(nullptr, (pages + 2) * page, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) {
      std::perror("vestral_fuzz: mmap");
      std::abort();
    }
    map_ = static_cast<unsigned char *>(map);
    dataPages_ = pages;
    if (access == Access::ReadWrite && pages > 0 &&
        mprotect(map_ + page, pages * page, PROT_READ | PROT_WRITE) != 0) {
      std::perror("vestral_fuzz: mprotect");
      std::abort();
    }
  }
  access_ = access;
  unsigned char *first = map_ + page;
  data_ = front ? first : first + (pages * page - bytes);
  bytes_ = bytes;
  if (access == Access::ReadWrite) {
    std::memset(first, kSlack, static_cast<std::size_t>(data_ - first));
    std::memset(data_ + bytes, kSlack, static_cast<std::size_t>(first + pages * page - (data_ + bytes)));
  }
  return data_;
}

bool Guarded::intact() const {
  // Pages placed with Access::None cannot be read, so scanning them for the pattern would itself
  // fault.
  if (map_ == nullptr || access_ == Access::None) return true;
  const unsigned char *first = map_ + pageSize();
  const unsigned char *end = first + dataPages_ * pageSize();
  for (const unsigned char *p = first; p < data_; ++p)
    if (*p != kSlack) return false;
  for (const unsigned char *p = data_ + bytes_; p < end; ++p)
    if (*p != kSlack) return false;
  return true;
}

}  // namespace vestral_fuzz
