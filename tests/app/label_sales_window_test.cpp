#include "app/label_sales_window.h"

#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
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
  LabelSalesWindowTest() { dir().Write("QuarvelRightsAnalyzer2.filter", kSalesFilter); }

  const TempDir& dir() const { return cwd_.dir(); }
  // Types `label` into ELabel and clicks Button1 with the file choice answering `files`.
  void RunOn(const QString& label, const QStringList& files) {
    window_.findChild<QLineEdit*>("ELabel")->setText(label);
    Equip(window_, files, choices_, shown_);
    QTest::mouseClick(window_.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  QString memo() const { return window_.findChild<QPlainTextEdit*>("m")->toPlainText(); }
  QTableView* grid() const { return window_.findChild<QTableView*>("grid"); }
  // The grid's rows as shown, "artiste|album|piste|isrc|qte|amount".
  std::vector<std::string> gridRows() const {
    const QAbstractItemModel* model = grid()->model();
    std::vector<std::string> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->index(row, column).data().toString());
      }
      rows.push_back(cells.join('|').toStdString());
    }
    return rows;
  }

  InTempDir cwd_;
  TFQuarvelRightsAnalyzer2 window_{kFrench};
  int choices_ = 0;
  std::vector<Shown> shown_;
  const std::string first_ = dir().Write("a.pho", std::string(kHeader) +
                                                     "Acme;Ann;Un;Titre 1;FR1;3;1,5\n"
                                                     "Autre;Bob;Deux;Titre 2;FR2;1;9\n"
                                                     "Acme;Cid;Trois;Titre 3;;;2\n");
  const std::string second_ = dir().Write("b.pho", std::string(kHeader) + "Acme;Dan;Quatre;Titre 4;FR4;7;\n");
};

TEST_F(LabelSalesWindowTest, StartsWithTheTextsOfItsControlsAndAnEmptyGrid) {
  EXPECT_EQ(window_.windowTitle(), "Quarvel Rights Analyzer");
  EXPECT_EQ(window_.findChild<QLabel*>("Label1")->text(),
            "Entrez le nom exact d'un label , cliquez sur \"Analyser des fichiers\", sélectionnez-en un ou "
            "plusieurs, le logiciel va aficher les ventes de ce label.");
  EXPECT_EQ(window_.findChild<QLineEdit*>("ELabel")->text(), "");
  EXPECT_EQ(window_.findChild<QPushButton*>("Button1")->text(), "Analyser des fichiers");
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

  EXPECT_THAT(gridRows(), ElementsAre("Dan|Quatre|Titre 4|FR4|7|", "Cid|Trois|Titre 3|||2",
                                      "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "Ok");
  EXPECT_THAT(shown_, IsEmpty());
  EXPECT_TRUE(window_.findChild<QLineEdit*>("ELabel")->isEnabled());
}

TEST_F(LabelSalesWindowTest, ANameThatDoesNotMatchExactlyFindsNothing) {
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
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
}

TEST_F(LabelSalesWindowTest, AnEmptyNameIsRefusedBeforeAnyFileIsChosen) {
  RunOn("", {Q(first_)});
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Veuillez choisir un label"}));
  EXPECT_EQ(choices_, 0);
  EXPECT_EQ(memo(), "m");
}

TEST_F(LabelSalesWindowTest, CancellingTheChoiceChangesNothing) {
  RunOn("Acme", {Q(first_)});
  RunOn("Acme", {});
  EXPECT_EQ(gridRows().size(), 2u);
  EXPECT_EQ(memo(), "Ok");
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelSalesWindowTest, AFileThatFailsEndsTheRunWithItsLine) {
  RunOn("Acme", {Q(first_), Q(dir().Write("c.pho", "rien ici\n")), Q(second_)});
  EXPECT_EQ(memo(), "En-têtes non trouvés");
  EXPECT_THAT(shown_, IsEmpty());
}

TEST_F(LabelSalesWindowTest, AnErrorIsShownWithItsMessageAndLeavesTheMemo) {
  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer2.filter"));
  RunOn("Acme", {Q(first_)});
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Critical,
                                        FilterNotFound("QuarvelRightsAnalyzer2.filter")}));
  EXPECT_EQ(memo(), "m");
  EXPECT_TRUE(window_.findChild<QPushButton*>("Button1")->isEnabled());
  EXPECT_TRUE(window_.findChild<QLineEdit*>("ELabel")->isEnabled());
}

TEST_F(LabelSalesWindowTest, AFilterThatFailsToLoadLeavesTheRowsOfThePreviousRun) {
  RunOn("Acme", {Q(first_)});
  ASSERT_EQ(gridRows().size(), 2u);
  std::filesystem::remove(dir().Path("QuarvelRightsAnalyzer2.filter"));
  RunOn("Autre", {Q(first_)});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_THAT(gridRows(), ElementsAre("Cid|Trois|Titre 3|||2", "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "Ok");
}

TEST_F(LabelSalesWindowTest, RowsFoundBeforeAnErrorStayInTheGrid) {
  RunOn("Acme", {Q(first_), Q(dir().Path("absent.pho"))});
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_THAT(gridRows(), ElementsAre("Cid|Trois|Titre 3|||2", "Ann|Un|Titre 1|FR1|3|1,5"));
  EXPECT_EQ(memo(), "m");
}

// A filter whose columns are all fixed searches no header line; its records are listed all the same.
TEST_F(LabelSalesWindowTest, AFilterWithFixedColumnsOnlyListsItsRecords) {
  dir().Write("QuarvelRightsAnalyzer2.filter", analysis::testing::kFixedColumnsSalesFilter);
  RunOn("PUB_3", {Q(dir().Write("r1.txt", analysis::testing::kFixedColumnsReport1)),
                  Q(dir().Write("r2.txt", analysis::testing::kFixedColumnsReport2))});
  EXPECT_THAT(gridRows(), ElementsAre("Artiste Deux||Deuxième titre|FR0000000002||0,75",
                                      "Artiste Deux||Deuxième titre|FR0000000002||1,25",
                                      "Artiste Un||Premier titre|FR0000000001||12,5"));
  EXPECT_EQ(memo(), "Ok");
}

// A statement dropped on the Label field or on the results box is analysed; neither takes its path
// as text.
TEST_F(LabelSalesWindowTest, StatementsDroppedOnATextBoxAreAnalysed) {
  window_.show();
  auto* label = window_.findChild<QLineEdit*>("ELabel");
  Equip(window_, {}, choices_, shown_);
  label->setText("Acme");
  EXPECT_TRUE(DragAndDrop(*label, {QUrl::fromLocalFile(Q(first_))}));
  EXPECT_EQ(label->text(), "Acme");
  EXPECT_EQ(gridRows().size(), 2u);
  EXPECT_EQ(memo(), "Ok");

  label->setText("Autre");
  EXPECT_TRUE(DragAndDrop(*window_.findChild<QPlainTextEdit*>("m")->viewport(), {QUrl::fromLocalFile(Q(first_))}));
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
  EXPECT_EQ(memo(), "Ok");
  EXPECT_EQ(choices_, 0);
}

// The window opens with the Label field focused: a name typed at once goes there, and Return starts
// the run with the checks of the button.
TEST_F(LabelSalesWindowTest, ANameTypedAsTheWindowOpensThenReturnStartsTheRun) {
  Equip(window_, {Q(first_)}, choices_, shown_);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, window_.findChild<QLineEdit*>("ELabel"));
  QTest::keyClick(focused, Qt::Key_Return);
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information, "Veuillez choisir un label"}));
  EXPECT_EQ(choices_, 0);

  QTest::keyClicks(focused, "Autre");
  QTest::keyClick(focused, Qt::Key_Return);
  EXPECT_EQ(choices_, 1);
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
}

// The completions of the Label field, among the labels met in the runs, letter case ignored and
// anywhere in the name.
QStringList Completions(QLineEdit& field, const QString& typed) {
  QCompleter* completer = field.completer();
  completer->setCompletionPrefix(typed);
  QStringList offered;
  for (int row = 0; row < completer->completionCount(); ++row) {
    completer->setCurrentRow(row);
    offered.push_back(completer->currentCompletion());
  }
  return offered;
}

TEST_F(LabelSalesWindowTest, TheLabelFieldOffersTheLabelsMetInTheRuns) {
  auto* field = window_.findChild<QLineEdit*>("ELabel");
  EXPECT_TRUE(Completions(*field, "a").isEmpty());
  RunOn("Personne", {Q(first_), Q(dir().Write("c.pho", std::string(kHeader) + "acme;;;;;;\nÉclat;;;;;;\n"))});
  EXPECT_EQ(Completions(*field, ""), QStringList({"acme", "Acme", "Autre", "Éclat"}));
  EXPECT_EQ(Completions(*field, "CL"), QStringList({"Éclat"}));
}

TEST_F(LabelSalesWindowTest, AnEditOfTheNameDuringTheRunAppliesToTheNextRecords) {
  // The run starts with "Acme"; the name becomes "Autre" at the first events the run lets through,
  // as the first file starts, so the records are compared with "Autre".
  QTimer::singleShot(0, &window_, [this] { window_.findChild<QLineEdit*>("ELabel")->setText("Autre"); });
  RunOn("Acme", {Q(first_), Q(second_)});
  EXPECT_THAT(gridRows(), ElementsAre("Bob|Deux|Titre 2|FR2|1|9"));
}

TEST_F(LabelSalesWindowTest, AbortClickedDuringTheRunEndsItAsAUserInterruption) {
  QTimer::singleShot(0, &window_,
                     [this] { QTest::mouseClick(window_.findChild<QPushButton*>("BAbort"), Qt::LeftButton); });
  RunOn("Acme", {Q(first_)});
  EXPECT_EQ(memo(), "Interruption utilisateur");
}

TEST_F(LabelSalesWindowTest, ClickingAColumnHeaderSortsByItsValues) {
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;b;;;;10;10\n"
                                                    "Acme;a;;;;9;9,5\n"
                                                    "Acme;c;;;;100;\n");
  RunOn("Acme", {Q(file)});
  ASSERT_THAT(gridRows(), ElementsAre("c||||100|", "a||||9|9,5", "b||||10|10"));

  // Numbers sort as numbers, not as texts; an empty cell comes last.
  QHeaderView* header = grid()->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colAmount) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("a||||9|9,5", "b||||10|10", "c||||100|"));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colQte) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("a||||9|9,5", "b||||10|10", "c||||100|"));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(colQte) + 5, header->height() / 2));
  EXPECT_THAT(gridRows(), ElementsAre("c||||100|", "b||||10|10", "a||||9|9,5"));
}

// Texts order as in a French dictionary, not by code point: letter case and accents come after the
// letters themselves. A third click on the header, or the header menu, goes back to the order found.
TEST_F(LabelSalesWindowTest, TextsSortAndSumUpInFrenchOrderAndTheOrderFoundComesBack) {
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
  const std::vector<std::string> found{"", "zazie", "Élodie", "abba", "Zoé"};
  ASSERT_EQ(artists(), found);

  QHeaderView* header = grid()->horizontalHeader();
  const QPoint artisteHeader(header->sectionViewportPosition(colArtiste) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  EXPECT_THAT(artists(), ElementsAre("abba", "Élodie", "zazie", "Zoé", ""));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  EXPECT_THAT(artists(), ElementsAre("Zoé", "zazie", "Élodie", "abba", ""));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artisteHeader);
  EXPECT_EQ(artists(), found);

  window_.cxGrid1()->setSummary(colArtiste, SummaryKind::Minimum);
  EXPECT_EQ(window_.cxGrid1()->footerText(colArtiste), "Min=abba");
  window_.cxGrid1()->setSummary(colArtiste, SummaryKind::Maximum);
  EXPECT_EQ(window_.cxGrid1()->footerText(colArtiste), "Max=Zoé");
}

TEST_F(LabelSalesWindowTest, ExporterWritesTheRowsShownToTheFileChosen) {
  RunOn("Acme", {Q(first_), Q(second_)});
  QString chosen;
  window_.setExportChooser([&chosen](QWidget*) { return chosen; });
  auto* exporter = window_.findChild<QPushButton*>("BExport");
  EXPECT_EQ(exporter->text(), "Exporter…");

  QTest::mouseClick(exporter, Qt::LeftButton);  // cancelled: nothing is written
  EXPECT_THAT(shown_, IsEmpty());
  chosen = Q(dir().Path("ventes.csv"));
  QTest::mouseClick(exporter, Qt::LeftButton);
  EXPECT_EQ(dir().Read("ventes.csv"),
            "\xEF\xBB\xBF"
            "artiste;album;piste;isrc;qte;amount\r\n"
            "Dan;Quatre;Titre 4;FR4;7;\r\n"
            "Cid;Trois;Titre 3;;;2\r\n"
            "Ann;Un;Titre 1;FR1;3;1,5\r\n");
  EXPECT_THAT(shown_, ElementsAre(Shown{MessageKind::Information,
                                        "3 ventes exportées dans le fichier " + Q(dir().Path("ventes.csv"))}));

  shown_.clear();
  chosen = Q(dir().Path("absent/ventes.csv"));
  QTest::mouseClick(exporter, Qt::LeftButton);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, MessageKind::Critical);
  EXPECT_TRUE(shown_[0].text.startsWith("Impossible d'écrire le fichier \"" + chosen + "\""))
      << shown_[0].text.toStdString();
}

// "Exporter…" is offered only when there are rows to export, and not while a run fills the grid.
TEST_F(LabelSalesWindowTest, ExporterIsOfferedOnlyForTheRowsOfARunThatHasEnded) {
  auto* exporter = window_.findChild<QPushButton*>("BExport");
  EXPECT_FALSE(exporter->isEnabled());
  bool enabledDuringRun = true;
  QTimer::singleShot(0, &window_, [&] { enabledDuringRun = exporter->isEnabled(); });
  RunOn("Acme", {Q(first_)});
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_TRUE(exporter->isEnabled());
  RunOn("Personne", {Q(first_)});
  EXPECT_FALSE(exporter->isEnabled());
  // A run that ends by an error leaves the rows found before it, which can be exported.
  RunOn("Acme", {Q(first_), Q(dir().Path("absent.pho"))});
  EXPECT_EQ(gridRows().size(), 2u);
  EXPECT_TRUE(exporter->isEnabled());
}

TEST_F(LabelSalesWindowTest, TheFooterShowsTheSummaryPickedForEachColumn) {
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
  const Case cases[] = {
      {"no summary", colAmount, SummaryKind::None, ""},
      {"sum", colAmount, SummaryKind::Sum, "Σ=19,75"},
      {"minimum", colAmount, SummaryKind::Minimum, "Min=0,25"},
      {"maximum", colAmount, SummaryKind::Maximum, "Max=10,00"},
      {"count skips empty cells", colQte, SummaryKind::Count, "Nb=2"},
      {"average", colQte, SummaryKind::Average, "Moy=9,50"},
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
  EXPECT_EQ(grid->footerText(colQte), "Moy=3,00");
  EXPECT_EQ(grid->footerText(colArtiste), "Nb=2");
}

// Sums read as French money: thousands apart (a narrow no-break space), two decimals; quantities as
// whole numbers grouped the same way.
TEST_F(LabelSalesWindowTest, SumsShowAsMoneyWithTheirThousandsApart) {
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;a;;;;1234567;49951590,0500013\n"
                                                    "Acme;b;;;;1;4\n"
                                                    "Acme;c;;;;;-0,001\n");
  RunOn("Acme", {Q(file)});
  SalesGrid* grid = window_.cxGrid1();
  const QString gap(QChar(0x202F));
  grid->setSummary(colAmount, SummaryKind::Sum);
  EXPECT_EQ(grid->footerText(colAmount), "Σ=49" + gap + "951" + gap + "594,05");
  grid->setSummary(colAmount, SummaryKind::Minimum);
  EXPECT_EQ(grid->footerText(colAmount), "Min=0,00");
  grid->setSummary(colQte, SummaryKind::Sum);
  EXPECT_EQ(grid->footerText(colQte), "Σ=1" + gap + "234" + gap + "568");
  grid->setSummary(colQte, SummaryKind::Maximum);
  EXPECT_EQ(grid->footerText(colQte), "Max=1" + gap + "234" + gap + "567");
}

// After a run every column is at least as wide as its texts, even in a narrow window (an ISRC was
// shown "FRX122…"), and the columns still fill the grid's width.
TEST_F(LabelSalesWindowTest, AfterARunTheColumnsFitTheirTexts) {
  window_.resize(650, 546);
  window_.show();
  const std::string file = dir().Write("c.pho", std::string(kHeader) +
                                                    "Acme;Les Ondes Claires;Marées;Vent d'ouest;FRX122400003;980;31,3627\n"
                                                    "Acme;Orchestre Polaris;Aurores;Nocturne en ré;FRX122400022;512;16,38\n");
  RunOn("Acme", {Q(file)});
  QTableView* view = grid();
  int total = 0;
  for (int column = 0; column < salesColumnCount; ++column) {
    SCOPED_TRACE(column);
    QStyleOptionViewItem option;
    option.initFrom(view);
    int needed = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      needed = std::max(needed, view->itemDelegate()->sizeHint(option, view->model()->index(row, column)).width());
    }
    EXPECT_GE(view->columnWidth(column), needed);
    total += view->columnWidth(column);
  }
  EXPECT_EQ(total, view->viewport()->width());
}

// Right-clicks the footer under `column`, and in the menu that opens records which entries are enabled
// and picks `pick`.
QStringList PickFromFooterMenu(SalesGrid& grid, int column, const QString& pick) {
  QStringList enabled;
  QTimer::singleShot(0, &grid, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->isEnabled()) enabled.push_back(action->text());
    }
    for (QAction* action : menu->actions()) {
      if (action->text() == pick) action->trigger();
    }
    menu->close();
  });
  QTableWidget* footer = grid.footer();
  const QRect cell = footer->visualItemRect(footer->item(0, column));
  QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), footer->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(footer->viewport(), &event);
  return enabled;
}

TEST_F(LabelSalesWindowTest, TheFooterMenuOffersTheSummariesThatFitTheColumn) {
  window_.show();
  RunOn("Acme", {Q(first_)});
  SalesGrid& grid = *window_.cxGrid1();
  EXPECT_EQ(PickFromFooterMenu(grid, colAmount, "Somme"),
            QStringList({"Aucun", "Somme", "Minimum", "Maximum", "Nombre", "Moyenne"}));
  EXPECT_EQ(grid.footerText(colAmount), "Σ=3,50");
  EXPECT_EQ(PickFromFooterMenu(grid, colAlbum, "Maximum"), QStringList({"Aucun", "Minimum", "Maximum", "Nombre"}));
  EXPECT_EQ(grid.footerText(colAlbum), "Max=Un");
  PickFromFooterMenu(grid, colAmount, "Aucun");
  EXPECT_EQ(grid.footerText(colAmount), "");
}

}  // namespace
}  // namespace quarvel::app::testing
