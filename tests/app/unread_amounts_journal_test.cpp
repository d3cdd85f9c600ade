// Both windows' journals name each statement whose sales lines came without amount because the
// amount cell held a text that is no number: one line per file, after that file's own lines and in
// file order, although the windows read several statements at once.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

// The journal's lines but its detail lines (indented), from the one that starts with `first` on.
QStringList JournalFrom(const AnalysisWindow& window, const QString& first) {
  QStringList lines;
  for (const QString& line : window.findChild<QPlainTextEdit*>("mJournal")->toPlainText().split('\n')) {
    if (!line.startsWith("  ") && (!lines.isEmpty() || line.startsWith(first))) lines.push_back(line);
  }
  return lines;
}

class UnreadAmountsJournalTest : public ::testing::Test {
 protected:
  UnreadAmountsJournalTest() {
    dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
    dir().Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  }
  const TempDir& dir() const { return cwd_.dir(); }

  InTempDir cwd_;
  int choices_ = 0;
  std::vector<Shown> shown_;
  QString french_ = Q(dir().Write("a.pho", std::string(kHeader) +
                                               "Bleu;x;;;;1;1 234,56\n"
                                               "Bleu;x;;;;1;2\n"
                                               "Vert;x;;;;1;12,50 \xE2\x82\xAC\n"));
  QString plain_ = Q(dir().Write("b.pho", std::string(kHeader) + "Bleu;x;;;;1;3\n"));
  QString brackets_ = Q(dir().Write("c.pho", std::string(kHeader) + "Vert;x;;;;1;(4,00)\n"));
  QStringList expected_{
      "Fichier 1 / 3 : " + french_,
      "Import de la zone : ventes",
      "Import terminé",
      "2 lignes de ventes sans montant : le texte du champ amount n'est pas un nombre (première : ligne 2, texte "
      "\"1 234,56\")",
      "Fichier 2 / 3 : " + plain_,
      "Import de la zone : ventes",
      "Import terminé",
      "Fichier 3 / 3 : " + brackets_,
      "Import de la zone : ventes",
      "Import terminé",
      "1 ligne de ventes sans montant : le texte du champ amount n'est pas un nombre (ligne 2, texte \"(4,00)\")",
  };
};

TEST_F(UnreadAmountsJournalTest, TheAllLabelsWindowNamesEachFileInOrder) {
  TFQuarvelRightsAnalyzer window(kFrench);
  Equip(window, {french_, plain_, brackets_}, choices_, shown_);
  QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_EQ(window.findChild<QPlainTextEdit*>("m")->toPlainText(), "Label;Montant\nBleu;5");
  EXPECT_EQ(JournalFrom(window, "Fichier 1 / 3"), expected_);
}

TEST_F(UnreadAmountsJournalTest, TheOneLabelWindowNamesEachFileInOrder) {
  TFQuarvelRightsAnalyzer2 window(kFrench);
  Equip(window, {french_, plain_, brackets_}, choices_, shown_);
  window.findChild<QLineEdit*>("ELabel")->setText("Vert");
  QTest::mouseClick(window.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_EQ(JournalFrom(window, "Fichier 1 / 3"), expected_);
}

}  // namespace
}  // namespace quarvel::app::testing
