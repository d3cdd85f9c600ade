#pragma once
// The "Fichiers" tab of the all-labels window: one row per statement of the last run, with its lines
// read, records posted, lines ignored or refused, amounts that were no number, sum, filter and remark,
// then the total row, whose sum is that of the label totals.

#include <QTableWidget>

#include "analysis/file_table.h"
#include "importer/format_settings.h"

class QLayout;
class QTabWidget;

namespace quarvel::app {

class FileTableView : public QTableWidget {
  Q_OBJECT

 public:
  explicit FileTableView(QWidget* parent = nullptr);

  // Shows `table`: a statement by its file name (its path as tooltip), the total row last, in bold.
  void showTable(const analysis::FileTable& table, const importer::FormatSettings& settings);

 private:
  void setRow(int index, const analysis::FileTableRow& row, const importer::FormatSettings& settings);
};

// Tabs for the results of a window: `results` in a first tab named `resultsTitle`, `files` in a
// second named "Fichiers".
QTabWidget* TabsWithFileTable(QLayout* results, const QString& resultsTitle, FileTableView* files, QWidget* parent);

}  // namespace quarvel::app
