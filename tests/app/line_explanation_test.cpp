// "Expliquer une ligne…" in the journal panel: a statement file and a line chosen, the trace of that
// line in a tree, read with the window's own filter and declarations, the window's results untouched.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/label_sales_window.h"
#include "app/label_totals_window.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An item as "what | value", its children below it indented.
void Dump(const QTreeWidgetItem* item, const QString& indent, QStringList& lines) {
  lines.push_back(indent + item->text(0) + " | " + item->text(1));
  for (int i = 0; i < item->childCount(); ++i) Dump(item->child(i), indent + "  ", lines);
}

class LineExplanationTest : public ::testing::Test {
 protected:
  // Clicks "Expliquer une ligne…" with the file choice answering `files` and the line question `line`.
  void Explain(AnalysisWindow& window, const QStringList& files, int line) {
    Equip(window, files, choices_, shown_);
    window.setLineChooser([this, line](QWidget*) {
      ++lineQuestions_;
      return line;
    });
    auto* button = window.findChild<QPushButton*>("BExplain");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("Expliquer une ligne…"));
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static QTreeWidget* tree(const AnalysisWindow& window) { return window.findChild<QTreeWidget*>("tExplain"); }
  // The top items as "what | value".
  static QStringList TopItems(const AnalysisWindow& window) {
    QStringList lines;
    for (int i = 0; i < tree(window)->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree(window)->topLevelItem(i);
      lines.push_back(item->text(0) + " | " + item->text(1));
    }
    return lines;
  }
  // The whole tree, one line per item.
  static QString WholeTree(const AnalysisWindow& window) {
    QStringList lines;
    for (int i = 0; i < tree(window)->topLevelItemCount(); ++i) Dump(tree(window)->topLevelItem(i), "", lines);
    return lines.join('\n');
  }

  InTempDir cwd_;
  int choices_ = 0;
  int lineQuestions_ = 0;
  std::vector<Shown> shown_;
};

TEST_F(LineExplanationTest, ShowsTheCellsFieldsAndPostingsOfTheChosenLineAndLeavesTheResultsAlone) {
  cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  const std::string file =
      cwd_.dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1,5\nVert;y;;;;2;2,25\nRouge;z;;;;1;3\n");
  TFQuarvelRightsAnalyzer window(kFrench);
  window.show();
  QTest::mouseClick(window.findChild<QPushButton*>("BJournal"), Qt::LeftButton);
  EXPECT_FALSE(tree(window)->isVisible());

  // The last line: its newrec posts the record of the line before, the end of the file its own.
  Explain(window, {Q(file)}, 4);

  EXPECT_EQ(choices_, 1);
  EXPECT_EQ(lineQuestions_, 1);
  EXPECT_THAT(shown_, IsEmpty());
  EXPECT_TRUE(tree(window)->isVisible());
  EXPECT_EQ(WholeTree(window).toStdString(),
            "ligne 4 données | 1=\"Rouge\" 2=\"z\" 6=\"1\" 7=\"3\"\n"
            "  colonne 1 | \"Rouge\"\n"
            "  colonne 2 | \"z\"\n"
            "  colonne 6 | \"1\"\n"
            "  colonne 7 | \"3\"\n"
            "newrec ventes | always : vrai\n"
            "posté ventes | label=\"Vert\" amount=2.25\n"
            "  label | \"Vert\"\n"
            "  amount | 2.25\n"
            "champ ventes.label | col 1  \"Rouge\"\n"
            "  lu | \"Rouge\"\n"
            "  → enregistré | \"Rouge\"\n"
            "champ ventes.amount | col 7  \"3\"\n"
            "  lu | 3.0\n"
            "  → enregistré | 3.0\n"
            "posté ventes | label=\"Rouge\" amount=3.0\n"
            "  label | \"Rouge\"\n"
            "  amount | 3.0");
  // Only the line was explained: the analysis's memo, result file and journal are as before.
  EXPECT_EQ(window.findChild<QPlainTextEdit*>("m")->toPlainText(), "m");
  EXPECT_FALSE(std::filesystem::exists(cwd_.dir().Path("Analyse par label.csv")));
  EXPECT_EQ(window.findChild<QPlainTextEdit*>("mJournal")->toPlainText(), "");

  // A second explanation replaces the first.
  Explain(window, {Q(file)}, 2);
  EXPECT_THAT(TopItems(window), ElementsAre("ligne 2 données | 1=\"Bleu\" 2=\"x\" 6=\"1\" 7=\"1,5\"",
                                            "newrec ventes | always : vrai", "champ ventes.label | col 1  \"Bleu\"",
                                            "champ ventes.amount | col 7  \"1,5\""));
}

TEST_F(LineExplanationTest, UsesTheWindowsOwnFilterAndNeedsNoLabel) {
  cwd_.dir().Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  const std::string file = cwd_.dir().Write("a.pho", std::string(kHeader) + "Bleu;Ann;Disque;Air;FR123;7;1,5\n");
  TFQuarvelRightsAnalyzer2 window(kFrench);

  Explain(window, {Q(file)}, 2);

  EXPECT_THAT(shown_, IsEmpty());
  const QStringList top = TopItems(window);
  // Every field of the sales filter, the quantity read as an integer.
  EXPECT_THAT(top, Contains("champ ventes.artist | col 2  \"Ann\""));
  EXPECT_THAT(top, Contains("champ ventes.qte | col 6  \"7\""));
  EXPECT_THAT(top, Contains("posté ventes | label=\"Bleu\" artist=\"Ann\" album=\"Disque\" piste=\"Air\" "
                            "isrc=\"FR123\" qte=7 amount=1.5"));
}

TEST_F(LineExplanationTest, HeaderLinesLinesPastTheEndAndFailedImportsSaySo) {
  cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  const std::string good = cwd_.dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  const std::string bad = cwd_.dir().Write("b.pho", "rien ici\n");
  struct Case {
    std::string file;
    int line;
    std::vector<QString> top;
  };
  const std::vector<Case> cases{
      {good, 1,
       {"ligne 1 en-têtes | 1=\"Label\" 2=\"Artiste\" 3=\"Album\" 4=\"Titre\" 5=\"ISRC\" 6=\"Qte\" 7=\"Montant\"",
        "en-tête zone ventes | colonne 1  \"Label\" ~ ^Label$",
        "en-tête champ ventes.label | colonne 1  \"Label\" ~ ^Label$",
        "en-tête champ ventes.amount | colonne 7  \"Montant\" ~ ^Montant$", "en-têtes complets | "}},
      {good, 9, {"ligne 9 | rien de lu à cette ligne"}},
      {bad, 1,
       {"ligne 1 en-têtes | 1=\"rien ici\"", "onglet ignoré N/A | en-têtes non trouvés",
        "statut | En-têtes non trouvés"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " line " + std::to_string(c.line));
    TFQuarvelRightsAnalyzer window(kFrench);
    Explain(window, {Q(c.file)}, c.line);
    EXPECT_THAT(shown_, IsEmpty());
    EXPECT_THAT(TopItems(window), ::testing::ElementsAreArray(c.top));
  }
}

TEST_F(LineExplanationTest, ACancelledChoiceExplainsNothingAndAnEngineErrorIsShown) {
  const std::string file = cwd_.dir().Write("a.pho", std::string(kHeader) + "Bleu;x;;;;1;1\n");
  TFQuarvelRightsAnalyzer window(kFrench);

  Explain(window, {}, 2);  // no file chosen: no line asked for
  EXPECT_EQ(lineQuestions_, 0);
  Explain(window, {Q(file)}, 0);  // the line question cancelled
  EXPECT_EQ(lineQuestions_, 1);
  EXPECT_EQ(tree(window)->topLevelItemCount(), 0);
  EXPECT_THAT(shown_, IsEmpty());

  // Once the filter file is gone, the engine's error goes to a message box and the earlier trace goes.
  cwd_.dir().Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
  Explain(window, {Q(file)}, 2);
  EXPECT_GT(tree(window)->topLevelItemCount(), 0);
  std::filesystem::remove(cwd_.dir().Path("QuarvelRightsAnalyzer.filter"));
  Explain(window, {Q(file)}, 2);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_TRUE(shown_[0].text.contains("QuarvelRightsAnalyzer.filter")) << shown_[0].text.toStdString();
  EXPECT_EQ(tree(window)->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace quarvel::app::testing
