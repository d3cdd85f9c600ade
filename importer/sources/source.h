#pragma once
// A statement file opened for reading: what the import run asks of it, whatever the file's kind.
// A text file is one tab of lines; a workbook is one tab per sheet (possibly none). Lines and tabs
// count from 0; columns, delimited fields and fixed-width positions count from 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "importer/value.h"

namespace quarvel::importer {

// How a file was read, where the user may not expect it: not an error, but something that changes
// what the file's lines give (its encoding chosen, a quote never closed, positions that count bytes).
struct ReadingNote {
  std::int64_t line;    // the physical line (from 1) where it shows first
  std::string message;  // what the user reads, in French, without the file's name
};

// The five readers share one contract: each writes the value found at (line, C, W) of the selected
// tab into `result`, except where the source's rules leave the result unchanged (the caller puts the
// field's default value there first). A reader never throws for a missing cell or field; a date text
// whose parts form no date throws EConvertError from ParseDateValue.
class Source {
 public:
  virtual ~Source() = default;

  // Number of tabs: 1 for a text file, the number of sheets for a workbook (0 when it has none).
  virtual int TabCount() const = 0;
  // Name of tab `tab` (0 <= tab < TabCount()).
  virtual std::string TabName(int tab) const = 0;
  // Makes `tab` the tab that MaxLigne, the readers and LastColumn work on.
  virtual void SelectTab(int tab) = 0;
  // Index of the last line of the selected tab; -1 when it has no line.
  virtual std::int64_t MaxLigne() const = 0;

  // The cell or field as text (a text source gives the empty text for a missing field).
  virtual void CellAsString(std::int64_t line, int C, int W, TypedValue& result) = 0;
  // The cell or field as a floating number.
  virtual void CellAsFloat(std::int64_t line, int C, int W, TypedValue& result) = 0;
  // The cell or field as an integer.
  virtual void CellAsInteger(std::int64_t line, int C, int W, TypedValue& result) = 0;
  // The cell or field as a date.
  virtual void CellAsDate(std::int64_t line, int C, int W, TypedValue& result) = 0;
  // The cell or field as a boolean.
  virtual void CellAsBoolean(std::int64_t line, int C, int W, TypedValue& result) = 0;

  // The cell or field as text, viewed where the source holds it, for a test that needs no copy of it;
  // false when the source has no such view (the caller then reads CellAsString). The view is
  // well-formed UTF-8 and holds until the next call on the source.
  virtual bool CellTextView(std::int64_t, int, int, std::string_view&) { return false; }

  // Last column of `line`: for a workbook the number of the sheet's last column, for delimited text
  // an upper bound of the number of fields, for fixed-width text the line's last position.
  virtual int LastColumn(std::int64_t line) = 0;

  // The first physical line (from 0) whose text holds a NUL character, -1 when none does or for a
  // workbook.
  virtual std::int64_t FirstLineWithNul() const { return -1; }

  // The physical line (from 0) on which `line` of the selected tab starts: a line of delimited text
  // may take several (a quoted field across line breaks), and messages count physical lines.
  virtual std::int64_t FirstPhysicalLine(std::int64_t line) const { return line; }

  // What the user should know of how the file was read, in the order of the lines.
  virtual std::vector<ReadingNote> ReadingNotes() const { return {}; }

  // Another reader of the same loaded file, which another thread may use while this one is read:
  // what a reader needs of the file is shared, its buffers are its own. None when the source cannot
  // be shared.
  virtual std::unique_ptr<Source> Share() const { return nullptr; }

  // Called when the import of the file ends; a source that holds the file open lets it go here and
  // has no line afterwards. Sources that hold nothing of the file keep their content.
  virtual void Release() {}
};

// What a text statement holds when it is read with a spreadsheet engine: nothing. One tab, no line,
// every reader leaves the result unchanged and every line's last column is 0.
class NothingLoadedSource final : public Source {
 public:
  int TabCount() const override { return 1; }
  std::string TabName(int) const override { return "N/A"; }
  void SelectTab(int) override {}
  std::int64_t MaxLigne() const override { return -1; }
  void CellAsString(std::int64_t, int, int, TypedValue&) override {}
  void CellAsFloat(std::int64_t, int, int, TypedValue&) override {}
  void CellAsInteger(std::int64_t, int, int, TypedValue&) override {}
  void CellAsDate(std::int64_t, int, int, TypedValue&) override {}
  void CellAsBoolean(std::int64_t, int, int, TypedValue&) override {}
  int LastColumn(std::int64_t) override { return 0; }
};

}  // namespace quarvel::importer
