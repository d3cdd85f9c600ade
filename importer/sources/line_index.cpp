#include "importer/sources/line_index.h"

#include <algorithm>

#include "importer/sources/text_decoder.h"
#include "importer/sources/utf8_block_check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::importer {

namespace {

// What one pass over the text looks for besides the breaks: the first NUL, and ill-formed UTF-8.
struct PassState {
  bool checkUtf8;                 // whether to check UTF-8 at all
  bool utf8 = true;               // no ill-formed sequence found so far
  std::size_t validatedTo = 0;    // the text before this offset is known well-formed
  bool nulSeen = false;           // a NUL was found
  Utf8BlockCheck* blocks = nullptr;  // the check by whole blocks, when the processor has it
};

// Checks the UTF-8 of `text` from where it was left up to at least `until`; bytes before `from` that
// were not checked are ASCII.
inline void CheckUtf8(std::string_view text, std::size_t from, std::size_t until, PassState& state) {
  if (!state.utf8 || until <= state.validatedTo) return;
  const std::size_t reached = ValidUtf8Prefix(text, std::max(from, state.validatedTo), until);
  if (reached == std::string_view::npos) {
    state.utf8 = false;
  } else {
    state.validatedTo = reached;
  }
}

// Checks the runs of non-ASCII bytes of the 64-byte block at `at` (bit k of `nonAscii` for byte k):
// a character of two bytes or more is such a run, or part of one, so the ASCII bytes between runs
// need no look. Two- and three-byte characters are checked here; the rare others by ValidUtf8Prefix.
inline void CheckUtf8Runs(std::string_view text, std::size_t at, std::uint64_t nonAscii, PassState& state) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const auto isContinuation = [p, n](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  while (nonAscii != 0) {
    const auto start = static_cast<unsigned>(__builtin_ctzll(nonAscii));
    const std::uint64_t rest = ~(nonAscii >> start);
    const unsigned length = rest == 0 ? 64 - start : static_cast<unsigned>(__builtin_ctzll(rest));
    nonAscii = start + length >= 64 ? 0 : nonAscii & (~std::uint64_t{0} << (start + length));
    const std::size_t end = at + start + length;
    std::size_t pos = std::max<std::size_t>(at + start, state.validatedTo);
    while (pos < end) {
      const unsigned char lead = p[pos];
      if (lead >= 0xC2 && lead <= 0xDF && isContinuation(pos + 1)) {
        pos += 2;
      } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && isContinuation(pos + 1) &&
                 isContinuation(pos + 2)) {
        pos += 3;
      } else {
        pos = ValidUtf8Prefix(text, pos, pos + 1);
        if (pos == std::string_view::npos) {
          state.utf8 = false;
          return;
        }
      }
    }
    state.validatedTo = std::max(state.validatedTo, pos);
  }
}

// Calls visit(offset) for every CR, LF and NUL byte of `text`, in order, and checks the UTF-8 of the
// blocks that hold a non-ASCII byte; 64 bytes at a time where SSE2 is available, so that the index is
// built at close to the speed of memory.
template <class Visit>
void ForEachBreakOrNul(std::string_view text, PassState& state, Visit&& visit) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const auto load = [data](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
  // Bit k set when byte k of the 16 is a CR, an LF or a NUL.
  const auto hits = [&](__m128i block) -> std::uint64_t {
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)), _mm_cmpeq_epi8(block, nul));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
  };
  // Bit k set when byte k of the 16 is above 0x7F.
  const auto high = [](__m128i block) -> std::uint64_t { return static_cast<std::uint32_t>(_mm_movemask_epi8(block)); };
  for (; i + 64 <= n; i += 64) {
    // This pass is the first to bring the text from memory: asking for the bytes 2 KiB ahead lets
    // the next page arrive while this block is looked at (a hint, which never faults).
    __builtin_prefetch(data + i + 2048);
    const __m128i b0 = load(i), b1 = load(i + 16), b2 = load(i + 32), b3 = load(i + 48);
    std::uint64_t mask = hits(b0) | hits(b1) << 16 | hits(b2) << 32 | hits(b3) << 48;
    if (state.checkUtf8 && state.utf8) {
      const std::uint64_t nonAscii = high(b0) | high(b1) << 16 | high(b2) << 32 | high(b3) << 48;
      if (state.blocks != nullptr) {
        if (nonAscii != 0) {
          state.blocks->Block(data + i);
        } else {
          state.blocks->AsciiBlock();
        }
      } else if (nonAscii != 0) {
        CheckUtf8Runs(text, i, nonAscii, state);
      }
    }
    for (; mask != 0; mask &= mask - 1) visit(i + static_cast<std::size_t>(__builtin_ctzll(mask)));
  }
  if (state.checkUtf8 && state.blocks != nullptr) {
    state.utf8 = state.blocks->Finish(data + i, n - i);
    state.checkUtf8 = false;
  }
#endif
  if (state.checkUtf8) CheckUtf8(text, i, n, state);
  for (; i < n; ++i) {
    if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0') visit(i);
  }
}

// A generous guess of the number of lines, from the line breaks of the text's first megabyte: the
// index then seldom grows, and the room it does not use is never touched. The guess stays under one
// line per 16 bytes, so that a text of short lines followed by long ones reserves no huge room.
std::size_t EstimateLineCount(std::string_view text) {
  const std::string_view sample = text.substr(0, std::size_t{1} << 20);
  const auto breaks = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n')) + 1;
  const double guess =
      static_cast<double>(breaks) * static_cast<double>(text.size()) / static_cast<double>(sample.size());
  return std::min(static_cast<std::size_t>(guess * 1.25), text.size() / 16) + 64;
}

template <class Offset>
void FindLines(std::string_view text, tools::LargeBlockVector<Offset>& starts, PassState& state,
               std::int64_t& firstNulLine) {
  if (text.empty()) return;
  starts.reserve(EstimateLineCount(text));
  starts.push_back(0);
  std::size_t lineStart = 0;
  ForEachBreakOrNul(text, state, [&](std::size_t at) {
    if (at < lineStart) return;  // the LF of a CR LF already taken
    if (text[at] == '\0') {
      if (!state.nulSeen) firstNulLine = static_cast<std::int64_t>(starts.size() - 1);
      state.nulSeen = true;
      return;
    }
    std::size_t next = at + 1;
    if (text[at] == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (next >= text.size()) return;  // a break at the very end adds no line
    starts.push_back(static_cast<Offset>(next));
    lineStart = next;
  });
}

}  // namespace

void LineIndex::Build(std::string_view text, Utf8Check check) {
  firstNulLine_ = -1;
  PassState state{check == Utf8Check::Check};
  Utf8BlockCheck blocks;
  if (state.checkUtf8 && Utf8BlockCheck::Available()) state.blocks = &blocks;
  if (text.size() <= UINT32_MAX) {
    FindLines(text, starts_.emplace<0>(), state, firstNulLine_);
  } else {
    FindLines(text, starts_.emplace<1>(), state, firstNulLine_);
  }
  utf8_ = state.utf8;
}

std::size_t LineIndex::Count() const {
  return std::visit([](const auto& starts) { return starts.size(); }, starts_);
}

std::string_view LineIndex::Line(std::string_view text, std::size_t i) const {
  const Span span = SpanOf(i, text.size());
  // A line holds no CR or LF of its own, so what ends it is its break.
  return WithoutBreak(text.substr(span.begin, span.end - span.begin));
}

std::size_t LineIndex::MemoryBytes() const {
  return std::visit([](const auto& starts) { return starts.capacity() * sizeof(starts[0]); }, starts_);
}

}  // namespace quarvel::importer
