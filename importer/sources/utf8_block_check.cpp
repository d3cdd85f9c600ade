#include "importer/sources/utf8_block_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUARVEL_HAS_SSSE3_PATH 1
#endif

namespace quarvel::importer {

#if defined(QUARVEL_HAS_SSSE3_PATH)

namespace {

// What can be wrong with a pair of bytes (the one before, this one); one bit per kind. A pair is
// ill-formed when all three lookups agree on some bit.
constexpr char kTooShort = 1 << 0;      // a lead, then no continuation (11xxxxxx 0xxxxxxx or 11xxxxxx 11xxxxxx)
constexpr char kTooLong = 1 << 1;       // ASCII, then a continuation (0xxxxxxx 10xxxxxx)
constexpr char kOverlong3 = 1 << 2;     // 11100000 100xxxxx
constexpr char kTooLarge = 1 << 3;      // 11110100 1001xxxx, 11110100 101xxxxx, 11110101.. 1001xxxx..
constexpr char kSurrogate = 1 << 4;     // 11101101 101xxxxx
constexpr char kOverlong2 = 1 << 5;     // 1100000x 10xxxxxx
constexpr char kTooLarge1000 = 1 << 6;  // 11110101.. 1000xxxx
constexpr char kOverlong4 = 1 << 6;     // 11110000 1000xxxx
constexpr char kTwoConts = static_cast<char>(1 << 7);  // a continuation, then one more
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;  // kinds decided by high halves alone

// The kinds of error of each byte of `input`, `previous` being the 16 bytes before it; the bytes
// that are the third or fourth of a character come out as kTwoConts and are cleared here.
__attribute__((target("ssse3"))) inline __m128i ChunkErrors(__m128i input, __m128i previous) {
  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1High = _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble);
  const __m128i prev1Low = _mm_and_si128(prev1, nibble);
  const __m128i inputHigh = _mm_and_si128(_mm_srli_epi16(input, 4), nibble);

  const __m128i byte1High = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0xxx: ASCII
                    kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                       // 10xx: continuation
                    kTooShort | kOverlong2,                                                           // 1100
                    kTooShort,                                                                        // 1101
                    kTooShort | kOverlong3 | kSurrogate,                                              // 1110
                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),                              // 1111
      prev1High);
  const __m128i byte1Low = _mm_shuffle_epi8(
      _mm_setr_epi8(kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // xxxx0000
                    kCarry | kOverlong2,                            // xxxx0001
                    kCarry, kCarry,                                 // xxxx001x
                    kCarry | kTooLarge,                             // xxxx0100
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,  // xxxx1101
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000),
      prev1Low);
  constexpr char kFirstCont = kTooLong | kOverlong2 | kTwoConts;
  const __m128i byte2High = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                    kFirstCont | kOverlong3 | kTooLarge1000 | kOverlong4,  // 1000
                    kFirstCont | kOverlong3 | kTooLarge,                   // 1001
                    kFirstCont | kSurrogate | kTooLarge,                   // 1010
                    kFirstCont | kSurrogate | kTooLarge,                   // 1011
                    kTooShort, kTooShort, kTooShort, kTooShort),
      inputHigh);
  const __m128i special = _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);

  // A byte two after a lead 1110xxxx or 1111xxxx, or three after a lead 1111xxxx, must be a second
  // continuation in a row: kTwoConts there is expected, and its absence is the error.
  const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i mustBeSecondCont = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(mustBeSecondCont, special);
}

// Non-zero where the last bytes of `input` begin a character that needs more bytes than are left.
__attribute__((target("ssse3"))) inline __m128i IncompleteAtEnd(__m128i input) {
  const __m128i limits = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                       static_cast<char>(0xC0 - 1));
  return _mm_subs_epu8(input, limits);
}

__m128i LoadState(const unsigned char* state) { return _mm_load_si128(reinterpret_cast<const __m128i*>(state)); }
void StoreState(unsigned char* state, __m128i value) { _mm_store_si128(reinterpret_cast<__m128i*>(state), value); }

}  // namespace

bool Utf8BlockCheck::Available() { return __builtin_cpu_supports("ssse3"); }

// Bit k set when byte k of the 64 at `bytes` is above 0x7F.
inline std::uint64_t NonAsciiBits(__m128i c0, __m128i c1, __m128i c2, __m128i c3) {
  const auto bits = [](__m128i chunk) -> std::uint64_t { return static_cast<std::uint32_t>(_mm_movemask_epi8(chunk)); };
  return bits(c0) | bits(c1) << 16 | bits(c2) << 32 | bits(c3) << 48;
}

void Utf8BlockCheck::Block(const char* bytes) {
  const auto load = [bytes](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  Block(bytes, NonAsciiBits(load(0), load(16), load(32), load(48)));
}

__attribute__((target("ssse3"))) void Utf8BlockCheck::Block(const char* bytes, std::uint64_t nonAscii) {
  const auto load = [bytes](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  const __m128i c0 = load(0), c1 = load(16), c2 = load(32), c3 = load(48);
  // Accented Latin letters, the common case, take a shorter check: the block holds ASCII and
  // two-byte characters only, the one that the block before left cut short included. A lead C2..DF,
  // moved by 0xBE, lies in [-128, -99] as a signed byte, and nothing else does; a continuation
  // 80..BF lies in [-128, -65] as it is.
  if (!cutShort_ || carry_ != 0) {
    const __m128i leadShift = _mm_set1_epi8(static_cast<char>(0xBE));
    const __m128i leadLimit = _mm_set1_epi8(-98);
    const __m128i continuationLimit = _mm_set1_epi8(-64);
    const auto lead = [&](__m128i chunk) -> std::uint64_t {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(chunk, leadShift), leadLimit)));
    };
    const auto continuation = [&](__m128i chunk) -> std::uint64_t {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, continuationLimit)));
    };
    const std::uint64_t leads = lead(c0) | lead(c1) << 16 | lead(c2) << 32 | lead(c3) << 48;
    const std::uint64_t continuations =
        continuation(c0) | continuation(c1) << 16 | continuation(c2) << 32 | continuation(c3) << 48;
    // Every byte above 0x7F is a lead or a continuation, and the continuations are exactly the bytes
    // after the leads; a lead in the last byte is cut short, its continuation due in the next block.
    if (nonAscii == (leads | continuations) && continuations == (leads << 1 | carry_)) {
      StoreState(previous_, c3);
      carry_ = leads >> 63;
      cutShort_ = carry_ != 0;
      return;
    }
  }
  const __m128i found = _mm_or_si128(_mm_or_si128(ChunkErrors(c0, LoadState(previous_)), ChunkErrors(c1, c0)),
                                     _mm_or_si128(ChunkErrors(c2, c1), ChunkErrors(c3, c2)));
  StoreState(errors_, _mm_or_si128(LoadState(errors_), found));
  StoreState(previous_, c3);
  carry_ = 0;
  cutShort_ = _mm_movemask_epi8(_mm_cmpeq_epi8(IncompleteAtEnd(c3), _mm_setzero_si128())) != 0xFFFF;
}

bool Utf8BlockCheck::FoundError() const {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(LoadState(errors_), _mm_setzero_si128())) != 0xFFFF;
}

void Utf8BlockCheck::AsciiBlock() {
  // A character cut short by ASCII bytes is ill-formed; ASCII bytes before the next block need no look.
  if (cutShort_) StoreState(errors_, _mm_set1_epi8(1));
  StoreState(previous_, _mm_setzero_si128());
  cutShort_ = false;
  carry_ = 0;
}

bool Utf8BlockCheck::Finish(const char* bytes, std::size_t size) {
  // The rest is padded with NUL bytes, which are ASCII: a character cut short by the end of the text
  // then shows as one cut short by ASCII.
  char last[64] = {};
  std::memcpy(last, bytes, std::min(size, sizeof last));
  Block(last);
  const __m128i errors = LoadState(errors_);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

#else

bool Utf8BlockCheck::Available() { return false; }
void Utf8BlockCheck::Block(const char*) {}
void Utf8BlockCheck::Block(const char*, std::uint64_t) {}
void Utf8BlockCheck::AsciiBlock() {}
bool Utf8BlockCheck::FoundError() const { return false; }
bool Utf8BlockCheck::Finish(const char*, std::size_t) { return false; }

#endif

}  // namespace quarvel::importer
