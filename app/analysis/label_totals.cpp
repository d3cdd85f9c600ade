/*
 * Adds up the amount of each posted sales record per label over a list of statement files, and
 * writes the totals as semicolon-separated lines. RunLabelTotals declares the fields and loads the
 * filter, then lets RunFiles import every file. The post callback adds each record's amount to its
 * label's entry in a float hash. The lines are built and written only when every file ends with
 * prsOk.
 */
#include "app/analysis/label_totals.h"

#include <fstream>

#include <fmt/format.h>

#include "app/analysis/column_values.h"
#include "importer/importer_exception.h"
#include "importer/sources/text_decoder.h"
#include "tools/float_hash.h"

namespace quarvel::app {

namespace {

using importer::TImporter;
using importer::TImpZoneField;
using importer::TypedValue;

void DeclareFields(TImporter& importer) {
  importer::TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  importer.AddFieldDef(sales, "label", importer::iftString, nullptr, 100);
  importer.AddFieldDef(sales, "amount", importer::iftFloat, nullptr, 0);
}

// The last zone field of the importer that reads the field definition `name`, or none.
const TImpZoneField* ZoneFieldNamed(const TImporter& importer, std::string_view name) {
  const TImpZoneField* found = nullptr;
  for (const auto& field : importer.ZoneFields) {
    // There is no break, so when several zone fields read the same definition, the last one wins.
    if (field->fFieldDef->fname == name) found = field.get();
  }
  return found;
}

void WriteLines(const std::vector<std::string>& lines, const std::string& path, const std::string& codePage) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  bytes = importer::EncodeCodePage(bytes, codePage);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The state is tested after close, so a failure while flushing the bytes raises an error too.
  if (!out) importer::RaiseImporterError("Impossible d'écrire le fichier \"{}\"", path);
}

}  // namespace

LabelTotals RunLabelTotals(const std::vector<std::string>& files, const std::string& filterPath,
                           const std::string& resultPath, const importer::FormatSettings& settings,
                           const RunObserver& observer) {
  TImporter importer(settings);
  DeclareFields(importer);
  importer.LoadFilter(filterPath);

  tools::tFloatHash sums;
  const TImpZoneField* zfAmount = nullptr;
  const TImpZoneField* zfLabel = nullptr;
  // This runs at each file's headers because zone fields are found per file. Until then both
  // pointers stay null and post adds nothing.
  const auto onHeadersFound = [&](TImporter& sender) {
    zfAmount = ZoneFieldNamed(sender, "amount");
    zfLabel = ZoneFieldNamed(sender, "label");
  };
  const auto post = [&](TImporter&, const importer::TImpZone&) {
    if (zfAmount == nullptr || zfLabel == nullptr) return;
    if (importer::IsNull(zfAmount->Value) || importer::IsNull(zfLabel->Value)) return;
    // The standard text of a string is the string itself: a label read as text is its key uncopied.
    const std::string* text = std::get_if<std::string>(&zfLabel->Value);
    // A label of another kind, such as a number, is keyed by its standard text, so equal texts
    // share one sum.
    const std::string other = text == nullptr ? importer::StandardText(zfLabel->Value, settings) : std::string();
    const std::string_view key = text != nullptr ? std::string_view(*text) : std::string_view(other);
    // With "A" already at 2.5, a record of 1.5 stores 4.
    sums.SetValue(key, sums.GetValue(key) + NumberOf(zfAmount->Value, settings));
  };

  LabelTotals totals{RunFiles(importer, files, onHeadersFound, post, observer), {}};
  // On failure nothing is written, and the lines hold only the failure line.
  if (totals.lastResult != importer::prsOk) {
    totals.lines.push_back(FailureLine(totals.lastResult));
    return totals;
  }
  totals.lines.emplace_back("Label;Montant");
  std::string label;
  for (int i = 0; i < sums.Count(); ++i) {
    const double sum = sums.GetIndexed(i, label);
    totals.lines.push_back(label + ";" + importer::FloatToStandardText(sum, settings));
  }
  WriteLines(totals.lines, resultPath, settings.codePage);
  return totals;
}

}  // namespace quarvel::app
