#include "tools/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace quarvel::tools {

namespace {

constexpr std::size_t kPage = 4096;                        // the size of a small page

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlockBytes) return ::operator new(bytes);
  // Huge pages cover only the whole 2 MiB stretches of the block that start on a multiple of 2 MiB:
  // the block is cut out of a larger mapping at such a start, the rest given back.
  const std::size_t mapped = bytes + kLargeBlockBytes;
  void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(std::uintptr_t{kLargeBlockBytes} - 1);
  const std::uintptr_t end = start + mapped;
  const std::uintptr_t blockEnd = aligned + ((bytes + kPage - 1) & ~(kPage - 1));
  if (aligned > start) ::munmap(area, aligned - start);
  if (end > blockEnd) ::munmap(reinterpret_cast<void*>(blockEnd), end - blockEnd);
  void* block = reinterpret_cast<void*>(aligned);
  ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
  return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlockBytes) {
    ::operator delete(block);
  } else {
    ::munmap(block, bytes);
  }
}

}  // namespace quarvel::tools
