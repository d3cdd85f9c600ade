#pragma once
// The lines of a text: where each one starts, found in one pass. CR LF, a lone CR or a lone LF ends a
// line; a break at the very end of the text adds no line. A NUL is a character like any other; the
// pass notes the first line that holds one, and may check on the way that the text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "tools/large_block.h"

namespace quarvel::importer {

class LineIndex {
 public:
  // Where a line lies in the text, its break included.
  struct Span {
    std::size_t begin;  // offset of its first byte
    std::size_t end;    // offset just past its break (or the end of the text)
  };

  // Whether the indexing pass also checks that the text is well-formed UTF-8.
  enum class Utf8Check { Skip, Check };

  LineIndex() = default;
  // Indexes the lines of `text`; the index refers to `text` by offsets only.
  explicit LineIndex(std::string_view text, Utf8Check check = Utf8Check::Skip) { Build(text, check); }

  // Indexes the lines of `text` in place of what the index held. Reading the text is all it does
  // between its allocations, so a read of a mapped text that faults leaves a consistent index.
  void Build(std::string_view text, Utf8Check check = Utf8Check::Skip);

  // Number of lines; 0 for an empty text.
  std::size_t Count() const;
  // The text of line `i` of `text` (the text that was indexed), without its break; `i` < Count().
  std::string_view Line(std::string_view text, std::size_t i) const;
  // Where line `i` lies, found from the index alone (the text is not read); `i` < Count().
  Span SpanOf(std::size_t i, std::size_t textSize) const {
    if (const auto* starts = std::get_if<0>(&starts_)) return SpanIn(*starts, i, textSize);
    return SpanIn(std::get<1>(starts_), i, textSize);
  }
  // The first line that holds a NUL, -1 when none does.
  std::int64_t FirstLineWithNul() const { return firstNulLine_; }
  // With Utf8Check::Check: whether the whole text is well-formed UTF-8 (true for Skip).
  bool IsUtf8() const { return utf8_; }
  // Heap bytes held by the index.
  std::size_t MemoryBytes() const;

 private:
  template <class Starts>
  static Span SpanIn(const Starts& starts, std::size_t i, std::size_t textSize) {
    return Span{static_cast<std::size_t>(starts[i]), i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : textSize};
  }

  std::variant<tools::LargeBlockVector<std::uint32_t>, tools::LargeBlockVector<std::uint64_t>> starts_;  // offset of each line
  std::int64_t firstNulLine_ = -1;  // the first line holding a NUL, -1 for none
  bool utf8_ = true;                // the text is well-formed UTF-8 (when checked)
};

// The bytes of a line's span without its break: one LF, then one CR, dropped from its end.
inline std::string_view WithoutBreak(std::string_view spanText) {
  if (spanText.ends_with('\n')) spanText.remove_suffix(1);
  if (spanText.ends_with('\r')) spanText.remove_suffix(1);
  return spanText;
}

}  // namespace quarvel::importer
