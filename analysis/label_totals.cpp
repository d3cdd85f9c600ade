#include "analysis/label_totals.h"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "analysis/column_values.h"
#include "importer/importer_exception.h"
#include "importer/sources/text_decoder.h"
#include "tools/float_hash.h"

namespace quarvel::analysis {

namespace {

using importer::TImporter;
using importer::TImpZoneField;
using importer::TypedValue;

// The last zone field of the importer that reads the field definition `name`, or none.
const TImpZoneField* ZoneFieldNamed(const TImporter& importer, std::string_view name) {
  const TImpZoneField* found = nullptr;
  for (const auto& field : importer.ZoneFields) {
    if (field->fFieldDef->fname == name) found = field.get();
  }
  return found;
}

// True when every character of `text` has a place in the 8-bit `codePage`.
bool FitsCodePage(std::string_view text, std::string_view codePage) {
  return importer::DecodeCodePage(importer::EncodeCodePage(text, codePage), codePage) == text;
}

void WriteLines(const std::vector<std::string>& lines, const std::string& path, const std::string& codePage) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = ResultFileBytes(lines, codePage);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) importer::RaiseImporterError("Impossible d'écrire le fichier \"{}\"", path);
}

}  // namespace

void DeclareLabelTotalsFields(TImporter& importer) {
  importer::TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  importer.AddFieldDef(sales, "label", importer::iftString, nullptr, 100);
  importer.AddFieldDef(sales, "amount", importer::iftFloat, nullptr, 0);
}

std::string ResultFileBytes(const std::vector<std::string>& lines, const std::string& codePage) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // A label the code page cannot hold would turn into "?" and could merge with another label.
  if (FitsCodePage(text, codePage)) return importer::EncodeCodePage(text, codePage);
  return "\xEF\xBB\xBF" + text;
}

std::vector<LabelSum> TopLabels(const std::vector<LabelSum>& sums, std::size_t count) {
  std::vector<LabelSum> top = sums;
  std::stable_sort(top.begin(), top.end(), [](const LabelSum& a, const LabelSum& b) { return a.sum > b.sum; });
  if (top.size() > count) top.resize(count);
  return top;
}

LabelTotals RunLabelTotals(const std::vector<std::string>& files, const std::string& filterPath,
                           const std::string& resultPath, const importer::FormatSettings& settings,
                           const RunObserver& observer) {
  TImporter importer(settings);
  DeclareLabelTotalsFields(importer);
  importer.LoadFilter(filterPath);

  tools::tFloatHash sums;
  const TImpZoneField* zfAmount = nullptr;
  const TImpZoneField* zfLabel = nullptr;
  // Bound as each file starts too: a filter whose columns are all fixed finds no header line.
  const FieldBinding binding{[&](const TImporter& sender) {
                               zfAmount = ZoneFieldNamed(sender, "amount");
                               zfLabel = ZoneFieldNamed(sender, "label");
                             },
                             true};
  const auto post = [&](TImporter&, const importer::TImpZone&) {
    if (zfAmount == nullptr || zfLabel == nullptr) return;
    if (importer::IsNull(zfAmount->Value) || importer::IsNull(zfLabel->Value)) return;
    // The standard text of a string is the string itself: a label read as text is its key uncopied.
    const std::string* text = std::get_if<std::string>(&zfLabel->Value);
    const std::string other = text == nullptr ? importer::StandardText(zfLabel->Value, settings) : std::string();
    const std::string_view key = text != nullptr ? std::string_view(*text) : std::string_view(other);
    sums.SetValue(key, sums.GetValue(key) + NumberOf(zfAmount->Value, settings));
  };

  LabelTotals totals{RunFiles(importer, files, binding, post, observer), {}, {}};
  if (totals.lastResult != importer::prsOk) {
    totals.lines.push_back(FailureLine(totals.lastResult));
    return totals;
  }
  totals.lines.emplace_back("Label;Montant");
  std::string label;
  for (int i = 0; i < sums.Count(); ++i) {
    const double sum = sums.GetIndexed(i, label);
    totals.lines.push_back(label + ";" + importer::FloatToStandardText(sum, settings));
    totals.sums.push_back({label, sum});
  }
  WriteLines(totals.lines, resultPath, settings.codePage);
  return totals;
}

}  // namespace quarvel::analysis
