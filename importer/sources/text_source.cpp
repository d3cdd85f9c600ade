/*
 * Implements the field readers shared by both text engines, plus the helpers that raise open
 * errors and choose an engine. A cell read goes through FieldText. A delimited line is split once
 * by SplitLine and kept, keyed by line number in splitLine_, until another line is read or
 * ForgetSplitLine clears it; fixed-width lines are cut on each read by CutFixedWidth.
 * CheckedFieldText then turns the bytes into well-formed UTF-8 according to what SetLineBytes
 * declared, writing any converted text into sanitized_, so a returned view lasts only until the
 * next read. SetLineBytes and NoteQuotedLines both change how lines split, so each drops the kept
 * split.
 */
#include "importer/sources/text_source.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "importer/importer_exception.h"
#include "importer/sources/file_read_source.h"
#include "importer/sources/memory_map_source.h"
#include "importer/sources/text_decoder.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

// Byte offset reached from `pos` after `count` characters of the UTF-8 `text` (or its end).
std::size_t AdvanceCharacters(std::string_view text, std::size_t pos, std::size_t count) {
  // A character is a lead byte plus the continuation bytes after it; for example, in C3 A9 62, one
  // character from offset 0 reaches offset 2.
  for (; count > 0 && pos < text.size(); --count) {
    ++pos;
    while (pos < text.size() && tools::IsContinuationByte(text[pos])) ++pos;
  }
  return pos;
}

// The fixed-width cut of `line`: `length` units from position `start` (from 1).
std::string_view CutFixedWidth(std::string_view line, int start, int length, TextUnit unit) {
  // Example by characters: for the line aébc with start 2 and length 2, one character is skipped
  // to reach byte 1, then the cut spans é and b to byte 4, giving the three bytes of éb.
  if (length <= 0) return {};
  const std::size_t skip = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  const auto count = static_cast<std::size_t>(length);
  if (unit == TextUnit::Bytes) {
    // substr clamps the count, so a length past the end yields the rest of the line.
    if (skip >= line.size()) return {};
    return line.substr(skip, count);
  }
  const std::size_t begin = AdvanceCharacters(line, 0, skip);
  if (begin >= line.size()) return {};
  return line.substr(begin, AdvanceCharacters(line, begin, count) - begin);
}

// Capping at INT_MAX keeps LastColumn from overflowing int on a huge line.
int ClampToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The path as messages show it: absolute, with "." and ".." resolved.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // If the path cannot be made absolute, the message shows it as given.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void RaiseCannotOpen(const std::string& path, int error) {
  RaiseImporterError("Impossible d'ouvrir le fichier \"{}\". {}", AbsolutePath(path),
                     std::system_category().message(error));
}

void RaiseFileChanged(const std::string& path) {
  RaiseImporterError("Le fichier \"{}\" a changé pendant sa lecture", AbsolutePath(path));
}

TextSource::TextSource(impFileType fileType, std::string_view delimiter, TextUnit unit)
    : fileType_(fileType), unit_(unit), delimiter_(delimiter), delimiterBytes_(delimiter), tokenizer_(delimiter) {}

// The tokenizer is rebuilt from the delimiter bytes rather than copied, and splitLine_ starts at
// -1 with sanitized_ empty, so the copy shares no split line or field text with other.
TextSource::TextSource(const TextSource& other)
    : Source(other), fileType_(other.fileType_), unit_(other.unit_), delimiter_(other.delimiter_),
      delimiterBytes_(other.delimiterBytes_), linesAsWritten_(other.linesAsWritten_), notes_(other.notes_),
      tokenizer_(other.delimiterBytes_), paddedLines_(other.paddedLines_), lineBytes_(other.lineBytes_),
      codePage_(other.codePage_) {}

std::vector<ReadingNote> TextSource::ReadingNotes() const {
  std::vector<ReadingNote> notes = notes_;
  // stable_sort keeps the notes of one line in the order they were added.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const ReadingNote& a, const ReadingNote& b) { return a.line < b.line; });
  return notes;
}

void TextSource::NoteQuotedLines(const LineIndex& index) {
  // linesAsWritten_ changes below, and that changes how SplitLine cuts a line, so any kept split
  // would be stale.
  ForgetSplitLine();
  const auto physical = [&index](std::size_t line) {
    // Index lines count from 0, while notes count physical lines from 1.
    return static_cast<std::int64_t>(index.FirstPhysicalLine(line)) + 1;
  };

  if (const auto& joined = index.JoinedLines(); !joined.empty()) {
    const LineIndex::JoinedLine& first = joined.front();
    // max_element returns the first of several equally long joins.
    const LineIndex::JoinedLine& longest = *std::max_element(
        joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.physicalCount < b.physicalCount; });
    const auto lastOf = [](const LineIndex::JoinedLine& line) { return line.physicalFirst + line.physicalCount; };
    std::string message =
        fmt::format("champ entre guillemets sur plusieurs lignes : les lignes {} à {} sont lues comme une seule",
                    first.physicalFirst + 1, lastOf(first));
    if (joined.size() > 1) {
      message += fmt::format(" ({} cas dans le fichier, le plus long des lignes {} à {})", joined.size(),
                             longest.physicalFirst + 1, lastOf(longest));
    }
    // One note covers every join and is placed on the first join's line.
    AddNote(physical(first.line), std::move(message));
  }

  // SplitLine binary-searches this list, so it must stay sorted.
  linesAsWritten_ = index.UnclosedQuoteLines();
  if (!linesAsWritten_.empty()) {
    std::string message = "guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, guillemets compris";
    if (linesAsWritten_.size() > 1) {
      message += fmt::format(" ({} lignes de ce genre dans le fichier)", linesAsWritten_.size());
    }
    AddNote(physical(linesAsWritten_.front()), std::move(message));
  }
}

void TextSource::NoteIllFormedUtf8(std::int64_t line, bool marked, std::string_view codePage) {
  if (marked) {
    AddNote(line, "octet qui n'est pas de l'UTF-8 dans un fichier marqué UTF-8 : chaque octet invalide est lu comme "
                  "le caractère de remplacement U+FFFD");
  } else {
    AddNote(line, fmt::format("octet qui n'est pas de l'UTF-8 : tout le fichier est lu en {}", codePage));
  }
}

// Characters are counted as the bytes that are not continuation bytes, so C3 A9 counts as one.
std::size_t TextSource::LengthOf(std::string_view line) const {
  if (unit_ == TextUnit::Bytes) return line.size();
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char c) { return !tools::IsContinuationByte(c); }));
}

void TextSource::SetLineBytes(LineBytes kind, std::string codePage) {
  lineBytes_ = kind;
  codePage_ = std::move(codePage);
  // Lines in a code page are cut at the delimiter's byte in that code page (a delimiter the code
  // page lacks cannot occur in the file: its UTF-8 bytes stay).
  std::string delimiter = delimiter_;
  // EncodeCodePage writes '?' for a character the code page lacks, so a result of "?" for any
  // delimiter other than "?" itself keeps the UTF-8 bytes.
  if (kind == LineBytes::CodePage) {
    const std::string encoded = EncodeCodePage(delimiter_, codePage_);
    if (encoded != "?" || delimiter_ == "?") delimiter = encoded;
  }
  // The tokenizer is rebuilt and the kept split is dropped, because that split was cut at the old
  // delimiter.
  tokenizer_ = tools::CsvLineTokenizer(delimiter);
  delimiterBytes_ = std::move(delimiter);
  ForgetSplitLine();
}

const tools::CsvLineTokenizer& TextSource::SplitLine(std::int64_t line, std::string_view text) {
  // Reading many fields of one line splits it only once.
  if (line != splitLine_) {
    // A line with an unclosed quote is cut as written even when lines are padded.
    if (!linesAsWritten_.empty() &&
        std::binary_search(linesAsWritten_.begin(), linesAsWritten_.end(), static_cast<std::size_t>(line))) {
      tokenizer_.SplitAsWritten(text);
    } else if (paddedLines_) {
      tokenizer_.SplitPadded(text);
    } else {
      tokenizer_.Split(text);
    }
    splitLine_ = line;
  }
  return tokenizer_;
}

std::string_view TextSource::FieldText(std::int64_t line, int C, int W) {
  // A delimited field of well-formed text is well-formed: the common case, kept short.
  if (fileType_ == ftCSV && lineBytes_ == LineBytes::WellFormedUtf8) return DelimitedField(line, C);
  return CheckedFieldText(line, C, W);
}

std::string_view TextSource::DelimitedField(std::int64_t line, int C) {
  // The line is fetched and cut once, when its first field is read.
  return line == splitLine_ ? tokenizer_.Field(C) : SplitLine(line, Line(line)).Field(C);
}

std::string_view TextSource::CheckedFieldText(std::int64_t line, int C, int W) {
  std::string_view bytes;  // every field of an empty line is empty
  if (fileType_ == ftCSV) {
    bytes = DelimitedField(line, C);
  } else if (const std::string_view text = Line(line); !text.empty()) {
    bytes = CutFixedWidth(text, C, W, unit_);
  }
  // A delimited field of well-formed text is well-formed; a cut by bytes may split a character.
  const bool wellFormed = fileType_ == ftCSV || unit_ == TextUnit::Characters;
  switch (lineBytes_) {
    case LineBytes::WellFormedUtf8:
      // A fixed-width cut by bytes may end inside a character, so it falls through to the check.
      if (wellFormed) return bytes;
      [[fallthrough]];
    case LineBytes::Utf8:
      if (IsValidUtf8(bytes)) return bytes;
      sanitized_.clear();
      // Replaced text lives in sanitized_, which the next read that needs it overwrites, so the
      // returned view lasts only until then.
      AppendSanitizedUtf8(bytes, sanitized_);
      return sanitized_;
    case LineBytes::CodePage:
      // ASCII bytes mean the same in either code page and in UTF-8, so they need no conversion or
      // copy.
      if (IsAscii(bytes)) return bytes;
      sanitized_ = DecodeCodePage(bytes, codePage_);
      return sanitized_;
  }
  return bytes;
}

void TextSource::CellAsString(std::int64_t line, int C, int W, TypedValue& result) {
  // The string copies the view, so the result outlives sanitized_.
  result.emplace<std::string>(FieldText(line, C, W));
}

bool TextSource::CellTextView(std::int64_t line, int C, int W, std::string_view& text) {
  text = FieldText(line, C, W);
  return true;
}

void TextSource::CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) {
  MoveValue(result, ParseFloatValue(FieldText(line, C, W)));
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
  const std::string_view text = Line(line);
  const std::size_t length = LengthOf(text);
  switch (fileType_) {
    case ftCSV: {
      // A column past the last field reads as the empty text, whichever it is: one of them stands
      // for all, so a header search over a very long line tries its fields, not its characters.
      const std::size_t fields = text.empty() ? 1 : static_cast<std::size_t>(SplitLine(line, text).FieldCount());
      // Example: a;b;c has length 5 and 3 fields, which gives 4, the extra column standing for
      // every empty column past the last field.
      return ClampToInt(std::min(length, fields) + 1);
    }
    case ftFix: return ClampToInt(length);
    default: return 0;
  }
}

std::unique_ptr<Source> OpenTextSource(const std::string& path, impFileType fileType, impEngine engine,
                                       const std::string& delimiterUtf8, const FormatSettings& settings,
                                       std::size_t indexParts) {
  // Only ftCSV and ftFix are text types; any other type is rejected before an engine is chosen.
  if (fileType != ftCSV && fileType != ftFix) {
    throw std::invalid_argument("OpenTextSource: a workbook is not a text source");
  }
  switch (engine) {
    case eeFileRead: return std::make_unique<FileReadSource>(path, fileType, delimiterUtf8, settings);
    case eeMemoryMap: return std::make_unique<MemoryMapSource>(path, fileType, delimiterUtf8, settings, indexParts);
    // Any other engine yields a NothingLoadedSource.
    default: return std::make_unique<NothingLoadedSource>();
  }
}

}  // namespace quarvel::importer
