/*
 * Gives each large buffer its own anonymous mapping aligned to a huge page, and fills one by
 * inflating a whole deflate entry in a single libdeflate call. InflateWhole sizes an InflatedBytes
 * to the declared size, inflates into it, then compares the CRC-32, and returns nullopt on either
 * failure. InflatedBytes::Read copies front to back and then calls ReleaseBefore, so the whole
 * huge pages behind the read position go back to the system as reading moves on. released_ is the
 * shared mark that keeps ReleaseBefore from advising the same pages twice.
 */
#include "importer/sources/whole_inflate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <libdeflate.h>
#include <sys/mman.h>

namespace quarvel::importer {

namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

}  // namespace

MappedBuffer::MappedBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
  // One extra huge page is mapped so that moving the start up to the next boundary still leaves
  // `size` bytes inside the mapping.
  mappingSize_ = size + kHugePage;
  mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  // The offset is the distance to the next boundary: for a start 4 KiB past one it is kHugePage
  // minus 4 KiB. The outer modulo makes it 0 for a start that is already aligned.
  data_ = static_cast<char*>(mapping_) + ((kHugePage - start % kHugePage) % kHugePage);
  // Only advice: without huge pages the buffer works the same, in small pages.
  madvise(data_, size, MADV_HUGEPAGE);
}

MappedBuffer::~MappedBuffer() { Unmap(); }

MappedBuffer::MappedBuffer(MappedBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, 0)) {}

MappedBuffer& MappedBuffer::operator=(MappedBuffer&& other) noexcept {
  if (this != &other) {
    Unmap();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappingSize_ = std::exchange(other.mappingSize_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    released_ = std::exchange(other.released_, 0);
  }
  return *this;
}

void MappedBuffer::ReleaseBefore(std::size_t end) {
  // The end is rounded down to a whole page, so the page that holds the read position keeps its
  // bytes. Repeated calls only advise the part past released_.
  end = std::min(end, size_) / kHugePage * kHugePage;
  if (end <= released_) return;
  madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

void MappedBuffer::Release(std::size_t begin, std::size_t end) {
  begin = std::max(begin, released_);
  // begin is rounded up and end rounded down, so only pages wholly inside [begin, end) are given
  // back. released_ is not moved here.
  begin = (begin + kHugePage - 1) / kHugePage * kHugePage;
  end = std::min(end, size_) / kHugePage * kHugePage;
  if (end > begin) madvise(data_ + begin, end - begin, MADV_DONTNEED);
}

void MappedBuffer::Unmap() {
  if (mapping_ != nullptr) munmap(mapping_, mappingSize_);
  mapping_ = nullptr;
}

std::size_t InflatedBytes::Read(char* buffer, std::size_t capacity) {
  // Once position_ reaches the size, every later call returns 0. For a zero-size buffer data() is
  // null and memcpy is never reached.
  const std::size_t count = std::min(capacity, buffer_.size() - position_);
  if (count == 0) return 0;  // an empty entry has no memory at all
  std::memcpy(buffer, buffer_.data() + position_, count);
  position_ += count;
  buffer_.ReleaseBefore(position_);
  return count;
}

std::size_t InflatedBytes::Peek(std::size_t position, char* buffer, std::size_t capacity) const {
  // A position past the end is clamped to the size, so it copies nothing instead of reading out of
  // range.
  const std::size_t count = std::min(capacity, buffer_.size() - std::min(position, buffer_.size()));
  if (count > 0) std::memcpy(buffer, buffer_.data() + position, count);
  return count;
}

std::optional<InflatedBytes> InflateWhole(const DeflatedEntry& entry) {
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  InflatedBytes bytes(entry.size);
  // Without an "actual size" out-parameter, anything but exactly entry.size bytes is a failure.
  const libdeflate_result result = libdeflate_deflate_decompress(decompressor.get(), entry.data.data(),
                                                                 entry.data.size(), bytes.data(), entry.size, nullptr);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  // The CRC is taken over exactly entry.size bytes, which the call above only reports success for.
  if (libdeflate_crc32(0, bytes.data(), entry.size) != entry.crc) return std::nullopt;
  return bytes;
}

}  // namespace quarvel::importer
