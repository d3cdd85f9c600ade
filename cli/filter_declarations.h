#pragma once
// The declarations made before a filter is loaded by the commands that study a filter rather than
// serve one analysis (check, explain): the fields of an analysis with their types, and, for whatever
// else the filter names, its fields as text fields, so that the load succeeds.

#include <string_view>

#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

// The analysis `analysis` ("tous-labels", "un-label") as the lint checks a filter against it.
importer::AnalysisDeclarations LintDeclarations(std::string_view analysis);

// Declares the fields of `analysis`, and has the next filter load declare every other field it meets
// as a text field of its zone's level. Without an analysis (an empty or unknown name), the load
// declares the levels the zones name too; with one, only the analysis's own levels exist.
void DeclareForStudy(importer::TImporter& importer, std::string_view analysis);

}  // namespace quarvel::cli
