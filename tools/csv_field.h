#pragma once
// Reading one field of a delimited text line, and a tokeniser that cuts a whole line in one pass.
//
// Lines are UTF-8. The delimiter is one character given as its UTF-8 text (";", "\t", "§"...); only
// its first character counts, and an empty text means the line has no delimiter at all. The double
// quote is the only other special character: a field that starts with a quote is a quoted part that
// may hold delimiters; inside it a doubled quote stands for one quote, and a quote followed by the
// delimiter or by the end of the line closes it. A quote anywhere else in a field is dropped. Spaces
// stay in the fields.
//
// Both readers compare bytes. For valid UTF-8 that is the same as comparing characters, because the
// encoding of a character never starts inside the encoding of another one.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::tools {

// A cell of a ';'-separated file we write: between double quotes, its quotes doubled, when it holds
// the separator, a quote or a line break; as it is otherwise.
std::string SemicolonCsvCell(std::string_view text);

// Field n (counted from 1) of a delimited line; the empty text when n < 1 or the field does not exist.
std::string GetCsvField(std::string_view line, int n, std::string_view delimiter);

// Whether a quoted part is still open at the end of `line` (without its break), walked by the rules
// that find a field's start: inside quotes a doubled quote is one escaped quote, unless the delimiter
// follows the pair. `startsInside`: the line continues a quoted part left open by the line before.
bool EndsInsideQuotes(std::string_view line, std::string_view delimiter, bool startsInside);

// Cuts a line into all its fields at once: Field(n) equals GetCsvField(line, n, delimiter) for every
// n, at the cost of one pass over the line instead of one per field. Once its buffers have grown to
// the longest line seen, Split allocates nothing.
class CsvLineTokenizer {
 public:
  explicit CsvLineTokenizer(std::string_view delimiter);

  // Cuts `line`; the tokeniser keeps its own copy of the field texts, so `line` may go away after.
  void Split(std::string_view line);
  // Cuts `line` as Split does, without copying it: the 63 bytes after the line must be readable,
  // and the line must stay as it is until the next Split, since the fields may be views into it.
  void SplitPadded(std::string_view line);
  // Cuts `line` at every delimiter, the quotes being characters like the others (kept in the fields).
  void SplitAsWritten(std::string_view line);

  // Field n (from 1) of the last line split; empty when n < 1 or the field does not exist. The view
  // points into the tokeniser's buffer: it stays valid until the next Split or the tokeniser's end.
  std::string_view Field(int n) const {
    if (n < 1 || n > FieldCount()) return {};
    const FieldSpan& span = fFields[static_cast<std::size_t>(n) - 1];
    return {fFieldTexts.data() + span.begin, span.end - span.begin};
  }

  // Number of fields of the last line split (an empty line holds one empty field; 0 before any Split).
  int FieldCount() const { return static_cast<int>(fFields.size()); }

 private:
  // Split for a one-byte delimiter, when the line holds no quote; false (and nothing split) when it
  // does. `padded`: the line may be read in place, as SplitPadded allows.
  bool SplitUnquoted(std::string_view line, bool padded);
  // Split by the quote rules, the fields copied into fText.
  void SplitQuoted(std::string_view line);

  struct FieldSpan {
    std::size_t begin;  // offset of the field's first byte in fText
    std::size_t end;    // offset just past its last byte
  };

  std::string fDelimiter;                // the delimiter character's UTF-8 bytes, empty for none
  std::string fText;                     // the field texts of a line split by the quote rules
  std::unique_ptr<char[]> fLineCopy;     // a copy of a quote-free line, padded for block reads
  std::size_t fLineCopyCapacity = 0;     // bytes of fLineCopy
  std::string_view fFieldTexts;          // fText or the copy: where fFields lie
  std::vector<FieldSpan> fFields;        // where each field of the last line lies in fFieldTexts
};

}  // namespace quarvel::tools
