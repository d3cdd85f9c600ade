#pragma once
// Checking that a text is well-formed UTF-8, 64 bytes at a time, with the byte shuffles of SSSE3:
// each byte is classified by three table lookups (the high and low halves of the byte before it, the
// high half of the byte itself) and by how far it lies from the last lead of a three- or four-byte
// character, so that a block is checked without a branch per character. The verdict is that of
// ValidUtf8Prefix: overlong forms, surrogates, code points past U+10FFFF, stray continuation bytes and
// characters cut short are ill-formed.
//
// The text is given in order: Block for each whole block that holds a byte above 0x7F, AsciiBlock for
// each whole block that holds none, then Finish with the rest.

#include <cstddef>
#include <cstdint>

namespace quarvel::importer {

class Utf8BlockCheck {
 public:
  // Whether this processor has SSSE3; the other members may be called only when it does.
  static bool Available();

  // Checks the next 64 bytes of the text.
  void Block(const char* bytes);
  // The same, for a caller that already knows which of the 64 bytes are above 0x7F (bit k for byte k).
  void Block(const char* bytes, std::uint64_t nonAscii);
  // Takes the next 64 bytes of the text, known to be ASCII.
  void AsciiBlock();
  // Whether an ill-formed sequence was met in the blocks checked so far: the text is then not UTF-8,
  // whatever follows (a character cut short by the end of the last block is not yet counted).
  bool FoundError() const;
  // Checks the last `size` (< 64) bytes of the text; true when the whole text is well-formed.
  bool Finish(const char* bytes, std::size_t size);

 private:
  alignas(16) unsigned char previous_[16] = {};  // the last 16 bytes checked
  alignas(16) unsigned char errors_[16] = {};    // non-zero once an ill-formed sequence was met
  bool cutShort_ = false;    // the last block checked ends with a character cut short
  std::uint64_t carry_ = 0;  // 1 when that character is a two-byte one found by the shorter check
};

}  // namespace quarvel::importer
