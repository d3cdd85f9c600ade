/*
 * Builds the importer's declared model and small lookups around it. The constructor installs an
 * empty source and the level "none", so Levels always starts with it. AddLevel and AddFieldDef
 * reject a taken name, then append a heap-owned object and return a raw pointer to it, which stays
 * valid as the vectors grow. LoadFilter forgets the scripts' resolved names, then hands the file
 * to a FilterLoader. TabNames, FindLevel and StatusName read the model or the source without
 * changing them.
 */
#include "importer/importer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "importer/filter_loader.h"
#include "importer/importer_exception.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

TImporter::TImporter(FormatSettings formatSettings)
    : fFormatSettings(std::move(formatSettings)), fSource(std::make_unique<NothingLoadedSource>()) {
  // Since "none" is declared here, a later AddLevel of "none" raises.
  AddLevel(nullptr, "none");
}

TImporter::~TImporter() = default;

TImpLevel* TImporter::AddLevel(TImpLevel* AParent, std::string_view AName) {
  const bool taken =
      std::any_of(Levels.begin(), Levels.end(), [&](const auto& level) { return level->fname == AName; });
  // The scan compares names exactly, so "Doc" and "doc" are two levels.
  if (taken) RaiseImporterError("Le niveau \"{}\" existe déjà", AName);
  auto level = std::make_unique<TImpLevel>();
  level->fname = AName;
  level->fParent = AParent;
  Levels.push_back(std::move(level));
  return Levels.back().get();
}

TImpFieldDef* TImporter::AddFieldDef(TImpLevel* ALevel, std::string_view AName, impFieldType AType, void* ALink,
                                     std::int32_t AMaxLength) {
  // Lowered before the check, so "Amount" and "amount" collide whatever their level.
  std::string name = tools::AsciiLower(AName);
  const bool taken =
      std::any_of(FieldDefs.begin(), FieldDefs.end(), [&](const auto& def) { return def->fname == name; });
  if (taken) RaiseImporterError("Champ {} dupliqué", name);
  auto def = std::make_unique<TImpFieldDef>();
  def->fname = std::move(name);
  def->ftype = AType;
  def->flevel = ALevel;
  def->fFieldLink = ALink;
  def->fMaxLength = AMaxLength;
  FieldDefs.push_back(std::move(def));
  return FieldDefs.back().get();
}

std::vector<std::string> TImporter::TabNames() const {
  std::vector<std::string> names;
  for (int tab = 0; tab < fSource->TabCount(); ++tab) {
    // A text source's tab is named "N/A", as status_tabname names it during a run.
    names.push_back(FileType == ftExcel ? fSource->TabName(tab) : "N/A");
  }
  return names;
}

TImpLevel* FindLevel(const TImporter& importer, std::string_view name) {
  for (const auto& level : importer.GetLevels()) {
    if (level->fname == name) return level.get();
  }
  return nullptr;
}

std::string_view StatusName(impProcessResultStatus status) {
  static constexpr std::array<std::string_view, 5> kNames{"prsOk", "prsUserAbort", "prsHeadersNotFound",
                                                          "prsFatalError", "prsNothingImported"};
  // The array follows the enum's order; at() throws std::out_of_range for a value outside the
  // five.
  return kNames.at(status);
}

SeenElement TImporter::LoadFilter(const std::string& AFileName) {
  // The scripts' names resolve against the zone fields, which the filter adds to.
  fScripts.ForgetNames();
  return FilterLoader(*this).Load(AFileName);
}

}  // namespace quarvel::importer
