#pragma once
// Reads a worksheet part inflated whole, in place: the rows are parsed straight from the inflated
// bytes, without a copy per tag or cell, and a large sheet is cut at a row in its middle so that its
// second half is parsed on a second core while the first is built. The usual forms of rows and cells
// are read here; at the first form that is not (a comment, a CDATA section, an unknown element, an
// ill-formed tag, a value that is not what its type says), the token scanner of xlsx_sheet_scanner.h
// takes over from there, so that any part gives the cells, or the error, that the token scanner gives
// alone.

#include <string_view>

#include "importer/sources/whole_inflate.h"
#include "importer/sources/workbook.h"
#include "importer/sources/xlsx_sheet_cell.h"

namespace quarvel::importer {

// Which ways a sheet took through the reader (the cells are the same whichever it took).
struct XlsxSheetReading {
  static constexpr std::size_t kNone = std::string_view::npos;
  std::size_t split = kNone;     // offset of the row where the second half was started; kNone if not cut
  bool halvesJoined = false;     // the first half ended at that row, and the second half was used
  std::size_t handover = kNone;  // offset from which the token scanner read on; kNone if it did not
};

// Reads the worksheet in `bytes` into the builder's selected sheet, giving back the memory of the
// bytes as they are read; `reading` tells the ways taken as they are taken (an error included).
// Throws XmlScanError for ill-formed XML, WorkbookFormatError for the rest.
void ReadXlsxSheetInMemory(InflatedBytes& bytes, const XlsxSheetContext& sheet, WorkbookBuilder& builder,
                           XlsxSheetReading& reading);

// The smallest part of rows (in bytes) that is worth cutting in two halves read on two cores.
inline constexpr std::size_t kXlsxSplitMinimum = std::size_t{256} << 10;

// Where the second half's first row is looked for, the rows running from `rowsBegin` to `size`: at
// nine twentieths of their bytes, as the thread that builds the first half then makes the second
// half's builder calls too, as they come, which cost about a third as much as parsing and recording
// them.
inline std::size_t XlsxSplitSearchStart(std::size_t rowsBegin, std::size_t size) {
  return rowsBegin + (size - rowsBegin) / 20 * 9;
}

}  // namespace quarvel::importer
