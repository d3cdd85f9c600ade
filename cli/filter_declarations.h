#pragma once
// The declarations made before a filter is loaded by the commands that study a filter rather than
// serve one analysis (check, explain): the fields of an analysis with their types, and, for whatever
// else the filter names, its levels and fields as text fields, so that the load succeeds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "importer/filter_check.h"
#include "importer/importer.h"

namespace quarvel::cli {

// A field that an analysis declares.
struct DeclaredField {
  std::string_view level;        // its level
  std::string_view name;         // its name
  importer::impFieldType type;   // its type
  std::int32_t maxLength;        // string values are cut to this many characters when above 0
  bool required;                 // the analysis needs a zone that reads it
};

// The fields of "tous-labels" or "un-label"; none for any other name.
std::span<const DeclaredField> AnalysisFields(std::string_view analysis);

// `fields` declared as the analysis `analysis` would, for the lint.
importer::AnalysisDeclarations LintDeclarations(std::string_view analysis, std::span<const DeclaredField> fields);

// Declares `fields`, then every field that the zones of the filter file `filterPath` hold and that is
// not declared yet, as a text field of its zone's level. Without `fields`, the levels the zones name
// are declared too; with them, only the analysis's own levels exist. A file that cannot be read or
// parsed declares nothing more: loading it then says what is wrong.
void DeclareForFilter(importer::TImporter& importer, const std::string& filterPath,
                      std::span<const DeclaredField> fields);

}  // namespace quarvel::cli
