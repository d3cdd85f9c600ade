#pragma once
// The shared string table of an xlsx workbook into the builder, in file order:
//   sst -> si* ; si -> t | (r -> t)* ; phonetic runs (rPh) left out; "_xHHHH_" escapes unescaped.
// Read by the token scanner, or, when the part is inflated whole, item by item in place while the
// items have their usual form <si><t>text</t></si>; from the first that has another, the token
// scanner reads on, so that either way gives the same strings or the same error.

#include "importer/sources/whole_inflate.h"
#include "importer/sources/workbook.h"
#include "importer/sources/xml_scanner.h"

namespace quarvel::importer {

// Reads the table from `scanner`. Throws XmlScanError for ill-formed XML.
void ScanSharedStrings(XmlScanner& scanner, WorkbookBuilder& builder);

// Reads the table in `bytes`, giving back their memory as they are read. Throws XmlScanError for
// ill-formed XML.
void ReadSharedStringsInMemory(InflatedBytes& bytes, WorkbookBuilder& builder);

}  // namespace quarvel::importer
