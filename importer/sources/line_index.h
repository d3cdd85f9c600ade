#pragma once
// The lines of a text: where each one starts, found in one pass. CR LF, a lone CR or a lone LF ends a
// line; a break at the very end of the text adds no line. A NUL is a character like any other; the
// pass notes the first line that holds one, and may check on the way that the text is UTF-8.
//
// Delimited text may hold a quoted field across line breaks: the pass may note the lines that hold an
// odd number of quotes, and JoinQuotedLines then makes one line of each run of physical lines that a
// quoted part holds together. Only those noted lines are walked by the quote rules, so a text whose
// quotes pair up on each line costs nothing more.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/large_block.h"

namespace quarvel::importer {

class LineIndex {
 public:
  // Where a line lies in the text, its break included.
  struct Span {
    std::size_t begin;  // offset of its first byte
    std::size_t end;    // offset just past its break (or the end of the text)
  };

  // A line made of several physical lines, held together by a quoted part.
  struct JoinedLine {
    std::size_t line;           // its index among the lines
    std::size_t physicalFirst;  // its first physical line (from 0)
    std::size_t physicalCount;  // how many physical lines it takes (2 or more)
  };

  // Whether the indexing pass also checks that the text is well-formed UTF-8.
  enum class Utf8Check { Skip, Check };
  // Whether the indexing pass notes the lines that hold an odd number of quotes.
  enum class QuoteScan { Skip, Scan };

  LineIndex() = default;
  // Indexes the lines of `text`; the index refers to `text` by offsets only.
  explicit LineIndex(std::string_view text, Utf8Check check = Utf8Check::Skip, QuoteScan quotes = QuoteScan::Skip) {
    Build(text, check, quotes);
  }

  // Indexes the lines of `text` in place of what the index held. Reading the text is all it does
  // between its allocations, so a read of a mapped text that faults leaves a consistent index.
  // `wholeSize`, when larger than the text, is the size of the whole text that `text` begins and
  // that later parts complete (Append): room for the lines of the whole is reserved at once.
  void Build(std::string_view text, Utf8Check check = Utf8Check::Skip, QuoteScan quotes = QuoteScan::Skip,
             std::size_t wholeSize = 0);

  // Takes the lines of `later`, built with the same options over the text that follows this one's at
  // `offset` (this text ending with a line break), as if one Build had gone over both texts: the
  // index of a text built in parts, each part on a core of its own. Before JoinQuotedLines only; the
  // whole text must fit the offsets of this index (at most 4 GiB when this part did).
  void Append(const LineIndex& later, std::size_t offset);

  // After a Build with QuoteScan::Scan: makes one line of each run of physical lines of `text` that a
  // quoted part of delimited text (`delimiter`, as the text's bytes hold it) holds together, by the
  // quote rules of GetCsvField. A quote still open at the end of the text joins nothing: the line it
  // opens on is noted (UnclosedQuoteLines) and stays one line, as do those after it. `skipMark`: a
  // line's leading U+FEFF is no part of it.
  void JoinQuotedLines(std::string_view text, std::string_view delimiter, bool skipMark);
  // The lines that JoinQuotedLines made of several physical lines, in order.
  const std::vector<JoinedLine>& JoinedLines() const { return joined_; }
  // The lines on which a quote opens that nothing closes before the end of the text, in order.
  const std::vector<std::size_t>& UnclosedQuoteLines() const { return unclosed_; }
  // The physical line (from 0) on which line `i` starts.
  std::size_t FirstPhysicalLine(std::size_t i) const;

  // Number of lines; 0 for an empty text.
  std::size_t Count() const;
  // The text of line `i` of `text` (the text that was indexed), without its break; `i` < Count().
  std::string_view Line(std::string_view text, std::size_t i) const;
  // Where line `i` lies, found from the index alone (the text is not read); `i` < Count().
  Span SpanOf(std::size_t i, std::size_t textSize) const {
    if (const auto* starts = std::get_if<0>(&starts_)) return SpanIn(*starts, i, textSize);
    return SpanIn(std::get<1>(starts_), i, textSize);
  }
  // The first physical line that holds a NUL, -1 when none does.
  std::int64_t FirstLineWithNul() const { return firstNulLine_; }
  // With Utf8Check::Check: whether the whole text is well-formed UTF-8 (true for Skip).
  bool IsUtf8() const { return utf8_; }
  // With Utf8Check::Check: whether the whole text is ASCII (false for Skip).
  bool IsAscii() const { return ascii_; }
  // Heap bytes held by the index.
  std::size_t MemoryBytes() const;

 private:
  template <class Starts>
  static Span SpanIn(const Starts& starts, std::size_t i, std::size_t textSize) {
    return Span{static_cast<std::size_t>(starts[i]), i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1]) : textSize};
  }

  std::variant<tools::LargeBlockVector<std::uint32_t>, tools::LargeBlockVector<std::uint64_t>> starts_;  // offset of each line
  std::int64_t firstNulLine_ = -1;  // the first physical line holding a NUL, -1 for none
  bool utf8_ = true;                // the text is well-formed UTF-8 (when checked)
  bool ascii_ = false;              // the text is ASCII (when checked)
  std::vector<std::size_t> oddQuoteLines_;  // physical lines with an odd number of quotes (QuoteScan)
  std::vector<JoinedLine> joined_;          // lines of several physical lines
  std::vector<std::size_t> unclosed_;       // lines whose quote is never closed
};

// The bytes of a line's span without its break: one LF, then one CR, dropped from its end.
inline std::string_view WithoutBreak(std::string_view spanText) {
  if (spanText.ends_with('\n')) spanText.remove_suffix(1);
  if (spanText.ends_with('\r')) spanText.remove_suffix(1);
  return spanText;
}

// A UTF-8 line without its leading U+FEFF, if any: a byte-order mark at the start of a later line,
// where files were put end to end, is no part of the text.
inline std::string_view WithoutMark(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line;
}

// The physical line (from 0) that holds the byte at `offset` of `text`.
std::size_t PhysicalLineAt(std::string_view text, std::size_t offset);

}  // namespace quarvel::importer
