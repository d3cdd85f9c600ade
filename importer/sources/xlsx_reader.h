#pragma once
// Office Open XML workbooks (.xlsx) read into the workbook model. The zip container is read with
// libzip; the small parts (package and workbook relationships, workbook.xml, styles.xml) are read
// whole with pugixml, while the shared strings and each sheet are scanned in one streaming pass as
// they are inflated, so memory grows with the cells kept, never with the size of the XML.
//
// Limits, each an error naming what is wrong: a part read whole may not inflate past 64 MiB, a
// streamed part past 4 GiB, one tag or text run past 64 MiB; a declared dimension or a cell reference
// must lie in the grid of 1,048,576 rows and 16,384 columns; and the model holds at most 2^25 cells
// and 1 GiB of text for the whole workbook (see workbook.h).

#include <string>

#include "importer/sources/workbook.h"

namespace quarvel::importer {

// Reads the xlsx workbook at `path`: sheets in the workbook's order with their names, shared and
// inline strings (rich text runs joined), the number formats of the cell styles, the date system,
// and every cell (types s, str, inlineStr, b, e, n, d; formulas with their cached results). Throws
// WorkbookFormatError with a French reason (the file's name is left to the caller): not a zip
// archive, a missing part, ill-formed XML, a value that is not what its type says, a limit passed.
Workbook ReadXlsxWorkbook(const std::string& path);

}  // namespace quarvel::importer
