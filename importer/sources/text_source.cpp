#include "importer/sources/text_source.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "importer/sources/file_read_source.h"
#include "importer/sources/memory_map_source.h"
#include "importer/sources/text_decoder.h"

namespace quarvel::importer {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset reached from `pos` after `count` characters of the UTF-8 `text` (or its end).
std::size_t AdvanceCharacters(std::string_view text, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos < text.size(); --count) {
    ++pos;
    while (pos < text.size() && IsContinuationByte(text[pos])) ++pos;
  }
  return pos;
}

// The fixed-width cut of `line`: `length` units from position `start` (from 1).
std::string_view CutFixedWidth(std::string_view line, int start, int length, TextUnit unit) {
  if (length <= 0) return {};
  const std::size_t skip = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  const auto count = static_cast<std::size_t>(length);
  if (unit == TextUnit::Bytes) {
    if (skip >= line.size()) return {};
    return line.substr(skip, count);
  }
  const std::size_t begin = AdvanceCharacters(line, 0, skip);
  if (begin >= line.size()) return {};
  return line.substr(begin, AdvanceCharacters(line, begin, count) - begin);
}

int ClampToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

}  // namespace

TextSource::TextSource(impFileType fileType, std::string_view delimiter, TextUnit unit)
    : fileType_(fileType), unit_(unit), tokenizer_(delimiter) {}

std::size_t TextSource::LengthOf(std::string_view line) const {
  if (unit_ == TextUnit::Bytes) return line.size();
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string_view TextSource::FieldText(std::int64_t line, int C, int W) {
  std::string_view bytes;  // every field of an empty line is empty
  if (fileType_ == ftCSV) {
    // The fields of a line are cut once, when its first field is read.
    if (line != splitLine_) {
      tokenizer_.Split(Line(line));
      splitLine_ = line;
    }
    bytes = tokenizer_.Field(C);
  } else if (const std::string_view text = Line(line); !text.empty()) {
    bytes = CutFixedWidth(text, C, W, unit_);
  }
  // A decoded text is well-formed already; mapped bytes are checked where a text is made of them.
  if (unit_ == TextUnit::Characters || IsValidUtf8(bytes)) return bytes;
  sanitized_.clear();
  AppendSanitizedUtf8(bytes, sanitized_);
  return sanitized_;
}

void TextSource::CellAsString(std::int64_t line, int C, int W, TypedValue& result) {
  result.emplace<std::string>(FieldText(line, C, W));
}

void TextSource::CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) {
  result = ParseFloatValue(FieldText(line, C, W));
}

void TextSource::CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) {
  result = ParseIntegerValue(FieldText(line, C, W));
}

void TextSource::CellAsDate(std::int64_t line, int C, int W, TypedValue& result) {
  result = ParseDateValue(FieldText(line, C, W));
}

void TextSource::CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) {
  result = ParseBooleanValue(FieldText(line, C, W));
}

int TextSource::LastColumn(std::int64_t line) {
  const std::size_t length = LengthOf(Line(line));
  switch (fileType_) {
    case ftCSV: return ClampToInt(length + 1);
    case ftFix: return ClampToInt(length);
    default: return 0;
  }
}

std::unique_ptr<Source> OpenTextSource(const std::string& path, impFileType fileType, impEngine engine,
                                       const std::string& delimiterUtf8, const FormatSettings& settings) {
  if (fileType != ftCSV && fileType != ftFix) {
    throw std::invalid_argument("OpenTextSource: a workbook is not a text source");
  }
  switch (engine) {
    case eeFileRead: return std::make_unique<FileReadSource>(path, fileType, delimiterUtf8, settings);
    case eeMemoryMap: return std::make_unique<MemoryMapSource>(path, fileType, delimiterUtf8);
    default: return std::make_unique<NothingLoadedSource>();
  }
}

}  // namespace quarvel::importer
