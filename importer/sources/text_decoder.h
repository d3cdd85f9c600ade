#pragma once
// Bytes of a text file to UTF-8 text, and the cutting of a text into lines.
//
// The file-read engine decodes the whole file: strict UTF-8 first (a leading byte-order mark
// skipped, any ill-formed sequence failing the whole decoding), and when that gives no line, a
// second decoding chosen by the byte-order mark (UTF-8, UTF-16 LE or BE) or, without one, by the
// 8-bit code page of the format settings. A NUL ends the text.
//
// Lines: CR LF, a lone CR or a lone LF ends a line; a break at the very end of the text adds no line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarvel::importer {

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

// The lines of a text, found in one pass: the start offset of every line (four bytes per line for a
// text under 4 GiB, eight above) and, for the rare lines that hold a NUL, where the first one is. A
// line's text is its bytes up to its break or its first NUL.
class LineIndex {
 public:
  // A line that holds a NUL.
  struct NulStop {
    std::size_t line;      // the line
    std::uint64_t offset;  // offset of its first NUL in the text
  };

  LineIndex() = default;
  // Indexes the lines of `text`; the index refers to `text` by offsets only.
  explicit LineIndex(std::string_view text);

  // Number of lines; 0 for an empty text.
  std::size_t Count() const;
  // The text of line `i` of `text` (the text that was indexed); `i` < Count().
  std::string_view Line(std::string_view text, std::size_t i) const;
  // Heap bytes held by the index.
  std::size_t MemoryBytes() const;

 private:
  std::variant<LargeBlockVector<std::uint32_t>, LargeBlockVector<std::uint64_t>> starts_;  // offset of each line
  std::vector<NulStop> nulStops_;  // the lines that hold a NUL, in line order
};

// Whether `bytes` is well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate,
// nothing past U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view bytes);

// Appends `bytes` to `out` as well-formed UTF-8: each maximal ill-formed subpart becomes U+FFFD.
void AppendSanitizedUtf8(std::string_view bytes, std::string& out);

// The 8-bit decoding of `bytes` in `codePage` ("windows-1252" or "iso-8859-1", with their usual
// aliases, letter case ignored; any other name reads as windows-1252), as UTF-8.
std::string DecodeCodePage(std::string_view bytes, std::string_view codePage);

// The second decoding of a file: its byte-order mark selects UTF-8 (ill-formed sequences become
// U+FFFD), UTF-16 LE or UTF-16 BE (an unpaired surrogate or a lone last byte becomes U+FFFD); without
// one, `codePage` decodes it. The mark itself is not part of the text.
std::string DecodeFallback(std::string_view bytes, std::string_view codePage);

// The text of a whole file as the file-read engine reads it, up to its first NUL. The result views
// `bytes` when they are strict UTF-8 giving at least one line; otherwise it views `storage`, which
// receives the fallback decoding.
std::string_view DecodeTextFile(std::string_view bytes, std::string_view codePage, std::string& storage);

// The lines of a whole file's bytes as the file-read engine reads them, as separate strings.
std::vector<std::string> DecodeTextLines(std::string_view bytes, std::string_view codePage);

}  // namespace quarvel::importer
