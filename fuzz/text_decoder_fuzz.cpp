// Fuzzes what a text statement file goes through: the file-read decoding, the replacement of
// ill-formed UTF-8, the line index of both engines (checked against a byte-by-byte line cutter) and
// the field texts and readers of a text source, delimited or fixed-width.
//
// Input: one byte of options, two bytes giving the column and width asked for, then the file's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importer/sources/line_index.h"
#include "importer/sources/text_decoder.h"
#include "importer/sources/text_source.h"

namespace {

using namespace quarvel::importer;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The lines of `text` cut one byte at a time: CR LF, lone CR and lone LF end a line, a break at the
// very end adds no line; a NUL is a character of its line.
std::vector<std::string_view> CutLines(std::string_view text) {
  std::vector<std::string_view> lines;
  const auto add = [&](std::string_view line) { lines.push_back(line); };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    add(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) add(text.substr(start));
  return lines;
}

void CheckIndex(const LineIndex& index, std::string_view text) {
  const std::vector<std::string_view> expected = CutLines(text);
  Check(index.Count() == expected.size());
  const auto firstNul = std::find_if(expected.begin(), expected.end(),
                                     [](std::string_view line) { return line.find('\0') != std::string_view::npos; });
  Check(index.FirstLineWithNul() == (firstNul == expected.end() ? -1 : firstNul - expected.begin()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string_view line = index.Line(text, i);
    Check(line.data() == expected[i].data() && line.size() == expected[i].size());
  }
}

// A text source over lines held in memory, so that the readers run without a file. Bytes that are
// not UTF-8 are read as the memory-map engine reads them: in windows-1252, or, after a byte-order
// mark, with replacement characters.
class InMemorySource final : public TextSource {
 public:
  InMemorySource(std::string_view text, impFileType type, TextUnit unit, bool marked = false)
      : TextSource(type, ";", unit), text_(text), index_(text, LineIndex::Utf8Check::Check) {
    Check(index_.IsUtf8() == IsValidUtf8(text));
    if (!index_.IsUtf8()) SetLineBytes(marked ? LineBytes::Utf8 : LineBytes::CodePage, "windows-1252");
  }
  std::size_t LineCount() const override { return index_.Count(); }
  std::string_view Line(std::int64_t line) const override {
    if (line < 0 || static_cast<std::uint64_t>(line) >= index_.Count()) return {};
    return index_.Line(text_, static_cast<std::size_t>(line));
  }

 private:
  std::string_view text_;
  LineIndex index_;
};

void ReadFields(TextSource& source, int C, int W) {
  const std::int64_t last = std::min<std::int64_t>(source.MaxLigne() + 1, 32);
  for (std::int64_t line = -1; line <= last; ++line) {
    TypedValue value;
    source.CellAsString(line, C, W, value);
    Check(IsValidUtf8(std::get<std::string>(value)));
    Check(source.LastColumn(line) >= 0);
    source.CellAsFloat(line, C, W, value);
    source.CellAsInteger(line, C, W, value);
    source.CellAsBoolean(line, C, W, value);
    try {
      source.CellAsDate(line, C, W, value);
    } catch (const EConvertError&) {
      // a date layout whose parts form no date
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t options = data[0];
  const int C = static_cast<std::int8_t>(data[1]);
  const int W = static_cast<std::int8_t>(data[2]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const impFileType type = (options & 1) != 0 ? ftCSV : ftFix;

  // The file-read engine: well-formed text, cut into lines.
  std::string storage;
  const std::string_view text = DecodeTextFile(bytes, (options & 2) != 0 ? "iso-8859-1" : "windows-1252", storage);
  Check(IsValidUtf8(text));
  CheckIndex(LineIndex(text), text);

  // Replacement of ill-formed UTF-8: always well-formed, and well-formed input is kept as it is.
  std::string sanitized;
  AppendSanitizedUtf8(bytes, sanitized);
  Check(IsValidUtf8(sanitized));
  Check(!IsValidUtf8(bytes) || sanitized == bytes);

  // The memory-mapped engine's view of the same bytes.
  std::string_view mapped = bytes;
  const bool marked = mapped.size() > 3 && mapped.starts_with("\xEF\xBB\xBF");
  if (marked) mapped.remove_prefix(3);
  CheckIndex(LineIndex(mapped), mapped);

  InMemorySource fileRead(text, type, TextUnit::Characters);
  ReadFields(fileRead, C, W);
  InMemorySource memoryMap(mapped, type, TextUnit::Bytes, marked);
  ReadFields(memoryMap, C, W);
  return 0;
}
