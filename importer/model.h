#pragma once
// The import engine's model: levels, field definitions, zones, zone fields, newrec conditions, helpers
// and lookup tables, owned by the importer.

#include "importer/value.h"

namespace quarvel::importer {

// Values of every enumeration in declaration order (the first is 0). impFieldType is in value.h.
enum impFileType { ftExcel, ftCSV, ftFix };
enum impEngine { eeXlsRW, eeCx, eeFileRead, eeMemoryMap };
enum impNewrecConditionType { nrctRegex, nrctAlways, nrctChange, nrctNever, nrctEmpty };
enum impNewrecOperator { nroAnd, nroOr };
enum impHelpersWhen { hwNone, hwAfterHeaderRead, hwAfterRead, hwBeforePost, hwUserDefined, hwBeforeCheckActive };
enum impHelpersType {
  htRegex, htLower, htUpper, htTrim, htRound2, htRound8, htEval, htRegexEval, htRegexElse, htUserDefined,
  htLookup, htSplit
};
enum impCheckType { ctNone, ctRegex, ctChange, ctRegexCol };
enum impFailAction { faNull, faEmpty, faIgnoreRec, faIgnoreTab, faFatalError };
enum impKeyType { ktNone, ktPrimary, ktUnique, ktFallback };
enum impZoneType { ztSheetSwitch };

}  // namespace quarvel::importer
