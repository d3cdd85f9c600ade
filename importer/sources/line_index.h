#pragma once
// The lines of a text: where each one starts, found in one pass. CR LF, a lone CR or a lone LF ends a
// line; a break at the very end of the text adds no line; a line's text stops at its first NUL.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/large_block.h"

namespace quarvel::importer {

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
  std::variant<tools::LargeBlockVector<std::uint32_t>, tools::LargeBlockVector<std::uint64_t>> starts_;  // offset of each line
  std::vector<NulStop> nulStops_;  // the lines that hold a NUL, in line order
};

}  // namespace quarvel::importer
