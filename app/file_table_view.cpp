/*
 * Shows an analysis::FileTable in a read-only table whose rows are selected whole. The constructor
 * makes one column per entry of analysis::kFileTableColumns. showTable sizes the table to the
 * statements plus one total row, and setRow turns each row into text cells through
 * analysis::FileTableCells. TabsWithFileTable puts a results layout and this table side by side as
 * two tabs.
 */
#include "app/file_table_view.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QTabWidget>

#include <iterator>

namespace quarvel::app {

namespace {

constexpr int kFileColumn = 0;
constexpr int kFirstNumberColumn = 1;
constexpr int kLastNumberColumn = 5;  // the sum

}  // namespace

FileTableView::FileTableView(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("tFichiers"));
  setColumnCount(static_cast<int>(std::size(analysis::kFileTableColumns)));
  QStringList headers;
  for (const char* column : analysis::kFileTableColumns) headers << QString::fromUtf8(column);
  setHorizontalHeaderLabels(headers);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

void FileTableView::showTable(const analysis::FileTable& table, const importer::FormatSettings& settings) {
  // One row more than the statements holds the total: 3 statements give 4 rows, with the total at
  // index 3.
  setRowCount(static_cast<int>(table.rows.size()) + 1);
  for (std::size_t i = 0; i < table.rows.size(); ++i) setRow(static_cast<int>(i), table.rows[i], settings);
  setRow(static_cast<int>(table.rows.size()), table.total, settings);
  resizeColumnsToContents();
}

// Each call makes new items; setItem replaces whatever the same cell held from an earlier
// showTable.
void FileTableView::setRow(int index, const analysis::FileTableRow& row, const importer::FormatSettings& settings) {
  const std::vector<std::string> cells = analysis::FileTableCells(row, settings);
  for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
    QString text = QString::fromStdString(cells[static_cast<std::size_t>(column)]);
    auto* item = new QTableWidgetItem;
    // The total row's first cell keeps its text whole and gets no tooltip.
    if (column == kFileColumn && row.kind != analysis::FileRowKind::Total) {
      item->setToolTip(text);
      // A path such as "/data/x.csv" is shown as "x.csv", with the full path kept in the tooltip.
      text = QFileInfo(text).fileName();
    }
    item->setText(text);
    if (column >= kFirstNumberColumn && column <= kLastNumberColumn) {
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (row.kind == analysis::FileRowKind::Total) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
    }
    setItem(index, column, item);
  }
}

QTabWidget* TabsWithFileTable(QLayout* results, const QString& resultsTitle, FileTableView* files, QWidget* parent) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(QStringLiteral("tabs"));
  auto* page = new QWidget(tabs);
  // Zero margins let the results fill their tab the way the table fills its own.
  page->setLayout(results);
  results->setContentsMargins(0, 0, 0, 0);
  tabs->addTab(page, resultsTitle);
  tabs->addTab(files, QStringLiteral("Fichiers"));
  return tabs;
}

}  // namespace quarvel::app
