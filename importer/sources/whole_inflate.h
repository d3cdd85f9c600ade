#pragma once
// Inflating a zip entry's raw deflate data in one call (libdeflate), about twice as fast as a
// stream inflater, into memory that is given back to the system as the bytes are read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/large_block.h"

namespace quarvel::importer {

// A large buffer of its own mapping, in huge pages where the system gives them: faulting in 4 KiB
// pages one by one costs more than inflating into them on some virtual machines.
class MappedBuffer {
 public:
  static constexpr std::size_t kHugePage = tools::kLargeBlockBytes;

  MappedBuffer() = default;
  explicit MappedBuffer(std::size_t size);  // zero-filled; throws std::bad_alloc when none is left
  ~MappedBuffer();
  MappedBuffer(MappedBuffer&& other) noexcept;
  MappedBuffer& operator=(MappedBuffer&& other) noexcept;
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Gives back to the system the whole huge pages before `end`; their bytes read as zeros after.
  void ReleaseBefore(std::size_t end);
  // The same for the whole huge pages within [begin, end).
  void Release(std::size_t begin, std::size_t end);

 private:
  void Unmap();

  void* mapping_ = nullptr;     // the mapping, a little larger than the buffer to align it
  std::size_t mappingSize_ = 0;
  char* data_ = nullptr;        // the buffer, on a huge-page boundary
  std::size_t size_ = 0;
  std::size_t released_ = 0;    // bytes from data_ already given back
};

// A deflated zip entry as the archive stores it.
struct DeflatedEntry {
  MappedBuffer data;       // the raw deflate stream
  std::size_t size = 0;    // the inflated size that the archive declares
  std::uint32_t crc = 0;   // the CRC-32 that the archive declares
};

// Inflated bytes read once, front to back; the memory already read is given back as it goes, so
// that a large part scanned from memory does not hold its whole size to the end.
class InflatedBytes {
 public:
  explicit InflatedBytes(std::size_t size) : buffer_(size) {}

  char* data() const { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  // Up to `capacity` more bytes; 0 at the end.
  std::size_t Read(char* buffer, std::size_t capacity);

  // For a scanner that reads the bytes in place: all of them, and where Read goes on from.
  std::string_view View() const { return {buffer_.data(), buffer_.size()}; }
  void Seek(std::size_t position) { position_ = position; }
  // Up to `capacity` bytes from `position`, copied without moving on or giving memory back.
  std::size_t Peek(std::size_t position, char* buffer, std::size_t capacity) const;
  // Gives back the memory of bytes that are read no more (see MappedBuffer).
  void ReleaseBefore(std::size_t end) { buffer_.ReleaseBefore(end); }
  void Release(std::size_t begin, std::size_t end) { buffer_.Release(begin, end); }

 private:
  MappedBuffer buffer_;
  std::size_t position_ = 0;  // bytes already read
};

// The entry inflated whole; nullopt when its data does not inflate to exactly the declared size
// with the declared checksum (the caller then reads it as a stream, which names the fault).
std::optional<InflatedBytes> InflateWhole(const DeflatedEntry& entry);

}  // namespace quarvel::importer
