// Memory of exactly the size a function is promised, between two pages it may
// not touch. The data sits against the back guard page (a step past the end
// faults) or the front one (a step before the start faults); the rest of its
// pages, less than one page, holds a pattern that a stray write changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestral_fuzz {

enum class Access {
  ReadWrite,  // filled by the caller; slack checked
  None,       // any access faults: memory the call must leave alone
};

class Guarded {
 public:
  Guarded() = default;
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;
  ~Guarded();

  // Makes room for `bytes` bytes and returns their address. Pages are kept
  // from call to call while the size in pages stays the same; larger blocks
  // are reserved without backing, so only the pages written cost memory.
  unsigned char *place(std::size_t bytes, bool front, Access access = Access::ReadWrite);

  template <class T>
  T *as() const { return reinterpret_cast<T *>(data_); }
  unsigned char *data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

  // True if the slack around the data still holds its pattern.
  bool intact() const;

  // Blocks larger than this, in bytes, cannot be placed (address space).
  static constexpr std::size_t kMaxBytes = std::size_t(1) << 37;

 private:
  void release();
  unsigned char *map_ = nullptr;  // front guard page, data pages, back guard page
  std::size_t dataPages_ = 0;
  Access access_ = Access::ReadWrite;
  unsigned char *data_ = nullptr;
  std::size_t bytes_ = 0;
};

std::size_t pageSize();

}  // namespace vestral_fuzz
