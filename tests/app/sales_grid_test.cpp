// The grid of the one-label window on its own: rows given to its table, then the header menu, the
// grouping with group sums, the columns shown, the copy of the selection and the CSV export.
#include "app/sales_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "app_test_support.h"

namespace quarvel::app::testing {
namespace {

using ::testing::ElementsAre;

analysis::SaleRow Sale(const char* artiste, const char* album, std::optional<std::int64_t> qte,
                       std::optional<double> amount) {
  analysis::SaleRow row;
  if (*artiste != '\0') row.artiste = artiste;
  if (*album != '\0') row.album = album;
  row.qte = qte;
  row.amount = amount;
  return row;
}

class SalesGridTest : public ::testing::Test {
 protected:
  SalesGridTest() {
    grid_.resize(800, 400);
    grid_.show();
    // Listed as given: the first at the top.
    table_.setRows({Sale("Zoé", "Marées", 3, 1.5), Sale("abba", "Houle", 1, 9), Sale("Élodie", "Marées", 2, 0.25),
                    Sale("Ann; \"live\"", "", {}, 4)});
  }

  // The rows shown, "artiste|album|piste|isrc|qte|amount".
  std::vector<std::string> rows() const {
    const QAbstractItemModel* model = grid_.view()->model();
    std::vector<std::string> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->index(row, column).data().toString());
      }
      shown.push_back(cells.join('|').toStdString());
    }
    return shown;
  }

  // Triggers the entry `text` of the header menu of `column` (searched in its sub-menus too).
  void pickFromHeaderMenu(int column, const QString& text) {
    QMenu menu;
    grid_.fillHeaderMenu(menu, column);
    QList<QAction*> actions = menu.actions();
    for (int i = 0; i < actions.size(); ++i) {
      if (actions[i]->menu() != nullptr) actions += actions[i]->menu()->actions();
      if (actions[i]->text() == text) {
        actions[i]->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
  }

  SalesTableModel table_{kFrench};
  SalesGrid grid_{&table_};
};

TEST_F(SalesGridTest, TheHeaderMenuSortsBothWaysAndGoesBackToTheOrderFound) {
  pickFromHeaderMenu(colAmount, "Trier par ordre décroissant");
  EXPECT_THAT(rows(), ElementsAre("abba|Houle|||1|9", "Ann; \"live\"|||||4", "Zoé|Marées|||3|1,5",
                                  "Élodie|Marées|||2|0,25"));
  pickFromHeaderMenu(colQte, "Trier par ordre croissant");
  // An empty cell comes last.
  EXPECT_THAT(rows(), ElementsAre("abba|Houle|||1|9", "Élodie|Marées|||2|0,25", "Zoé|Marées|||3|1,5",
                                  "Ann; \"live\"|||||4"));
  EXPECT_EQ(grid_.view()->horizontalHeader()->sortIndicatorSection(), colQte);
  pickFromHeaderMenu(colQte, "Ordre de lecture (dernier trouvé en haut)");
  EXPECT_THAT(rows(), ElementsAre("Zoé|Marées|||3|1,5", "abba|Houle|||1|9", "Élodie|Marées|||2|0,25",
                                  "Ann; \"live\"|||||4"));
}

TEST_F(SalesGridTest, GroupingListsEachGroupWithItsSumsAndKeepsTheOrderWithin) {
  pickFromHeaderMenu(colArtiste, "Trier par ordre croissant");
  pickFromHeaderMenu(colAlbum, "Grouper par album");
  // Groups in French order, the group without value last; each closed by its sums.
  EXPECT_THAT(rows(), ElementsAre("album : Houle (1)|||||", "abba|Houle|||1|9", "Total||||Σ=1|Σ=9,00",
                                  "album : Marées (2)|||||", "Élodie|Marées|||2|0,25", "Zoé|Marées|||3|1,5",
                                  "Total||||Σ=5|Σ=1,75", "album : (vide) (1)|||||", "Ann; \"live\"|||||4",
                                  "Total||||Σ=0|Σ=4,00"));
  // The footer still sums up every sale, group rows left out.
  grid_.setSummary(colAmount, SummaryKind::Sum);
  EXPECT_EQ(grid_.footerText(colAmount), "Σ=14,75");
  pickFromHeaderMenu(colAlbum, "Ne plus grouper");
  EXPECT_EQ(rows().size(), 4u);
}

// "Trier par ordre décroissant" on the grouping column orders the groups downwards; the group without
// value stays last. Sorted on another column, the groups stay in ascending order.
TEST_F(SalesGridTest, SortingTheGroupingColumnDownwardsOrdersTheGroupsDownwards) {
  pickFromHeaderMenu(colAlbum, "Grouper par album");
  pickFromHeaderMenu(colAlbum, "Trier par ordre décroissant");
  const auto titles = [this] {
    std::vector<std::string> shown;
    for (const std::string& row : rows()) {
      if (row.rfind("album : ", 0) == 0) shown.push_back(row.substr(0, row.find('|')));
    }
    return shown;
  };
  EXPECT_THAT(titles(), ElementsAre("album : Marées (2)", "album : Houle (1)", "album : (vide) (1)"));
  pickFromHeaderMenu(colArtiste, "Trier par ordre décroissant");
  EXPECT_THAT(titles(), ElementsAre("album : Houle (1)", "album : Marées (2)", "album : (vide) (1)"));
  EXPECT_THAT(rows()[4], ::testing::StartsWith("Zoé|"));
}

// The busy cursor shows while the rows are ordered or grouped.
TEST_F(SalesGridTest, TheCursorIsBusyWhileTheRowsAreArranged) {
  std::vector<int> shapes;
  QObject::connect(&table_, &QAbstractItemModel::modelAboutToBeReset, [&shapes] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    shapes.push_back(cursor == nullptr ? -1 : cursor->shape());
  });
  pickFromHeaderMenu(colArtiste, "Trier par ordre croissant");
  pickFromHeaderMenu(colAlbum, "Grouper par album");
  EXPECT_THAT(shapes, ElementsAre(Qt::WaitCursor, Qt::WaitCursor));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Texts are ordered and grouped in French order, as the collator orders them, both for texts made
// only of ASCII letters, digits and spaces (ordered by a quicker key) and for any other.
TEST(SalesTableOrderTest, TextsFollowTheFrenchCollationBothWays) {
  std::mt19937 random(7);
  const std::string alphabet = "aAbBzZ09 ";
  std::vector<analysis::SaleRow> rows;
  std::set<std::string> distinct;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) text += alphabet[random() % alphabet.size()];
    analysis::SaleRow row;
    row.isrc = text;                                 // plain texts only
    row.artiste = i % 100 == 0 ? text + "é" : text;  // a few accents
    distinct.insert(text);
    rows.push_back(row);
  }
  SalesTableModel table(kFrench);
  table.setRows(rows);
  QCollator collator(QLocale(QLocale::French, QLocale::France));
  for (const int column : {colIsrc, colArtiste}) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(column * 10 + order);
      table.sort(column, order);
      for (int row = 1; row < table.rowCount(); ++row) {
        const int c = collator.compare(table.index(row - 1, column).data().toString(),
                                       table.index(row, column).data().toString());
        ASSERT_TRUE(order == Qt::AscendingOrder ? c <= 0 : c >= 0)
            << table.index(row - 1, column).data().toString().toStdString() << " / "
            << table.index(row, column).data().toString().toStdString();
      }
    }
  }
  table.sort(-1);
  table.groupBy(colIsrc);
  EXPECT_EQ(table.rowCount(), static_cast<int>(rows.size() + 2 * distinct.size()));
}

TEST_F(SalesGridTest, ColumnsCanBeHiddenAndShownWithTheirFooterCells) {
  pickFromHeaderMenu(colArtiste, "isrc");
  pickFromHeaderMenu(colArtiste, "piste");
  EXPECT_TRUE(grid_.view()->isColumnHidden(colIsrc));
  EXPECT_TRUE(grid_.footer()->isColumnHidden(colPiste));
  pickFromHeaderMenu(colArtiste, "isrc");
  EXPECT_FALSE(grid_.view()->isColumnHidden(colIsrc));
  EXPECT_FALSE(grid_.footer()->isColumnHidden(colIsrc));

  // The last column shown stays.
  for (int column = 0; column < salesColumnCount; ++column) grid_.setColumnShown(column, false);
  EXPECT_TRUE(grid_.view()->isColumnHidden(colAmount - 1));
  EXPECT_FALSE(grid_.view()->isColumnHidden(colAmount));
}

TEST_F(SalesGridTest, BestFitGivesAColumnTheWidthOfItsTexts) {
  grid_.setColumnShown(colPiste, true);
  grid_.view()->setColumnWidth(colArtiste, 30);
  pickFromHeaderMenu(colArtiste, "Ajuster la largeur");
  const int fitted = grid_.view()->columnWidth(colArtiste);
  EXPECT_GE(fitted, grid_.view()->fontMetrics().horizontalAdvance("Ann; \"live\""));
  // Once the user has sized a column, a resize of the grid no longer stretches them.
  grid_.resize(1000, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid_.view()->columnWidth(colArtiste), fitted);
}

TEST_F(SalesGridTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
  grid_.setColumnShown(colPiste, false);
  grid_.setColumnShown(colIsrc, false);
  QTableView* view = grid_.view();
  view->selectionModel()->select(view->model()->index(3, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view->selectionModel()->select(view->model()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Zoé\tMarées\t3\t1,5\nAnn; \"live\"\t\t\t4\n");
}

TEST_F(SalesGridTest, TheCsvHoldsTheRowsShownInTheirOrder) {
  grid_.setColumnShown(colIsrc, false);
  pickFromHeaderMenu(colArtiste, "Trier par ordre croissant");
  pickFromHeaderMenu(colAlbum, "Grouper par album");
  EXPECT_EQ(grid_.csv(),
            "\xEF\xBB\xBF"
            "artiste;album;piste;qte;amount\r\n"
            "abba;Houle;;1;9\r\n"
            "Élodie;Marées;;2;0,25\r\n"
            "Zoé;Marées;;3;1,5\r\n"
            "\"Ann; \"\"live\"\"\";;;;4\r\n");
}

// During a run the rows come in batches, the last found on top; the order chosen waits for the end.
TEST_F(SalesGridTest, RowsFoundDuringARunGoOnTopAndTheOrderChosenAppliesAtTheEnd) {
  pickFromHeaderMenu(colQte, "Trier par ordre croissant");
  table_.beginRun();
  EXPECT_TRUE(rows().empty());
  table_.addFound(Sale("a", "", 2, {}));
  table_.addFound(Sale("b", "", 1, {}));
  table_.showFound();
  table_.addFound(Sale("c", "", 3, {}));
  table_.showFound();
  EXPECT_THAT(rows(), ElementsAre("c||||3|", "b||||1|", "a||||2|"));
  table_.endRun();
  EXPECT_THAT(rows(), ElementsAre("b||||1|", "a||||2|", "c||||3|"));
}

}  // namespace
}  // namespace quarvel::app::testing
