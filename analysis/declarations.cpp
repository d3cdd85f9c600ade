/*
 * Maps an analysis name to its constant field table and declares that table's fields on an
 * importer, creating each parentless level the first time it is met.
 */
#include "analysis/declarations.h"

namespace quarvel::analysis {

std::span<const DeclaredField> AnalysisFields(std::string_view analysis) {
  if (analysis == "tous-labels") return kLabelTotalsFields;
  if (analysis == "un-label") return kLabelSalesFields;
  return {};
}

void DeclareFields(importer::TImporter& importer, std::span<const DeclaredField> fields, const FieldLink& link) {
  for (const DeclaredField& field : fields) {
    // An existing level is reused, so fields that share a level all land on it.
    importer::TImpLevel* level = importer::FindLevel(importer, field.level);
    if (level == nullptr) level = importer.AddLevel(nullptr, field.level);
    importer.AddFieldDef(level, field.name, field.type, link ? link(field.name) : nullptr, field.maxLength);
  }
}

}  // namespace quarvel::analysis
