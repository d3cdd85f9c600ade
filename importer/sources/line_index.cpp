#include "importer/sources/line_index.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel::importer {

namespace {

// Calls visit(offset) for every CR, LF and NUL byte of `text`, in order; 64 bytes at a time where
// SSE2 is available, so that the index is built at close to the speed of memory.
template <class Visit>
void ForEachBreakOrNul(std::string_view text, Visit&& visit) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  // Bit k set when byte k of the 16 at `at` is a CR, an LF or a NUL.
  const auto hits = [&](std::size_t at) -> std::uint64_t {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)), _mm_cmpeq_epi8(block, nul));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
  };
  for (; i + 64 <= n; i += 64) {
    for (std::uint64_t mask = hits(i) | hits(i + 16) << 16 | hits(i + 32) << 32 | hits(i + 48) << 48; mask != 0;
         mask &= mask - 1) {
      visit(i + static_cast<std::size_t>(__builtin_ctzll(mask)));
    }
  }
#endif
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
void FindLines(std::string_view text, tools::LargeBlockVector<Offset>& starts, std::vector<LineIndex::NulStop>& nulStops) {
  if (text.empty()) return;
  starts.reserve(EstimateLineCount(text));
  starts.push_back(0);
  std::size_t lineStart = 0;
  ForEachBreakOrNul(text, [&](std::size_t at) {
    if (at < lineStart) return;  // the LF of a CR LF already taken
    const std::size_t line = starts.size() - 1;
    if (text[at] == '\0') {
      if (nulStops.empty() || nulStops.back().line != line) nulStops.push_back({line, at});
      return;
    }
    std::size_t next = at + 1;
    if (text[at] == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (next >= text.size()) return;  // a break at the very end adds no line
    starts.push_back(static_cast<Offset>(next));
    lineStart = next;
  });
}

template <class Offset>
std::string_view LineAt(const tools::LargeBlockVector<Offset>& starts, const std::vector<LineIndex::NulStop>& nulStops,
                        std::string_view text, std::size_t i) {
  const std::size_t start = starts[i];
  std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
  // A line holds no CR or LF of its own, so what ends it is its break.
  if (end > start && text[end - 1] == '\n') --end;
  if (end > start && text[end - 1] == '\r') --end;
  if (!nulStops.empty()) {
    const auto stop = std::lower_bound(nulStops.begin(), nulStops.end(), i,
                                       [](const LineIndex::NulStop& s, std::size_t line) { return s.line < line; });
    if (stop != nulStops.end() && stop->line == i) end = stop->offset;
  }
  return text.substr(start, end - start);
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
  if (text.size() <= UINT32_MAX) {
    FindLines(text, starts_.emplace<0>(), nulStops_);
  } else {
    FindLines(text, starts_.emplace<1>(), nulStops_);
  }
}

std::size_t LineIndex::Count() const {
  return std::visit([](const auto& starts) { return starts.size(); }, starts_);
}

std::string_view LineIndex::Line(std::string_view text, std::size_t i) const {
  if (const auto* small = std::get_if<0>(&starts_)) return LineAt(*small, nulStops_, text, i);
  return LineAt(std::get<1>(starts_), nulStops_, text, i);
}

std::size_t LineIndex::MemoryBytes() const {
  return std::visit([](const auto& starts) { return starts.capacity() * sizeof(starts[0]); }, starts_) +
         nulStops_.capacity() * sizeof(NulStop);
}

}  // namespace quarvel::importer
