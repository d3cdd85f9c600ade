// A run whose statements are read with filters of their own: the totals follow the order of the
// files whoever reads them, each filter's files carry their state to the next file of that filter
// only, and reading several files at once changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/label_sales.h"
#include "analysis/label_totals.h"
#include "analysis_test_support.h"

namespace quarvel::analysis {
namespace {

using testing::kFrench;
using testing::TempDir;

// ';'-delimited statements whose zone is found by its header "Label", the amount in the next column.
constexpr std::string_view kSemicolonFilter = R"(<f><filter type="csv" delim=";"/><zones>
  <zone name="z" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/><field name="amount" col="+1"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

// Tab-separated licence lines of fixed columns.
constexpr std::string_view kTabFilter = R"(<f><filter type="csv" delim="tab"/><zones>
  <zone name="z" level="sales" col="1" isactivecol="1" isactiveregex="^LI01">
    <field name="label" col="2"/><field name="amount" col="3"/>
    <newrec><condition type="always"/></newrec></zone></zones></f>)";

class SeveralFiltersRunTest : public ::testing::Test {
 protected:
  LabelTotals Totals(const std::vector<StatementFile>& files, std::size_t jobs) {
    return RunLabelTotals(files, dir_.Path("Analyse par label.csv"), kFrench, {}, jobs);
  }

  TempDir dir_;
  std::string semicolon_ = dir_.Write("a.filter", kSemicolonFilter);
  std::string tab_ = dir_.Write("b.filter", kTabFilter);
};

TEST_F(SeveralFiltersRunTest, TotalsFollowTheFilesWhicheverFilterReadsThem) {
  const std::vector<StatementFile> files{
      {dir_.Write("1.csv", "Label;Montant\nVert;1\n"), semicolon_},
      {dir_.Write("2.tsv", "HEAD\nLI01\tBleu\t2\nLI01\tvert\t0,5\n"), tab_},
      {dir_.Write("3.csv", "Label;Montant\nRouge;4\nBleu;1\n"), semicolon_},
      {dir_.Write("4.tsv", "LI01\tRouge\t0,25\n"), tab_},
  };
  for (const std::size_t jobs : {1u, 2u, 4u}) {
    SCOPED_TRACE(jobs);
    const LabelTotals totals = Totals(files, jobs);
    EXPECT_EQ(totals.lastResult, importer::prsOk);
    EXPECT_EQ(totals.lines, (std::vector<std::string>{"Label;Montant", "Vert;1,5", "Bleu;3", "Rouge;4,25"}));
  }
}

TEST_F(SeveralFiltersRunTest, AFileStartsFromWhatTheFilesOfItsFilterLeave) {
  // The header found at column 2 of the first file is looked for there only in the next file of that
  // filter, whatever file of another filter comes between: the third file's header, at column 1, is
  // not found, with any number of jobs.
  const std::vector<StatementFile> files{
      {dir_.Write("1.csv", "x;Label;Montant\n;Vert;1\n"), semicolon_},
      {dir_.Write("2.tsv", "LI01\tBleu\t2\n"), tab_},
      {dir_.Write("3.csv", "Label;Montant\nRouge;4\n"), semicolon_},
  };
  for (const std::size_t jobs : {1u, 2u, 4u}) {
    SCOPED_TRACE(jobs);
    const LabelTotals totals = Totals(files, jobs);
    EXPECT_EQ(totals.lastResult, importer::prsHeadersNotFound);
    EXPECT_EQ(totals.lines, std::vector<std::string>{"En-têtes non trouvés"});
  }
  // Read on its own, the third file is fine.
  EXPECT_EQ(Totals({files[2]}, 1).lines, (std::vector<std::string>{"Label;Montant", "Rouge;4"}));
}

TEST_F(SeveralFiltersRunTest, UnLabelFindsTheRowsOfEveryFilterTheLastFoundFirst) {
  const std::vector<StatementFile> files{
      {dir_.Write("1.csv", "Label;Montant\nBleu;1\n"), semicolon_},
      {dir_.Write("2.tsv", "LI01\tBleu\t2\nLI01\tVert\t9\n"), tab_},
      {dir_.Write("3.csv", "Label;Montant\nBleu;3\n"), semicolon_},
  };
  for (const std::size_t jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    const LabelSales sales = RunLabelSales("Bleu", files, kFrench, {}, jobs);
    EXPECT_EQ(sales.line, "Ok");
    std::vector<double> amounts;
    for (const SaleRow& row : sales.rows) amounts.push_back(row.amount.value_or(-1));
    EXPECT_EQ(amounts, (std::vector<double>{3, 2, 1}));
  }
}

}  // namespace
}  // namespace quarvel::analysis
