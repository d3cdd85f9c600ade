#include "tools/large_block.h"

#include <sys/mman.h>

#include <new>

namespace quarvel::tools {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{2} << 20;  // blocks this large get huge pages

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
  return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
  } else {
    ::munmap(block, bytes);
  }
}

}  // namespace quarvel::tools
