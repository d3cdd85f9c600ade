/*
 * Drives the label sales window through its own controls. The fixture writes the sales filter and
 * two statements into a temporary working directory. Each test types a label, clicks Button1 with
 * an injected file choice, then reads back the memo, the grid's model and the recorded message
 * boxes. The click returns only once the run has ended. Single-shot timers queued before it fire
 * inside the run, when it lets events through, and edit the name, click Abort or drive the footer
 * menu. The later tests cover header sorting in French order, footer summaries, the footer's menu
 * and export to a chosen file.
 */
#include "app/label_sales_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/sales_grid.h"
#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LabelSalesWindowTest : public ::testing::Test {
 protected:
  // The sales window looks for this filter name in the working directory; the error tests delete
  // it to make loading fail.
  LabelSalesWindowTest() { dir().Write("QuarvelRightsAnalyzer2.filter", kSalesFilter); }

  const TempDir& dir() const { return cwd_.dir(); }
  // Types `label` into ELabel and clicks Button1 with the file choice answering `files`.
  void RunOn(const QString& label, const QStringList& files) {
    // The name is set straight on the edit, with no key events. An empty string is refused before
    // any file is asked for; a lone space is not.
    window_.findChild<QLineEdit*>("ELabel")->setText(label);
    // Equip runs again on every run and replaces the chooser and the shower, while choices_ and
    // shown_ are fixture members, so their counts add up over all the runs of one test.
    Equip(window_, files, choices_, shown_);
    QTest::mouseClick(window_.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  QString memo() const { return window_.findChild<QPlainTextEdit*>("m")->toPlainText(); }
  QTableView* grid() const { return window_.findChild<QTableView*>("grid"); }
  // The grid's rows as shown, "artiste|album|piste|isrc|qte|amount".
  std::vector<std::string> gridRows() const {
    // Reads through the view's model, so the rows come in the order the view shows them, after any
    // sort the header applied.
    const QAbstractItemModel* model = grid()->model();
    std::vector<std::string> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->index(row, column).data().toString());
      }
      // Cells are joined by '|', so an empty cell shows as two bars side by side: Cid's record,
      // with no isrc and no qte, gives "Cid|Trois|Titre 3|||2".
      rows.push_back(cells.join('|').toStdString());
    }
    return rows;
  }

  // cwd_ is declared first so the temporary directory is the working directory before first_ and
  // second_ are written into it by their initializers; the constructor body writes the filter
  // after every member is built.
  InTempDir cwd_;
  TFQuarvelRightsAnalyzer2 window_{kFrench};
  int choices_ = 0;
  std::vector<Shown> shown_;
  // Two Acme records, Ann and Cid (Cid with empty isrc and qte), and one Autre record that the
  // tests switching label look for.
  const std::string first_ = dir().Write("a.pho", std::string(kHeader) +
                                                     "Acme;Ann;Un;Titre 1;FR1;3;1,5\n"
                                                     "Autre;Bob;Deux;Titre 2;FR2;1;9\n"
                                                     "Acme;Cid;Trois;Titre 3;;;2\n");
  // A single Acme record whose amount is empty, so its last cell shows empty.
  const std::string second_ = dir().Write("b.pho", std::string(kHeader) + "Acme;Dan;Quatre;Titre 4;FR4;7;\n");
};

TEST_F(LabelSalesWindowTest, StartsWithTheTextsOfItsControlsAndAnEmptyGrid) {
  EXPECT_EQ(window_.windowTitle(), "Quarvel Rights Analyzer");
  EXPECT_EQ(window_.findChild<QLabel*>("Label1")->text(),
            "Entrez le nom exact d'un label , cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou "
            "plusieurs, le logiciel va aficher les ventes de ce label.");
  EXPECT_EQ(window_.findChild<QLineEdit*>("ELabel")->text(), "");
  EXPECT_EQ(window_.findChild<QPushButton*>("Button1")->text(), "Analyser des fichiers");
  // The memo starts out holding its own name, "m"; the tests read that text as a sign that no run
  // wrote to it.
  EXPECT_EQ(memo(), "m");
  QStringList headers;
  for (int column = 0; column < grid()->model()->columnCount(); ++column) {
    headers.push_back(grid()->model()->headerData(column, Qt::Horizontal).toString());
  }
  EXPECT_EQ(headers, QStringList({"artiste", "album", "piste", "isrc", "qte", "amount"}));
  EXPECT_EQ(grid()->model()->rowCount(), 0);
}

TEST_F(LabelSalesWindowTest, ListsTheLabelsSalesOfEveryFileTheLastFoundFirst) {
  RunOn("Acme", {Q(first_), Q(second_)});

  // Newest first: second_'s Dan row, then first_'s Acme records in reverse file order (Cid before
  // Ann); the Autre record is left out.
  EXPECT_THAT(gridRows(), ElementsAre("Dan|Quatre|Titre 4|FR4|7|", "Cid|Trois|Titre 3|||2",
                                      "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "Ok");
  EXPECT_THAT(shown_, IsEmpty());
  EXPECT_TRUE(window_.findChild<QLineEdit*>("ELabel")->isEnabled());
}

TEST_F(LabelSalesWindowTest, ANameThatDoesNotMatchExactlyFindsNothing) {
  // Matching is exact: a change of case, a trailing space and a lone space each find none of the
  // Acme rows, yet each of these runs still ends with "Ok".
  for (const char* typed : {"ACME", "Acme ", " "}) {
    SCOPED_TRACE(typed);
    RunOn(typed, {Q(first_)});
    EXPECT_THAT(gridRows(), IsEmpty());
    EXPECT_EQ(memo(), "Ok");
  }
}

TEST_F(LabelSalesWindowTest, ASecondRunReplacesTheRowsOfTheFirst) {
  RunOn("Acme", {Q(first_)});
  ASSERT_EQ(gridRows().size(), 2u);
  RunOn("Autre", {Q(first_)});
  // The grid is emptied at the start of each run, so only the one Autre record remains.
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
}

TEST_F(LabelSalesWindowTest, AnEmptyNameIsRefusedBeforeAnyFileIsChosen) {
  RunOn("", {Q(first_)});
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Veuillez choisir un label"}));
  // No question was asked of the file chooser, so the empty name is checked before any file is
  // chosen; the memo keeps "m".
  EXPECT_EQ(choices_, 0);
  EXPECT_EQ(memo(), "m");
}

TEST_F(LabelSalesWindowTest, CancellingTheChoiceChangesNothing) {
  RunOn("Acme", {Q(first_)});
  // An empty answer from the chooser counts as a cancelled choice: the grid keeps its two rows and
  // the memo keeps "Ok".
  RunOn("Acme", {});
  EXPECT_EQ(gridRows().size(), 2u);
  EXPECT_EQ(memo(), "Ok");
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelSalesWindowTest, AFileThatFailsEndsTheRunWithItsLine) {
  // c.pho has no header line, so the run stops on it; its failure text replaces "Ok" in the memo
  // and no message box opens.
  RunOn("Acme", {Q(first_), Q(dir().Write("c.pho", "rien ici\n")), Q(second_)});
  EXPECT_EQ(memo(), "En-têtes non trouvés");
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelSalesWindowTest, AnErrorIsShownWithItsMessageAndLeavesTheMemo) {
  // With the filter gone, loading fails before any file is read. The box names the file, the memo
  // keeps "m", and both controls are enabled again, so the window takes a new run.
  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer2.filter"));
  RunOn("Acme", {Q(first_)});
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Critical,
                                        "Impossible de lire le fichier filtre \"QuarvelRightsAnalyzer2.filter\" : "
                                        "fichier introuvable"}));
  EXPECT_EQ(memo(), "m");
  EXPECT_TRUE(window_.findChild<QPushButton*>("Button1")->isEnabled());
  EXPECT_TRUE(window_.findChild<QLineEdit*>("ELabel")->isEnabled());
}

TEST_F(LabelSalesWindowTest, AFilterThatFailsToLoadLeavesTheRowsOfThePreviousRun) {
  RunOn("Acme", {Q(first_)});
  ASSERT_EQ(gridRows().size(), 2u);
  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer2.filter"));
  // The filter fails to load before the grid is emptied, so the Acme rows of the previous run
  // stay, and so does its "Ok".
  RunOn("Autre", {Q(first_)});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_THAT(gridRows(), ElementsAre("Cid|Trois|Titre 3|||2", "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "Ok");
}

TEST_F(LabelSalesWindowTest, RowsFoundBeforeAnErrorStayInTheGrid) {
  // The missing statement raises an error after first_ has been read: its two Acme rows remain,
  // but the memo keeps "m", as the run ended with an error.
  RunOn("Acme", {Q(first_), Q(dir().Path("absent.pho"))});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_THAT(gridRows(), ElementsAre("Cid|Trois|Titre 3|||2", "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "m");
}

// A filter whose columns are all fixed searches no header line; its records are listed all the same.
TEST_F(LabelSalesWindowTest, AFilterWithFixedColumnsOnlyListsItsRecords) {
  // Overwrites the fixture's filter. The report rows come out with empty album and qte cells and
  // are matched on the label PUB_3.
  dir().Write("QuarvelRightsAnalyzer2.filter", analysis::testing::kFixedColumnsSalesFilter);
  RunOn("PUB_3", {Q(dir().Write("r1.txt", analysis::testing::kFixedColumnsReport1)),
                  Q(dir().Write("r2.txt", analysis::testing::kFixedColumnsReport2))});
  EXPECT_THAT(gridRows(), ElementsAre("Artiste Deux||Deuxième titre|FR0000000002||0,75",
                                      "Artiste Deux||Deuxième titre|FR0000000002||1,25",
                                      "Artiste Un||Premier titre|FR0000000001||12,5"));
  EXPECT_EQ(memo(), "Ok");
}

TEST_F(LabelSalesWindowTest, AnEditOfTheNameDuringTheRunAppliesToTheNextRecords) {
  // The run starts with "Acme"; the name becomes "Autre" at the first events the run lets through,
  // as the first file starts, so the records are compared with "Autre".
  QTimer::singleShot(0, &window_, [this] { window_.findChild<QLineEdit*>("ELabel")->setText("Autre"); });
  RunOn("Acme", {Q(first_), Q(second_)});
  // first_ is compared with "Autre" from its first record, so only Bob matches; second_ has no
  // Autre record.
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
}

TEST_F(LabelSalesWindowTest, AbortClickedDuringTheRunEndsItAsAUserInterruption) {
  // The timer fires inside the run, so the Abort click reaches the window while the run is active.
  QTimer::singleShot(0, &window_,
                     [this] { QTest::mouseClick(window_.findChild<QPushButton*>("BAbort"), Qt::LeftButton); });
  RunOn("Acme", {Q(first_)});
  EXPECT_EQ(memo(), "Interruption utilisateur");
}

TEST_F(LabelSalesWindowTest, ClickingAColumnHeaderSortsByItsValues) {
  // Three Acme records with qte 10, 9 and 100 and amounts 10, 9,5 and empty; they are found in
  // reverse order: c, a, b.
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;b;;;;10;10\n"
                                                    "Acme;a;;;;9;9,5\n"
                                                    "Acme;c;;;;100;\n");
  RunOn("Acme", {Q(file)});
  ASSERT_THAT(gridRows(), ElementsAre("c||||100|", "a||||9|9,5", "b||||10|10"));

  // Numbers sort as numbers, not as texts; an empty cell comes last.
  QHeaderView* header = grid()->horizontalHeader();
  // The click lands 5 pixels inside the left edge of the amount section, at mid-height. Ascending
  // gives 9,5 then 10, with c's empty amount last.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colAmount) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("a||||9|9,5", "b||||10|10", "c||||100|"));
  // Ascending by qte gives 9, 10, 100. Compared as texts it would be "10", "100", "9", putting b
  // first, so this order shows that the numbers are compared as numbers.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colQte) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("a||||9|9,5", "b||||10|10", "c||||100|"));
  // A second click on the same header reverses the order: 100, 10, 9.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colQte) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("c||||100|", "b||||10|10", "a||||9|9,5"));
}

// Texts order as in a French dictionary, not by code point: letter case and accents come after the
// letters themselves. A third click on the header, or the header menu, goes back to the order found.
TEST_F(LabelSalesWindowTest, TextsSortAndSumUpInFrenchOrderAndTheOrderFoundComesBack) {
  // Names chosen so that code-point order differs from French order: capitals and É sort apart
  // from their plain lower-case letters by code point. The last record has no artist.
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;Zoé;;;;;\n"
                                                    "Acme;abba;;;;;\n"
                                                    "Acme;Élodie;;;;;\n"
                                                    "Acme;zazie;;;;;\n"
                                                    "Acme;;;;;;\n");
  RunOn("Acme", {Q(file)});
  const auto artists = [this] {
    std::vector<std::string> names;
    for (int row = 0; row < grid()->model()->rowCount(); ++row) {
      names.push_back(grid()->model()->index(row, colArtiste).data().toString().toStdString());
    }
    return names;
  };
  // The found order is the reverse of the file's order, with the empty artist first.
  const std::vector<std::string> found{"", "zazie", "Élodie", "abba", "Zoé"};
  ASSERT_EQ(artists(), found);

  QHeaderView* header = grid()->horizontalHeader();
  const QPoint artisteHeader(header->sectionViewportPosition(colArtiste) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  // Ascending French order puts abba, Élodie, zazie, Zoé, and the empty cell comes last.
  EXPECT_THAT(artists(), ElementsAre("abba", "Élodie", "zazie", "Zoé", ""));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  // Descending reverses the names, but the empty cell stays last.
  EXPECT_THAT(artists(), ElementsAre("Zoé", "zazie", "Élodie", "abba", ""));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  // The third click drops the sort and brings back the found order.
  EXPECT_EQ(artists(), found);

  // Summaries of a text column use the same French order, and the empty artist is not taken as the
  // minimum.
  window_.cxGrid1()->setSummary(colArtiste, SummaryKind::Minimum);
  EXPECT_EQ(window_.cxGrid1()->footerText(colArtiste), "Min=abba");
  window_.cxGrid1()->setSummary(colArtiste, SummaryKind::Maximum);
  EXPECT_EQ(window_.cxGrid1()->footerText(colArtiste), "Max=Zoé");
}

TEST_F(LabelSalesWindowTest, ExporterWritesTheRowsShownToTheFileChosen) {
  RunOn("Acme", {Q(first_), Q(second_)});
  QString chosen;
  // The chooser returns whatever chosen holds at click time; an empty path means the choice was
  // cancelled.
  window_.setExportChooser([&chosen](QWidget*) { return chosen; });
  auto* exporter = window_.findChild<QPushButton*>("BExport");
  EXPECT_EQ(exporter->text(), "Exporter…");

  QTest::mouseClick(exporter, Qt::LeftButton);  // cancelled: nothing is written
  EXPECT_THAT(shown_, IsEmpty());
  chosen = Q(dir().Path("ventes.csv"));
  QTest::mouseClick(exporter, Qt::LeftButton);
  // Rows are written in the grid's order, fields separated by semicolons and lines ended by CRLF,
  // the header row first, after the three bytes shown.
  EXPECT_EQ(dir().Read("ventes.csv"),
            "\xEF\xBB\xBF"
            "artiste;album;piste;isrc;qte;amount\r\n"
            "Dan;Quatre;Titre 4;FR4;7;\r\n"
            "Cid;Trois;Titre 3;;;2\r\n"
            "Ann;Un;Titre 1;FR1;3;1,5\r\n");

  // The folder does not exist, so writing fails with a Critical box. Only the start of the text is
  // checked, as the reason that follows is not fixed here.
  chosen = Q(dir().Path("absent/ventes.csv"));
  QTest::mouseClick(exporter, Qt::LeftButton);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_TRUE(shown_[0].text.startsWith("Impossible d'écrire le fichier \"" + chosen + "\""))
      << shown_[0].text.toStdString();
}

TEST_F(LabelSalesWindowTest, TheFooterShowsTheSummaryPickedForEachColumn) {
  // Zoé has qte 10 and amount 10, Ann qte 9 and amount 9,5; the third record has no artist, no qte
  // and amount 0,25.
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;Zoé;;;;10;10\n"
                                                    "Acme;Ann;;;;9;9,5\n"
                                                    "Acme;;;;;;0,25\n");
  RunOn("Acme", {Q(file)});
  SalesGrid* grid = window_.cxGrid1();
  struct Case {
    const char* name;
    int column;
    SummaryKind kind;
    const char* expected;
  };
  // Worked numbers: sum 10 + 9,5 + 0,25 = 19,75; qte counts 2, because the empty cell is skipped;
  // average (10 + 9) / 2 = 9,5; the artist count is 2, leaving out the empty name.
  const Case cases[] = {
      {"no summary", colAmount, SummaryKind::None, ""},
      {"sum", colAmount, SummaryKind::Sum, "Σ=19,75"},
      {"minimum", colAmount, SummaryKind::Minimum, "Min=0,25"},
      {"maximum", colAmount, SummaryKind::Maximum, "Max=10"},
      {"count skips empty cells", colQte, SummaryKind::Count, "Nb=2"},
      {"average", colQte, SummaryKind::Average, "Moy=9,5"},
      {"minimum of a text", colArtiste, SummaryKind::Minimum, "Min=Ann"},
      {"count of a text", colArtiste, SummaryKind::Count, "Nb=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid->setSummary(c.column, c.kind);
    EXPECT_EQ(grid->footerText(c.column), c.expected);
  }
  // A text column has no sum: the choice is refused and the footer keeps its summary.
  grid->setSummary(colArtiste, SummaryKind::Sum);
  EXPECT_EQ(grid->footerText(colArtiste), "Nb=2");
  // A new run brings the summaries up to date.
  RunOn("Acme", {Q(first_)});
  EXPECT_EQ(grid->footerText(colQte), "Moy=3");
  EXPECT_EQ(grid->footerText(colArtiste), "Nb=2");
}

// Right-clicks the footer under `column`, and in the menu that opens records which entries are enabled
// and picks `pick`.
QStringList PickFromFooterMenu(SalesGrid& grid, int column, const QString& pick) {
  QStringList enabled;
  // Queued before the event is sent: sendEvent returns only once the menu has closed, so the
  // entries are read and picked by this timer while the popup is open.
  QTimer::singleShot(0, &grid, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no popup open, enabled stays empty, and the caller's comparison shows it.
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled()) enabled.push_back(action->text());
    }
    for (QAction* action : menu->actions()) {
      // The pick is triggered before the menu is closed.
      if (action->text() == pick) action->trigger();
    }
    menu->close();
  });
  QTableWidget* footer = grid.footer();
  // The footer has one row; the event goes to the centre of that row's cell, in viewport and in
  // global coordinates.
  const QRect cell = footer->visualItemRect(footer->item(0, column));
  QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), footer->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(footer->viewport(), &event);
  return enabled;
}

TEST_F(LabelSalesWindowTest, TheFooterMenuOffersTheSummariesThatFitTheColumn) {
  // The window is shown so the footer has a laid-out cell to click and the menu can pop up.
  window_.show();
  RunOn("Acme", {Q(first_)});
  SalesGrid& grid = *window_.cxGrid1();
  // A numeric column offers all six summaries. Summing first_'s Acme amounts, 1,5 + 2, gives 3,5.
  EXPECT_EQ(PickFromFooterMenu(grid, colAmount, "Somme"),
            QStringList({"Aucun", "Somme", "Minimum", "Maximum", "Nombre", "Moyenne"}));
  EXPECT_EQ(grid.footerText(colAmount), "Σ=3,5");
  // A text column offers neither Somme nor Moyenne. Max of "Un" and "Trois" is "Un".
  EXPECT_EQ(PickFromFooterMenu(grid, colAlbum, "Maximum"), QStringList({"Aucun", "Minimum", "Maximum", "Nombre"}));
  EXPECT_EQ(grid.footerText(colAlbum), "Max=Un");
  PickFromFooterMenu(grid, colAmount, "Aucun");
  EXPECT_EQ(grid.footerText(colAmount), "");
}

}  // namespace
}  // namespace quarvel::app::testing
