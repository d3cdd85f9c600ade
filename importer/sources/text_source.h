#pragma once
// Text statement files: one tab of lines, each line cut into fields either by a delimiter (ftCSV) or
// by position and length (ftFix). Two engines hold the lines: eeFileRead decodes the whole file
// (positions count characters), eeMemoryMap maps it and indexes its lines (positions count bytes, and
// the bytes become text only in the field texts it hands out). A NUL is a character like any other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "importer/format_settings.h"
#include "importer/model.h"
#include "importer/sources/line_index.h"
#include "importer/sources/source.h"
#include "tools/csv_field.h"

namespace quarvel::importer {

// What fixed-width positions and line lengths count.
enum class TextUnit {
  Characters,  // Unicode code points of a decoded text
  Bytes,       // bytes of the line's UTF-8 form
};

// The readers shared by both text engines. A field's text is:
//  - ftCSV: field C of the line (GetCsvField), split once per line however many fields are read; a
//    line on which a quote opens that nothing closes is cut at every delimiter, quotes kept;
//  - ftFix: W units from position C (a start of 0 or less counts as 1; a start past the end or a
//    length of 0 or less gives the empty text; a length past the end gives the rest of the line).
// A line outside the source reads as an empty line.
class TextSource : public Source {
 public:
  TextSource(impFileType fileType, std::string_view delimiter, TextUnit unit);

  int TabCount() const override { return 1; }
  std::string TabName(int) const override { return "N/A"; }
  void SelectTab(int) override {}
  std::int64_t MaxLigne() const override { return static_cast<std::int64_t>(LineCount()) - 1; }

  void CellAsString(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsDate(std::int64_t line, int C, int W, TypedValue& result) override;
  void CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) override;
  bool CellTextView(std::int64_t line, int C, int W, std::string_view& text) override;

  // ftCSV: the line's number of fields + 1, at most its length + 1 (every column past its last field
  // reads as the same empty text); ftFix: the line's length (characters or bytes, by the engine).
  int LastColumn(std::int64_t line) override;

  std::vector<ReadingNote> ReadingNotes() const override;

  // Number of lines.
  virtual std::size_t LineCount() const = 0;
  // The text of `line` (without its break, nor a leading U+FEFF of UTF-8 text), as the engine holds
  // it; empty outside the source.
  virtual std::string_view Line(std::int64_t line) const = 0;

 protected:
  // What the bytes of a line are, for the field texts made of them.
  enum class LineBytes {
    WellFormedUtf8,  // UTF-8 known to be well-formed: used as they are
    Utf8,            // UTF-8 that may be ill-formed: each ill-formed part becomes U+FFFD
    CodePage,        // the 8-bit code page of the settings
  };

  // A reader of the same lines as `other`, as the engine shares them, with a delimited reader of its
  // own.
  TextSource(const TextSource& other);
  TextSource& operator=(const TextSource&) = delete;

  // Drops the split line kept by the delimited reader; engines call it when the bytes of the lines
  // they handed out change (from their const line reader too).
  void ForgetSplitLine() const { splitLine_ = -1; }
  // Says that every line the engine hands out is followed by 63 readable bytes and stays as it is
  // until ForgetSplitLine: the delimited reader then cuts it in place.
  void SetPaddedLines(bool padded) { paddedLines_ = padded; }
  // Says what the engine's line bytes are (WellFormedUtf8 until called).
  void SetLineBytes(LineBytes kind, std::string codePage = {});
  // Whether the line bytes are UTF-8 (well-formed or not), rather than in a code page.
  bool LinesAreUtf8() const { return lineBytes_ != LineBytes::CodePage; }
  // Whether the lines are cut into delimited fields (ftCSV).
  bool Delimited() const { return fileType_ == ftCSV; }

  // The delimiter as the line bytes hold it (after SetLineBytes), for LineIndex::JoinQuotedLines.
  const std::string& DelimiterBytes() const { return delimiterBytes_; }
  // For delimited text, once `index` has joined its quoted lines: reads the lines whose quote is never
  // closed as they are written, and notes both kinds of line.
  void NoteQuotedLines(const LineIndex& index);
  // Notes that the file's bytes are not all well-formed UTF-8, the first ill-formed one being on
  // physical line `line` (from 1): `marked` files read each ill-formed part as U+FFFD, the others are
  // read in `codePage`.
  void NoteIllFormedUtf8(std::int64_t line, bool marked, std::string_view codePage);
  void AddNote(std::int64_t line, std::string message) { notes_.push_back({line, std::move(message)}); }

 private:
  // The delimited reader's fields of `line`, split once however many are read.
  const tools::CsvLineTokenizer& SplitLine(std::int64_t line, std::string_view text);
  // The field text of (line, C, W), well-formed UTF-8; valid until the next call.
  std::string_view FieldText(std::int64_t line, int C, int W);
  // Field C of a delimited line, as the line's bytes hold it.
  std::string_view DelimitedField(std::int64_t line, int C);
  // FieldText for fixed-width lines and lines that may not be well-formed UTF-8.
  std::string_view CheckedFieldText(std::int64_t line, int C, int W);
  // Characters or bytes of `line`.
  std::size_t LengthOf(std::string_view line) const;

  impFileType fileType_;               // ftCSV or ftFix
  TextUnit unit_;                      // what positions and lengths count
  std::string delimiter_;              // the ftCSV delimiter, UTF-8
  std::string delimiterBytes_;         // the delimiter as the line bytes hold it
  std::vector<std::size_t> linesAsWritten_;  // lines whose quote is never closed, in order
  std::vector<ReadingNote> notes_;     // what the user should know of how the file was read
  tools::CsvLineTokenizer tokenizer_;  // the fields of the last delimited line split
  mutable std::int64_t splitLine_ = -1;  // the line the tokeniser holds, -1 for none
  bool paddedLines_ = false;             // the engine's lines may be cut in place (SetPaddedLines)
  std::string sanitized_;              // a field text made of bytes that were not well-formed UTF-8
  LineBytes lineBytes_ = LineBytes::WellFormedUtf8;  // what the line bytes are
  std::string codePage_;               // the code page of LineBytes::CodePage
};

// Raises EImporterException "Impossible d'ouvrir le fichier \"%s\". %s" with the absolute path and the
// system's reason for the error number `error`.
[[noreturn]] void RaiseCannotOpen(const std::string& path, int error);

// Raises EImporterException "Le fichier \"%s\" a changé pendant sa lecture" with the absolute path.
[[noreturn]] void RaiseFileChanged(const std::string& path);

// Opens `path` as a text source of `fileType` (ftCSV or ftFix) with `engine`: eeFileRead reads and
// decodes it now, eeMemoryMap maps and indexes it (a missing or empty file gives no line, without
// error); both throw EImporterException "Impossible d'ouvrir le fichier \"%s\". %s" for a file they
// cannot open or read (a directory, no permission);
// a spreadsheet engine loads nothing (NothingLoadedSource). `delimiterUtf8` is the ftCSV delimiter.
// `indexParts` of 2 lets eeMemoryMap index the file on two threads. Throws std::invalid_argument for
// ftExcel, which no text source reads.
std::unique_ptr<Source> OpenTextSource(const std::string& path, impFileType fileType, impEngine engine,
                                       const std::string& delimiterUtf8, const FormatSettings& settings,
                                       std::size_t indexParts = 1);

}  // namespace quarvel::importer
