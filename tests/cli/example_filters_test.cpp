// The shipped example filters read amounts written the French way (grouping spaces and points, the
// currency, brackets or a trailing minus for a negative amount) as well as plain ones, whatever the
// system's decimal separator; a text that is still no number leaves its line without amount, and
// the analyses name it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../analysis/analysis_test_support.h"
#include "../importer/xlsx_fixture_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::ExamplePath;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// One way of writing an amount, and the amount it stands for.
struct AmountForm {
  const char* text;
  double value;
};

const AmountForm kForms[] = {
    {"1 234,56", 1234.56},
    {"1\xC2\xA0" "234,56", 1234.56},      // no-break space
    {"1\xE2\x80\xAF" "234,56", 1234.56},  // narrow no-break space
    {"1\xE2\x80\x89" "234,56", 1234.56},  // thin space
    {"1.234,56", 1234.56},
    {"1.234.567,89", 1234567.89},
    {"12,50 \xE2\x82\xAC", 12.5},
    {"12,50\xC2\xA0\xE2\x82\xAC", 12.5},
    {"12,50 EUR", 12.5},
    {"\xE2\x82\xAC 12,50", 12.5},
    {"(12,00)", -12},
    {"12,00-", -12},
    {"(1 234,56 \xE2\x82\xAC)", -1234.56},
    {"- 3,25", -3.25},
    {"-3,25", -3.25},
    {"12.5", 12.5},
    {"48,6412", 48.6412},
    {"7", 7},
    {"+4", 4},
    {",5", 0.5},
};

// Texts that stay no number.
const char* const kUnreadable[] = {"douze", "12,50 USD", "1,234.56"};

// A statement laid out as the examples expect: title lines, the header, then one sales line per
// form under a label of its own, the forms again under the label "Tous", the unreadable texts, and
// a TOTAL line.
std::string Statement() {
  std::string text = "RELEVÉ DE TEST\n;;;;;;\nLabel;Artiste;Album;Titre;ISRC;Quantité;Montant\n";
  for (std::size_t i = 0; i < std::size(kForms); ++i) text += fmt::format("L{:02d};A;B;T{};FR1;1;{}\n", i, i, kForms[i].text);
  for (const AmountForm& form : kForms) text += fmt::format("Tous;A;B;T;FR1;1;{}\n", form.text);
  for (std::size_t i = 0; i < std::size(kUnreadable); ++i) text += fmt::format("X{};A;B;T;FR1;1;{}\n", i, kUnreadable[i]);
  return text + "TOTAL;;;;;0;999\n";
}

// The 1-based line of the first unreadable text in Statement().
constexpr std::size_t kFirstUnreadableLine = 3 + 2 * std::size(kForms) + 1;

// "label;amount" lines of tous-labels, the amount read back with `separator` as its decimal point.
std::map<std::string, double> Totals(const std::string& out, char separator) {
  std::map<std::string, double> totals;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // Label;Montant
  while (std::getline(lines, line)) {
    const std::size_t cut = line.find(';');
    std::string amount = line.substr(cut + 1);
    std::replace(amount.begin(), amount.end(), separator, '.');
    totals[line.substr(0, cut)] = std::stod(amount);
  }
  return totals;
}

class ExampleFiltersTest : public ::testing::Test {
 protected:
  TempDir dir_;
  WorkingDirectory cwd_{dir_.Path("")};
  std::string statement_ = dir_.Write("formes.csv", Statement());
  std::string unreadNotice_ =
      fmt::format("{} : {} lignes de ventes sans montant : le texte du champ amount n'est pas un nombre "
                  "(première : ligne {}, texte \"{}\")\n",
                  statement_, std::size(kUnreadable), kFirstUnreadableLine, kUnreadable[0]);
};

TEST_F(ExampleFiltersTest, TousLabelsSumsEveryAmountFormWhateverTheDecimalSeparator) {
  double all = 0;
  for (const AmountForm& form : kForms) all += form.value;
  for (const char separator : {',', '.', '\''}) {
    SCOPED_TRACE(separator);
    const RunResult result = RunQuarvel({"--decimal-separator", std::string(1, separator), "tous-labels", "--filter",
                                         ExamplePath("QuarvelRightsAnalyzer.filter"), statement_});
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.err, unreadNotice_ + "Fichier Analyse par label.csv enregistré\n");
    const std::map<std::string, double> totals = Totals(result.out, separator);
    EXPECT_EQ(totals.size(), std::size(kForms) + 1);  // the lines without amount count for no label
    for (std::size_t i = 0; i < std::size(kForms); ++i) {
      SCOPED_TRACE(kForms[i].text);
      const auto found = totals.find(fmt::format("L{:02d}", i));
      ASSERT_NE(found, totals.end());
      EXPECT_DOUBLE_EQ(found->second, kForms[i].value);
    }
    ASSERT_EQ(totals.count("Tous"), 1U);
    EXPECT_NEAR(totals.at("Tous"), all, 1e-6);
  }
}

// Every shipped filter that reads amounts reads them the same way.
TEST_F(ExampleFiltersTest, EveryExampleFilterReadsTheSameAmounts) {
  const std::vector<std::vector<std::string>> imports{
      {"--filter", ExamplePath("QuarvelRightsAnalyzer.filter"), "--level", "sales", "--field", "sales:label:string",
       "--field", "sales:amount:float"},
      {"--filter", ExamplePath("QuarvelRightsAnalyzer2.filter")},
      {"--filter", ExamplePath("script-exemple.filter")},
  };
  for (const char* separator : {",", "."}) {
    for (const std::vector<std::string>& import : imports) {
      SCOPED_TRACE(import[1] + " " + separator);
      std::vector<std::string> arguments{"--decimal-separator", separator, "import"};
      arguments.insert(arguments.end(), import.begin(), import.end());
      arguments.push_back(statement_);
      const RunResult result = RunQuarvel(arguments);
      ASSERT_EQ(result.status, kExitOk) << result.err;
      std::vector<nlohmann::json> amounts;
      std::istringstream lines(result.out);
      for (std::string line; std::getline(lines, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        if (record.contains("values")) amounts.push_back(record["values"].value("amount", nlohmann::json()));
      }
      ASSERT_EQ(amounts.size(), 2 * std::size(kForms) + std::size(kUnreadable));
      for (std::size_t i = 0; i < amounts.size(); ++i) {
        if (i < 2 * std::size(kForms)) {
          const AmountForm& form = kForms[i % std::size(kForms)];
          SCOPED_TRACE(form.text);
          ASSERT_TRUE(amounts[i].is_number());
          EXPECT_DOUBLE_EQ(amounts[i].get<double>(), form.value);
        } else {
          EXPECT_TRUE(amounts[i].is_null()) << amounts[i];
        }
      }
    }
  }
}

// The same recipe on a workbook: number cells, read as text, are written with the system's decimal
// separator, which must then be a comma or a point; text cells in the French way read as on a
// delimited statement, and a text that is no number is named with its sheet.
TEST_F(ExampleFiltersTest, TheRecipeReadsNumberAndTextCellsOfAWorkbook) {
  std::ifstream example(ExamplePath("QuarvelRightsAnalyzer.filter"));
  std::string filter(std::istreambuf_iterator<char>(example), {});
  const std::size_t source = filter.find("<filter ");
  filter.replace(source, filter.find("/>", source) + 2 - source, R"(<filter type="xls"/>)");
  const std::string filterPath = dir_.Write("classeur.filter", filter);
  const importer::testing::XlsxFile workbook([](lxw_workbook* book) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Ventes");
    worksheet_write_string(sheet, 0, 0, "Label", nullptr);
    worksheet_write_string(sheet, 0, 1, "Montant", nullptr);
    const auto number = [&](int row, const char* label, double value) {
      worksheet_write_string(sheet, row, 0, label, nullptr);
      worksheet_write_number(sheet, row, 1, value, nullptr);
    };
    const auto text = [&](int row, const char* label, const char* value) {
      worksheet_write_string(sheet, row, 0, label, nullptr);
      worksheet_write_string(sheet, row, 1, value, nullptr);
    };
    number(1, "A", 1234567.891);
    number(2, "B", -12.5);
    text(3, "C", "1\xC2\xA0" "234,56 \xE2\x82\xAC");
    text(4, "D", "(12,00)");
    text(5, "E", "douze");
    number(6, "A", 0.109);
  });
  ASSERT_EQ(workbook.closed, LXW_NO_ERROR);
  for (const char separator : {',', '.'}) {
    SCOPED_TRACE(separator);
    const RunResult result = RunQuarvel(
        {"--decimal-separator", std::string(1, separator), "tous-labels", "--filter", filterPath, workbook.path()});
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.err, workbook.path() +
                              " : 1 ligne de ventes sans montant : le texte du champ amount n'est pas un nombre "
                              "(onglet Ventes, ligne 6, texte \"douze\")\nFichier Analyse par label.csv enregistré\n");
    const std::map<std::string, double> totals = Totals(result.out, separator);
    EXPECT_EQ(totals.size(), 4U);
    EXPECT_DOUBLE_EQ(totals.at("A"), 1234567.891 + 0.109);
    EXPECT_DOUBLE_EQ(totals.at("B"), -12.5);
    EXPECT_DOUBLE_EQ(totals.at("C"), 1234.56);
    EXPECT_DOUBLE_EQ(totals.at("D"), -12);
  }
}

}  // namespace
}  // namespace quarvel::cli
