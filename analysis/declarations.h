#pragma once
// The levels and fields that each analysis declares before it loads its filter: one table per
// analysis, read by the windows, by `import` without declarations, by `check --for` and by `explain`.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "importer/importer.h"

namespace quarvel::analysis {

// A field that an analysis declares.
struct DeclaredField {
  std::string_view level;        // its level, declared without parent
  std::string_view name;         // its name
  importer::impFieldType type;   // its type
  std::int32_t maxLength;        // string values are cut to this many characters when above 0
  bool required;                 // the analysis needs a zone that reads it
};

// The fields of the all-labels analysis ("tous-labels").
inline constexpr std::array<DeclaredField, 2> kLabelTotalsFields{{
    {"sales", "label", importer::iftString, 100, true},
    {"sales", "amount", importer::iftFloat, 0, true},
}};

// The fields of the one-label analysis ("un-label").
inline constexpr std::array<DeclaredField, 7> kLabelSalesFields{{
    {"sales", "label", importer::iftString, 100, true},
    {"sales", "amount", importer::iftFloat, 0, true},
    {"sales", "artist", importer::iftString, 100, true},
    {"sales", "album", importer::iftString, 100, true},
    {"sales", "piste", importer::iftString, 100, true},
    {"sales", "isrc", importer::iftString, 20, true},
    {"sales", "qte", importer::iftInteger, 0, true},
}};

// The link a field definition carries to where the analysis stores its values; null for none.
using FieldLink = std::function<void*(std::string_view fieldName)>;

// The fields of the analysis as the command line names it ("tous-labels", "un-label"); none for any
// other name.
std::span<const DeclaredField> AnalysisFields(std::string_view analysis);

// Declares `fields`, and their levels when the importer does not have them yet; each field gets the
// link `link` gives it (none without `link`).
void DeclareFields(importer::TImporter& importer, std::span<const DeclaredField> fields, const FieldLink& link = {});

}  // namespace quarvel::analysis
