#include "importer/sources/line_index.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "importer/sources/text_decoder.h"
#include "importer/sources/utf8_block_check.h"
#include "tools/csv_field.h"
#include "tools/utf8.h"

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
  unsigned quoteParity = 0;       // parity of the number of quotes before the place the pass reached
  bool ascii = true;              // no byte above 0x7F found so far (while checking UTF-8)
};

constexpr char kQuote = '"';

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
  const auto isContinuation = [p, n](std::size_t k) { return k < n && tools::IsContinuationByte(p[k]); };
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

// Calls visit(offset, parity) for every CR, LF and NUL byte of `text`, in order, and checks the UTF-8
// of the blocks that hold a non-ASCII byte; 64 bytes at a time where SSE2 is available, so that the
// index is built at close to the speed of memory. With kQuotes, `parity` is that of the number of
// quotes before the offset (0 otherwise), and state.quoteParity that of the whole text at the end.
template <bool kQuotes, class Visit>
void ForEachBreakOrNul(std::string_view text, PassState& state, Visit&& visit) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i quote = _mm_set1_epi8(kQuote);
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
      state.ascii = state.ascii && nonAscii == 0;
      if (state.blocks != nullptr) {
        if (nonAscii != 0) {
          state.blocks->Block(data + i, nonAscii);
        } else {
          state.blocks->AsciiBlock();
        }
        // A text found ill-formed is read in a code page: every 4 KiB, a text known not to be UTF-8
        // stops being checked.
        if ((i & 4095) == 4032 && state.blocks->FoundError()) state.utf8 = false;
      } else if (nonAscii != 0) {
        CheckUtf8Runs(text, i, nonAscii, state);
      }
    }
    if constexpr (kQuotes) {
      const auto quotes = [&](__m128i block) -> std::uint64_t {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
      };
      const std::uint64_t quoteBits = quotes(b0) | quotes(b1) << 16 | quotes(b2) << 32 | quotes(b3) << 48;
      if (quoteBits == 0) {  // most blocks: the parity holds for the whole block
        for (; mask != 0; mask &= mask - 1) {
          visit(i + static_cast<std::size_t>(__builtin_ctzll(mask)), state.quoteParity);
        }
        continue;
      }
      for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<unsigned>(__builtin_ctzll(mask));
        const std::uint64_t before = quoteBits & ((std::uint64_t{1} << k) - 1);
        visit(i + k, state.quoteParity ^ (static_cast<unsigned>(__builtin_popcountll(before)) & 1U));
      }
      state.quoteParity ^= static_cast<unsigned>(__builtin_popcountll(quoteBits)) & 1U;
    } else {
      for (; mask != 0; mask &= mask - 1) visit(i + static_cast<std::size_t>(__builtin_ctzll(mask)), 0U);
    }
  }
  if (state.checkUtf8 && state.blocks != nullptr) {
    state.utf8 = state.utf8 && state.blocks->Finish(data + i, n - i);
    state.ascii = state.ascii && state.utf8 && FirstNonAscii(text.substr(i)) == std::string_view::npos;
    state.checkUtf8 = false;
  }
#endif
  if (state.checkUtf8) {
    // A text that is not UTF-8 holds a byte above 0x7F: only a well-formed one may still be ASCII.
    state.ascii = state.ascii && state.utf8 && FirstNonAscii(text.substr(i)) == std::string_view::npos;
    CheckUtf8(text, i, n, state);
  }
  for (; i < n; ++i) {
    if (kQuotes && data[i] == kQuote) state.quoteParity ^= 1U;
    if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0') visit(i, kQuotes ? state.quoteParity : 0U);
  }
}

// The LF bytes of `text`; 64 bytes at a time where SSE2 is available.
std::size_t CountLineFeeds(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)); };
  // Each byte of `counts` adds up, as 0 - (-1) per LF, the LFs of its column: at most 4 a step, so 63
  // steps stay within a byte; the sum of absolute differences with zero then adds the 16 columns up.
  while (i + 64 <= text.size()) {
    __m128i counts = _mm_setzero_si128();
    for (int step = 0; step < 63 && i + 64 <= text.size(); ++step, i += 64) {
      const __m128i found = _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(load(i), lf), _mm_cmpeq_epi8(load(i + 16), lf)),
                                         _mm_add_epi8(_mm_cmpeq_epi8(load(i + 32), lf), _mm_cmpeq_epi8(load(i + 48), lf)));
      counts = _mm_sub_epi8(counts, found);
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  return count + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), '\n'));
}

// A generous guess of the number of lines of a text of `size` bytes that `text` begins, from the line
// breaks of its first megabyte: the index then seldom grows, and the room it does not use is never
// touched. The guess stays under one line per 16 bytes, so that a text of short lines followed by
// long ones reserves no huge room.
std::size_t EstimateLineCount(std::string_view text, std::size_t size) {
  const std::string_view sample = text.substr(0, std::size_t{1} << 20);
  const std::size_t breaks = CountLineFeeds(sample) + 1;
  const double guess = static_cast<double>(breaks) * static_cast<double>(size) / static_cast<double>(sample.size());
  return std::min(static_cast<std::size_t>(guess * 1.25), size / 16) + 64;
}

// Fills `starts`; with kQuotes, notes in `oddQuoteLines` every line that holds an odd number of quotes.
template <bool kQuotes, class Offset>
void FindLines(std::string_view text, std::size_t wholeSize, tools::LargeBlockVector<Offset>& starts,
               PassState& state, std::int64_t& firstNulLine, std::vector<std::size_t>& oddQuoteLines) {
  if (text.empty()) return;
  starts.reserve(EstimateLineCount(text, std::max(text.size(), wholeSize)));
  starts.push_back(0);
  std::size_t lineStart = 0;
  unsigned lineStartParity = 0;  // parity of the quotes before the current line
  bool finalBreak = false;       // the text ends with a line break
  ForEachBreakOrNul<kQuotes>(text, state, [&](std::size_t at, unsigned parity) {
    if (at < lineStart) return;  // the LF of a CR LF already taken
    if (text[at] == '\0') {
      if (!state.nulSeen) firstNulLine = static_cast<std::int64_t>(starts.size() - 1);
      state.nulSeen = true;
      return;
    }
    if constexpr (kQuotes) {
      if (parity != lineStartParity) oddQuoteLines.push_back(starts.size() - 1);
      lineStartParity = parity;
    }
    std::size_t next = at + 1;
    if (text[at] == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (next >= text.size()) {  // a break at the very end adds no line
      finalBreak = true;
      return;
    }
    starts.push_back(static_cast<Offset>(next));
    lineStart = next;
  });
  if (kQuotes && !finalBreak && state.quoteParity != lineStartParity) oddQuoteLines.push_back(starts.size() - 1);
}

// The end of physical line `i` (its break included).
template <class Starts>
std::size_t LineEnd(const Starts& starts, std::size_t i, std::size_t textSize) {
  return i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : textSize;
}

// LineIndex::JoinQuotedLines over the physical line starts `starts`, which lose the starts of the
// lines joined to the one before. It holds nothing that needs destroying while it reads the text,
// which may be a mapping whose reads are stopped by a fault (see ReadMapping).
template <class Starts>
void JoinLines(std::string_view text, std::string_view delimiter, bool skipMark,
               const std::vector<std::size_t>& oddQuoteLines, Starts& starts,
               std::vector<LineIndex::JoinedLine>& joined, std::vector<std::size_t>& unclosed) {
  const std::size_t count = starts.size();
  const auto endsInside = [&](std::size_t i, bool startsInside) {
    const std::size_t begin = starts[i];
    std::string_view line = WithoutBreak(text.substr(begin, LineEnd(starts, i, text.size()) - begin));
    if (skipMark) line = WithoutMark(line);
    return tools::EndsInsideQuotes(line, delimiter, startsInside);
  };
  // A line ends inside quotes only if it holds an odd number of them, or continues a quoted part.
  bool openToTheEnd = false;  // a quoted part left open at the end of a line stays open to the end of the text
  std::size_t free = 0;       // the first physical line not yet part of a joined line
  std::size_t removed = 0;    // physical lines joined to the one before, so far
  for (const std::size_t first : oddQuoteLines) {
    if (first < free || !endsInside(first, false)) continue;
    // From a line that ends inside quotes, the walk goes the same way whichever line it was: once
    // one ran open to the end of the text, every later one does.
    if (openToTheEnd) {
      unclosed.push_back(first - removed);
      continue;
    }
    std::size_t last = first + 1;
    while (last < count && endsInside(last, true)) ++last;
    if (last == count) {
      openToTheEnd = true;
      unclosed.push_back(first - removed);
      continue;
    }
    joined.push_back({first - removed, first, last - first + 1});
    removed += last - first;
    free = last + 1;
  }

  // The starts of the joined lines go.
  std::size_t write = 0;
  auto next = joined.begin();
  for (std::size_t read = 0; read < count; ++read) {
    starts[write++] = starts[read];
    if (next != joined.end() && read == next->physicalFirst) {
      read += next->physicalCount - 1;
      ++next;
    }
  }
  starts.resize(write);
}

}  // namespace

void LineIndex::Build(std::string_view text, Utf8Check check, QuoteScan quotes, std::size_t wholeSize) {
  firstNulLine_ = -1;
  oddQuoteLines_.clear();
  joined_.clear();
  unclosed_.clear();
  PassState state{check == Utf8Check::Check};
  Utf8BlockCheck blocks;
  if (state.checkUtf8 && Utf8BlockCheck::Available()) state.blocks = &blocks;
  auto find = [&](auto& starts) {
    if (quotes == QuoteScan::Scan) {
      FindLines<true>(text, wholeSize, starts, state, firstNulLine_, oddQuoteLines_);
    } else {
      FindLines<false>(text, wholeSize, starts, state, firstNulLine_, oddQuoteLines_);
    }
  };
  if (text.size() <= UINT32_MAX) {
    find(starts_.emplace<0>());
  } else {
    find(starts_.emplace<1>());
  }
  utf8_ = state.utf8;
  ascii_ = check == Utf8Check::Check && state.ascii && state.utf8;
}

void LineIndex::Append(const LineIndex& later, std::size_t offset) {
  const std::size_t count = Count();
  if (firstNulLine_ < 0 && later.firstNulLine_ >= 0) firstNulLine_ = later.firstNulLine_ + static_cast<std::int64_t>(count);
  utf8_ = utf8_ && later.utf8_;
  ascii_ = ascii_ && later.ascii_;
  for (const std::size_t line : later.oddQuoteLines_) oddQuoteLines_.push_back(line + count);
  std::visit(
      [offset](auto& starts, const auto& more) {
        using Offset = typename std::decay_t<decltype(starts)>::value_type;
        starts.reserve(starts.size() + more.size());
        for (const auto start : more) starts.push_back(static_cast<Offset>(start + offset));
      },
      starts_, later.starts_);
}

void LineIndex::JoinQuotedLines(std::string_view text, std::string_view delimiter, bool skipMark) {
  joined_.clear();
  unclosed_.clear();
  if (oddQuoteLines_.empty()) return;
  std::visit(
      [&](auto& starts) { JoinLines(text, delimiter, skipMark, oddQuoteLines_, starts, joined_, unclosed_); },
      starts_);
}

std::size_t LineIndex::FirstPhysicalLine(std::size_t i) const {
  auto after = std::upper_bound(joined_.begin(), joined_.end(), i,
                                [](std::size_t line, const JoinedLine& joined) { return line < joined.line; });
  if (after == joined_.begin()) return i;
  const JoinedLine& before = *std::prev(after);
  if (before.line == i) return before.physicalFirst;
  return before.physicalFirst + before.physicalCount + (i - before.line - 1);
}

std::size_t PhysicalLineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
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
