// The "Fichiers" tab of the all-labels window: after a run, one row per statement and a total row.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/file_table_view.h"
#include "app/label_totals_window.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::ElementsAre;

class FileTableTabTest : public ::testing::Test {
 protected:
  FileTableTabTest() { cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter); }

  void RunOn(const QStringList& files) {
    Equip(window_, files, choices_, shown_);
    QTest::mouseClick(window_.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  FileTableView* table() const { return window_.findChild<FileTableView*>("tFichiers"); }
  // The texts of row `row` of the table.
  std::vector<QString> Row(int row) const {
    std::vector<QString> texts;
    for (int column = 0; column < table()->columnCount(); ++column) texts.push_back(table()->item(row, column)->text());
    return texts;
  }

  InTempDir cwd_;
  TFQuarvelRightsAnalyzer window_{kFrench};
  int choices_ = 0;
  std::vector<Shown> shown_;
};

TEST_F(FileTableTabTest, TheSecondTabIsFichiersWithItsColumns) {
  const auto* tabs = window_.findChild<QTabWidget*>("tabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Labels");
  EXPECT_EQ(tabs->tabText(1), "Fichiers");
  EXPECT_EQ(tabs->widget(1), table());
  std::vector<QString> headers;
  for (int column = 0; column < table()->columnCount(); ++column) {
    headers.push_back(table()->horizontalHeaderItem(column)->text());
  }
  EXPECT_THAT(headers, ElementsAre("Fichier", "Lignes lues", "Enregistrements", "Lignes ignorées", "Montants non lus",
                                   "Somme", "Filtre", "Remarque"));
  EXPECT_EQ(table()->rowCount(), 0);
}

// After a run, each statement by its name (its path as tooltip) with its counts, sum and remark; the
// total row last, in bold, its sum that of the label totals.
TEST_F(FileTableTabTest, AfterARunEachStatementHasItsRowThenTheTotal) {
  const std::string first = cwd_.dir().Write("a.pho", std::string(kHeader) +
                                                           "Bleu;x;;;;1;1,5\n"
                                                           "Vert;y;;;;1;abc\n"
                                                           ";y;;;;1;4\n");
  const std::string second = cwd_.dir().Write("b.pho", std::string(kHeader) + "bleu;x;;;;1;0,25\n");
  RunOn({Q(first), Q(second)});

  ASSERT_EQ(table()->rowCount(), 3);
  EXPECT_THAT(Row(0), ElementsAre("a.pho", "3", "3", "0", "1", "1,5", "QuarvelRightsAnalyzer.filter",
                                  "1 montant qui n'est pas un nombre, 1 enregistrement sans label ou sans montant"));
  EXPECT_EQ(table()->item(0, 0)->toolTip(), Q(first));
  EXPECT_THAT(Row(1), ElementsAre("b.pho", "1", "1", "0", "0", "0,25", "QuarvelRightsAnalyzer.filter", ""));
  EXPECT_THAT(Row(2), ElementsAre("Total", "4", "4", "0", "1", "1,75", "", ""));
  EXPECT_TRUE(table()->item(2, 0)->font().bold());
  EXPECT_FALSE(table()->item(1, 0)->font().bold());
  EXPECT_EQ(table()->item(2, 5)->textAlignment(), Qt::AlignRight | Qt::AlignVCenter);
}

// A run that fails names the statement, and the one after it as not read.
TEST_F(FileTableTabTest, AFailedRunNamesItsStatementAndThoseNotRead) {
  const std::string good = cwd_.dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  const std::string bad = cwd_.dir().Write("b.pho", "rien ici\n");
  RunOn({Q(good), Q(bad), Q(good)});

  ASSERT_EQ(table()->rowCount(), 4);
  EXPECT_EQ(table()->item(1, 7)->text(), "En-têtes non trouvés");
  EXPECT_THAT(Row(2), ElementsAre("a.pho", "", "", "", "", "", "", "non lu"));
  EXPECT_THAT(Row(3), ElementsAre("Total", "1", "1", "0", "0", "", "", "En-têtes non trouvés"));
}

}  // namespace
}  // namespace quarvel::app::testing
