#include "analysis/label_sales.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <unordered_set>

#include "analysis/column_values.h"
#include "analysis/declarations.h"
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
const SaleColumn kAmountColumn{nullptr, &SaleRow::amount, nullptr, 0};
const SaleColumn kIsrc{&SaleRow::isrc, nullptr, nullptr, 20};
const SaleColumn kQte{nullptr, nullptr, &SaleRow::qte, 0};

// The column of the field named `fieldName`; none for the label, which is compared, not kept.
void* ColumnOf(std::string_view fieldName) {
  constexpr std::array<std::pair<std::string_view, const SaleColumn*>, 6> kColumns{{
      {"amount", &kAmountColumn},
      {"artist", &kArtiste},
      {"album", &kAlbum},
      {"piste", &kPiste},
      {"isrc", &kIsrc},
      {"qte", &kQte},
  }};
  for (const auto& [name, column] : kColumns) {
    if (name == fieldName) return const_cast<SaleColumn*>(column);
  }
  return nullptr;
}

}  // namespace

void DeclareLabelSalesFields(TImporter& importer) { DeclareFields(importer, kLabelSalesFields, ColumnOf); }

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

namespace {

// The matching records of one file: sent as they come when the file is read on the caller's thread,
// kept until handed over otherwise.
class FileSales final : public FileRecords {
 public:
  FileSales(const SalesQuery& query, std::vector<FileAccount>& accounts, const importer::FormatSettings& settings,
            bool direct)
      : fQuery(query), fRunAccounts(accounts), fSettings(settings), fDirect(direct) {}

  void Bind(const TImporter& importer) override {
    for (const auto& field : importer.ZoneFields) {
      if (field->fFieldDef->fname == "label") fLabel = field.get();
    }
  }

  void Post(const TImporter& importer, const importer::TImpZone& zone) override {
    CountUnreadAmount(fAccount, importer, zone);
    if (fLabel == nullptr) return;
    const std::string* value = std::get_if<std::string>(&fLabel->Value);
    if (value == nullptr) return;
    if (fQuery.labelsSeen && fSeenSet.insert(*value).second) fSeen.push_back(*value);
    if (*value != fQuery.label()) return;
    SaleRow row;
    for (const TImpZoneField* field : zone.fFields) {
      const auto* column = static_cast<const SaleColumn*>(field->fFieldDef->fFieldLink);
      if (column != nullptr && !importer::IsNull(field->Value)) Store(*column, field->Value, row, fSettings);
    }
    if (fDirect) {
      fQuery.rowFound(std::move(row));
    } else {
      fRows.push_back(std::move(row));
    }
  }

  void Deliver() override {
    for (SaleRow& row : fRows) fQuery.rowFound(std::move(row));
    fRows.clear();
    if (!fSeen.empty()) fQuery.labelsSeen(fSeen);
    fSeen.clear();
    fSeenSet.clear();
    fRunAccounts.push_back(fAccount);
  }

  void Join(FileRecords& later) override {
    auto& part = dynamic_cast<FileSales&>(later);
    for (SaleRow& row : part.fRows) fRows.push_back(std::move(row));
    part.fRows.clear();
    for (std::string& label : part.fSeen) {
      if (fSeenSet.insert(label).second) fSeen.push_back(std::move(label));
    }
    part.fSeen.clear();
    part.fSeenSet.clear();
    AddLaterPart(fAccount, part.fAccount);
  }

  std::vector<std::string> Notices() const override {
    if (fAccount.unreadAmounts == 0) return {};
    return {UnreadAmountsLine(fAccount)};
  }

 private:
  const SalesQuery& fQuery;
  std::vector<FileAccount>& fRunAccounts;  // the run's accounts, one per file handed over
  const importer::FormatSettings& fSettings;
  const bool fDirect;
  const TImpZoneField* fLabel = nullptr;
  std::vector<SaleRow> fRows;
  std::vector<std::string> fSeen;             // the distinct labels met, when the query asks for them
  std::unordered_set<std::string> fSeenSet;   // the same, to look them up
  FileAccount fAccount;
};

// RunSalesQuery, with the account of each file read appended to `accounts`, in file order.
importer::impProcessResultStatus RunCountedSalesQuery(const SalesQuery& query, const std::vector<StatementFile>& files,
                                                      const importer::FormatSettings& settings,
                                                      const RunObserver& observer, std::size_t jobs,
                                                      std::vector<FileAccount>& accounts) {
  bool announced = false;
  FileReading reading;
  reading.newImporter = [&](const std::string& filter) {
    auto importer = std::make_unique<TImporter>(settings);
    DeclareLabelSalesFields(*importer);
    importer->LoadFilter(filter);
    KeepUnreadAmounts(*importer);
    if (!announced && query.filterLoaded) query.filterLoaded();
    announced = true;
    return importer;
  };
  // Rows go to the caller as they come only on its thread.
  reading.newRecords = [&](RecordsFlow flow) {
    return std::make_unique<FileSales>(query, accounts, settings, flow == RecordsFlow::Direct);
  };
  // Bound as each file starts too: a filter whose columns are all fixed finds no header line.
  reading.bindAtFileStart = true;
  reading.jobs = jobs;
  reading.joinParts = true;
  const importer::impProcessResultStatus result = RunFiles(files, reading, observer);
  for (std::size_t i = 0; i < accounts.size(); ++i) accounts[i].path = files[i].path;
  return result;
}

}  // namespace

importer::impProcessResultStatus RunSalesQuery(const SalesQuery& query, const std::vector<std::string>& files,
                                               const std::string& filterPath,
                                               const importer::FormatSettings& settings, const RunObserver& observer,
                                               std::size_t jobs) {
  return RunSalesQuery(query, WithFilter(files, filterPath), settings, observer, jobs);
}

importer::impProcessResultStatus RunSalesQuery(const SalesQuery& query, const std::vector<StatementFile>& files,
                                               const importer::FormatSettings& settings, const RunObserver& observer,
                                               std::size_t jobs) {
  std::vector<FileAccount> accounts;
  return RunCountedSalesQuery(query, files, settings, observer, jobs, accounts);
}

LabelSales RunLabelSales(const std::string& label, const std::vector<std::string>& files,
                         const std::string& filterPath, const importer::FormatSettings& settings,
                         const RunObserver& observer, std::size_t jobs) {
  return RunLabelSales(label, WithFilter(files, filterPath), settings, observer, jobs);
}

LabelSales RunLabelSales(const std::string& label, const std::vector<StatementFile>& files,
                         const importer::FormatSettings& settings, const RunObserver& observer,
                         std::size_t jobs) {
  LabelSales sales{importer::prsOk, {}, {}, {}};
  const SalesQuery query{[&label] { return label; }, [&sales](SaleRow row) { sales.rows.push_back(std::move(row)); },
                         {}, {}};
  sales.lastResult = RunCountedSalesQuery(query, files, settings, observer, jobs, sales.files);
  sales.line = FailureLine(sales.lastResult);
  // Rows were gathered in the order found; the table lists the last found first.
  std::reverse(sales.rows.begin(), sales.rows.end());
  return sales;
}

}  // namespace quarvel::analysis
