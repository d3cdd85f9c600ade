#pragma once
// Excel 97-2003 workbooks (.xls): the BIFF8 record stream "Workbook" inside an OLE2 compound file,
// read once from start to end into the workbook model.
//
// The workbook globals give the date system (DATEMODE), number formats (FORMAT), cell styles (XF),
// shared strings (SST and its CONTINUE records) and the sheet list (BOUNDSHEET). Each worksheet's
// substream gives its dimension, rows and cells: NUMBER, RK, MULRK, LABEL, RSTRING, LABELSST, BLANK,
// MULBLANK, BOOLERR, and FORMULA with its cached result (a text result in the STRING record that
// follows). Chart, macro and dialog sheets are listed as sheets without cells. BIFF5 and older
// workbooks are refused. A file that is a bare BIFF record stream, without the compound file around
// it, is recognised too: read when it is BIFF8, refused with its version otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "importer/sources/workbook.h"

namespace quarvel::importer {

// True when `bytes` (the start of a file, 8 bytes are enough) begin an xls workbook: a compound file,
// or a bare BIFF record stream of any version.
bool HasXlsSignature(const std::uint8_t* bytes, std::size_t size);

// Reads the xls workbook at `path`. Throws WorkbookFormatError with a French reason (the file's name
// is left to the caller): not a compound file, a damaged container, no "Workbook" stream, a BIFF
// version other than 8, a record that runs past its stream...
Workbook ReadXlsWorkbook(const std::string& path);

// Reads an xls workbook held in memory; same errors.
Workbook ReadXlsWorkbookBytes(std::vector<std::uint8_t> bytes);

}  // namespace quarvel::importer
