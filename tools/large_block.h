#pragma once
// Large buffers (a whole file, a line index) straight from the system, with a request for huge pages.

#include <cstddef>
#include <vector>

namespace quarvel::tools {

// The size from which a block comes in huge pages: one huge page.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{2} << 20;

// Memory for large buffers (a whole file, a line index): blocks of 2 MiB and more come straight from
// the system with a request for huge pages, so that filling one costs a few page faults instead of
// one per 4 KiB; smaller blocks come from operator new. Throws std::bad_alloc when there is none.
void* AllocateLargeBlock(std::size_t bytes);
// Gives back a block of AllocateLargeBlock; `bytes` is the size it was asked with.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// A standard allocator over AllocateLargeBlock.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeBlock(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

// A vector whose large buffers come from AllocateLargeBlock.
template <class T>
using LargeBlockVector = std::vector<T, LargeBlockAllocator<T>>;

}  // namespace quarvel::tools
