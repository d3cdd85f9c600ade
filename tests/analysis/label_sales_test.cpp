#include "analysis/label_sales.h"

#include <gtest/gtest.h>

#include "analysis_test_support.h"

namespace quarvel::analysis::testing {
namespace {

// "artiste|album|piste|isrc|qte|amount" with empty cells for columns without value.
std::string RowText(const SaleRow& row) {
  const auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
  return text(row.artiste) + "|" + text(row.album) + "|" + text(row.piste) + "|" + text(row.isrc) + "|" +
         (row.qte ? std::to_string(*row.qte) : "") + "|" + (row.amount ? std::to_string(*row.amount) : "");
}

std::vector<std::string> RowTexts(const LabelSales& sales) {
  std::vector<std::string> texts;
  for (const SaleRow& row : sales.rows) texts.push_back(RowText(row));
  return texts;
}

class LabelSalesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string filter_ = dir_.Write("sales.filter", kSalesFilter);
  std::string first_ = dir_.Write("a.pho", std::string(kHeader) +
                                               "Acme;Ann;Un;Titre 1;FR1;3;1,5\n"
                                               "Autre;Bob;Deux;Titre 2;FR2;1;9\n"
                                               "Acme;Cid;Trois;Titre 3;;;2\n");
  std::string second_ = dir_.Write("b.pho", std::string(kHeader) + "Acme;Dan;Quatre;Titre 4;FR4;7;\n");
};

TEST_F(LabelSalesTest, ListsTheLabelsRecordsTheLastFoundFirst) {
  const LabelSales sales = RunLabelSales("Acme", {first_, second_}, filter_, kFrench, {});
  EXPECT_EQ(sales.line, "Ok");
  EXPECT_EQ(RowTexts(sales), (std::vector<std::string>{"Dan|Quatre|Titre 4|FR4|7|", "Cid|Trois|Titre 3|||2.000000",
                                                        "Ann|Un|Titre 1|FR1|3|1.500000"}));
}

TEST_F(LabelSalesTest, TheLabelIsComparedExactly) {
  for (const char* typed : {"ACME", "Acme ", "Acm"}) {
    SCOPED_TRACE(typed);
    const LabelSales sales = RunLabelSales(typed, {first_}, filter_, kFrench, {});
    EXPECT_TRUE(sales.rows.empty());
    EXPECT_EQ(sales.line, "Ok");
  }
}

TEST_F(LabelSalesTest, TextsAreCutToTheirColumnSize) {
  const std::string isrc(30, 'I');
  const std::string file = dir_.Write("c.pho", std::string(kHeader) + "Acme;Ann;Un;Titre;" + isrc + ";1;1\n");
  const LabelSales sales = RunLabelSales("Acme", {file}, filter_, kFrench, {});
  ASSERT_EQ(sales.rows.size(), 1u);
  EXPECT_EQ(sales.rows[0].isrc, std::string(20, 'I'));
}

TEST_F(LabelSalesTest, RowsFoundBeforeAFailureStay) {
  const std::string noHeaders = dir_.Write("c.pho", "rien\n");
  const LabelSales sales = RunLabelSales("Acme", {first_, noHeaders, second_}, filter_, kFrench, {});
  EXPECT_EQ(sales.line, "En-têtes non trouvés");
  EXPECT_EQ(sales.rows.size(), 2u);
}

// The labels met are told file by file, each once, in the order met, however many files are read at
// once; a record whose label cell is empty has none.
TEST_F(LabelSalesTest, TheLabelsMetAreToldFileByFile) {
  const std::string third = dir_.Write("c.pho", std::string(kHeader) + "Zèbre;;;;;;\nAcme;;;;;;\n;;;;;;\n");
  for (const std::size_t jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    std::vector<std::vector<std::string>> told;
    SalesQuery query{[] { return std::string("Acme"); }, [](SaleRow) {}, {}, {}};
    query.labelsSeen = [&told](const std::vector<std::string>& labels) { told.push_back(labels); };
    EXPECT_EQ(RunSalesQuery(query, {first_, second_, third}, filter_, kFrench, {}, jobs), importer::prsOk);
    EXPECT_EQ(told, (std::vector<std::vector<std::string>>{{"Acme", "Autre"}, {"Acme"}, {"Zèbre", "Acme"}}));
  }
}

// The account counts the sales lines of every label whose amount cell holds a text that is no
// number, not only those of the label searched; the row of the label searched shows no amount.
TEST_F(LabelSalesTest, SalesLinesWhoseAmountIsNoNumberAreCountedAndLogged) {
  const std::string file = dir_.Write("c.pho", std::string(kHeader) +
                                                   "Acme;Ann;Un;Titre 1;FR1;3;1.234,56\n"
                                                   "Autre;Bob;Deux;Titre 2;FR2;1;12,00-\n");
  std::vector<std::string> journal;
  RunObserver observer;
  observer.log = [&](importer::TImporter&, const std::string& message, bool isDebug) {
    if (!isDebug) journal.push_back(message);
  };
  const LabelSales sales = RunLabelSales("Acme", {first_, file}, filter_, kFrench, observer);
  EXPECT_EQ(RowTexts(sales), (std::vector<std::string>{"Ann|Un|Titre 1|FR1|3|", "Cid|Trois|Titre 3|||2.000000",
                                                        "Ann|Un|Titre 1|FR1|3|1.500000"}));
  ASSERT_EQ(sales.files.size(), 2U);
  EXPECT_EQ(sales.files[0].unreadAmounts, 0U);
  EXPECT_EQ(sales.files[1].unreadAmounts, 2U);
  EXPECT_EQ(journal.back(),
            "2 lignes de ventes sans montant : le texte du champ amount n'est pas un nombre "
            "(première : ligne 2, texte \"1.234,56\")");
}

// A filter whose columns are all fixed searches no header line: the label field is bound as each
// file starts, whether the files are read in turn or at once.
TEST_F(LabelSalesTest, AFilterWithFixedColumnsOnlyListsItsRecords) {
  const std::string filter = dir_.Write("fixed.filter", kFixedColumnsSalesFilter);
  const std::string first = dir_.Write("r1.txt", kFixedColumnsReport1);
  const std::string second = dir_.Write("r2.txt", kFixedColumnsReport2);
  for (const std::size_t jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    const LabelSales sales = RunLabelSales("PUB_3", {first, second}, filter, kFrench, {}, jobs);
    EXPECT_EQ(sales.line, "Ok");
    EXPECT_EQ(RowTexts(sales), (std::vector<std::string>{"Artiste Deux||Deuxième titre|FR0000000002||0.750000",
                                                          "Artiste Deux||Deuxième titre|FR0000000002||1.250000",
                                                          "Artiste Un||Premier titre|FR0000000001||12.500000"}));
  }
}

}  // namespace
}  // namespace quarvel::analysis::testing
