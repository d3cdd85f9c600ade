#include "analysis/label_sales.h"

#include <algorithm>

#include "analysis/column_values.h"
#include "tools/text_functions.h"

namespace quarvel::analysis {

namespace {

using importer::TImporter;
using importer::TImpZoneField;
using importer::TypedValue;

// A column of the sales table, which a field definition links to.
struct SaleColumn {
  std::optional<std::string> SaleRow::*text = nullptr;  // a text column, or
  std::optional<double> SaleRow::*number = nullptr;      // a floating-number column, or
  std::optional<std::int64_t> SaleRow::*integer = nullptr;  // an integer column
  int size = 0;                                          // characters kept in a text column
};

const SaleColumn kArtiste{&SaleRow::artiste, nullptr, nullptr, 100};
const SaleColumn kAlbum{&SaleRow::album, nullptr, nullptr, 100};
const SaleColumn kPiste{&SaleRow::piste, nullptr, nullptr, 100};
const SaleColumn kAmount{nullptr, &SaleRow::amount, nullptr, 0};
const SaleColumn kIsrc{&SaleRow::isrc, nullptr, nullptr, 20};
const SaleColumn kQte{nullptr, nullptr, &SaleRow::qte, 0};

void* LinkTo(const SaleColumn& column) { return const_cast<SaleColumn*>(&column); }

}  // namespace

void DeclareLabelSalesFields(TImporter& importer) {
  importer::TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  importer.AddFieldDef(sales, "label", importer::iftString, nullptr, 100);
  importer.AddFieldDef(sales, "amount", importer::iftFloat, LinkTo(kAmount), 0);
  importer.AddFieldDef(sales, "artist", importer::iftString, LinkTo(kArtiste), 100);
  importer.AddFieldDef(sales, "album", importer::iftString, LinkTo(kAlbum), 100);
  importer.AddFieldDef(sales, "piste", importer::iftString, LinkTo(kPiste), 100);
  importer.AddFieldDef(sales, "isrc", importer::iftString, LinkTo(kIsrc), 20);
  importer.AddFieldDef(sales, "qte", importer::iftInteger, LinkTo(kQte), 0);
}

namespace {

// Stores a field's value into the column its field definition links to, converted to its type.
void Store(const SaleColumn& column, const TypedValue& value, SaleRow& row,
           const importer::FormatSettings& settings) {
  if (column.text != nullptr) {
    row.*column.text = std::string(tools::FirstCharacters(importer::StandardText(value, settings), column.size));
  }
  if (column.number != nullptr) row.*column.number = NumberOf(value, settings);
  if (column.integer != nullptr) row.*column.integer = IntegerOf(value, settings);
}

}  // namespace

importer::impProcessResultStatus RunSalesQuery(const SalesQuery& query, const std::vector<std::string>& files,
                                               const std::string& filterPath,
                                               const importer::FormatSettings& settings, const RunObserver& observer) {
  TImporter importer(settings);
  DeclareLabelSalesFields(importer);
  importer.LoadFilter(filterPath);
  if (query.filterLoaded) query.filterLoaded();

  const TImpZoneField* zfLabel = nullptr;
  const FieldBinding binding{[&](const TImporter& sender) {
                               for (const auto& field : sender.ZoneFields) {
                                 if (field->fFieldDef->fname == "label") zfLabel = field.get();
                               }
                             },
                             false};
  const auto post = [&](TImporter&, const importer::TImpZone& zone) {
    if (zfLabel == nullptr) return;
    const std::string* value = std::get_if<std::string>(&zfLabel->Value);
    if (value == nullptr || *value != query.label()) return;
    SaleRow row;
    for (const TImpZoneField* field : zone.fFields) {
      const auto* column = static_cast<const SaleColumn*>(field->fFieldDef->fFieldLink);
      if (column != nullptr && !importer::IsNull(field->Value)) Store(*column, field->Value, row, settings);
    }
    query.rowFound(std::move(row));
  };
  return RunFiles(importer, files, binding, post, observer);
}

LabelSales RunLabelSales(const std::string& label, const std::vector<std::string>& files,
                         const std::string& filterPath, const importer::FormatSettings& settings,
                         const RunObserver& observer) {
  LabelSales sales{importer::prsOk, {}, {}};
  const SalesQuery query{[&label] { return label; }, [&sales](SaleRow row) { sales.rows.push_back(std::move(row)); },
                         {}};
  sales.lastResult = RunSalesQuery(query, files, filterPath, settings, observer);
  sales.line = FailureLine(sales.lastResult);
  // Rows were gathered in the order found; the table lists the last found first.
  std::reverse(sales.rows.begin(), sales.rows.end());
  return sales;
}

}  // namespace quarvel::analysis
