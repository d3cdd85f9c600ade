#include "cli/filter_declarations.h"

#include <array>

#include <pugixml.hpp>

#include "tools/text_functions.h"

namespace quarvel::cli {

namespace {

using importer::TImporter;

constexpr std::array<DeclaredField, 2> kLabelTotalsFields{{
    {"sales", "label", importer::iftString, 100, true},
    {"sales", "amount", importer::iftFloat, 0, true},
}};

constexpr std::array<DeclaredField, 7> kLabelSalesFields{{
    {"sales", "label", importer::iftString, 100, true},
    {"sales", "amount", importer::iftFloat, 0, true},
    {"sales", "artist", importer::iftString, 100, true},
    {"sales", "album", importer::iftString, 100, true},
    {"sales", "piste", importer::iftString, 100, true},
    {"sales", "isrc", importer::iftString, 20, true},
    {"sales", "qte", importer::iftInteger, 0, true},
}};

importer::TImpLevel* FindLevel(const TImporter& importer, std::string_view name) {
  for (const auto& level : importer.GetLevels()) {
    if (level->fname == name) return level.get();
  }
  return nullptr;
}

importer::TImpLevel* Level(TImporter& importer, std::string_view name) {
  importer::TImpLevel* level = FindLevel(importer, name);
  return level != nullptr ? level : importer.AddLevel(nullptr, name);
}

bool HasField(const TImporter& importer, std::string_view loweredName) {
  for (const auto& def : importer.GetFieldDefs()) {
    if (def->fname == loweredName) return true;
  }
  return false;
}

// Declares, as text fields, the undeclared fields of the zones of `zones` whose level is "none"
// (`noneLevel`) or is not; with `newLevels`, the levels they name too, else only those of zones
// whose level is declared.
void DeclareZoneFields(TImporter& importer, pugi::xml_node zones, bool noneLevel, bool newLevels) {
  for (const pugi::xml_node zone : zones.children("zone")) {
    const pugi::xml_attribute levelName = zone.attribute("level");
    if (!levelName || (std::string_view(levelName.value()) == "none") != noneLevel) continue;
    importer::TImpLevel* level = newLevels ? Level(importer, levelName.value()) : FindLevel(importer, levelName.value());
    if (level == nullptr) continue;
    for (const pugi::xml_node field : zone.children("field")) {
      const std::string name = tools::AsciiLower(field.attribute("name").value());
      if (!field.attribute("name") || HasField(importer, name)) continue;
      importer.AddFieldDef(level, name, importer::iftString, nullptr, 0);
    }
  }
}

}  // namespace

std::span<const DeclaredField> AnalysisFields(std::string_view analysis) {
  if (analysis == "tous-labels") return kLabelTotalsFields;
  if (analysis == "un-label") return kLabelSalesFields;
  return {};
}

importer::AnalysisDeclarations LintDeclarations(std::string_view analysis, std::span<const DeclaredField> fields) {
  importer::AnalysisDeclarations declarations{std::string(analysis), {}};
  for (const DeclaredField& field : fields) {
    declarations.fields.push_back({std::string(field.level), std::string(field.name), field.required});
  }
  return declarations;
}

void DeclareForFilter(TImporter& importer, const std::string& filterPath, std::span<const DeclaredField> fields) {
  for (const DeclaredField& field : fields) {
    importer.AddFieldDef(Level(importer, field.level), field.name, field.type, nullptr, field.maxLength);
  }
  pugi::xml_document document;
  if (!document.load_file(filterPath.c_str())) return;
  // The zones of the level "none" may hold fields of any level: theirs are declared last. The levels
  // of an analysis are its own: a zone of another level fails the load as it would in the analysis.
  for (const bool noneLevel : {false, true}) {
    for (const pugi::xml_node zones : document.document_element().children("zones")) {
      DeclareZoneFields(importer, zones, noneLevel, fields.empty());
    }
  }
}

}  // namespace quarvel::cli
