#pragma once
// The sales table of the one-label window as a Qt model: the rows found, the last found first, in the
// columns artiste, album, piste, isrc, qte, amount; and the summaries a footer can show per column.

#include <QAbstractTableModel>

#include <vector>

#include "analysis/label_sales.h"
#include "importer/format_settings.h"

namespace quarvel::app {

// The columns as shown, left to right.
enum SalesColumn { colArtiste, colAlbum, colPiste, colIsrc, colQte, colAmount, salesColumnCount };

// What a footer cell sums up from its column.
enum class SummaryKind { None, Sum, Minimum, Maximum, Count, Average };

class SalesTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Role of the values used for sorting: numbers as numbers, texts as texts, empty cells invalid.
  static constexpr int SortRole = Qt::UserRole;

  explicit SalesTableModel(const importer::FormatSettings& settings, QObject* parent = nullptr);

  // Replaces every row; `rows` are listed as given, the first at the top.
  void setRows(std::vector<analysis::SaleRow> rows);
  // Puts a row found at the top, before every row found earlier.
  void prependRow(analysis::SaleRow row);

  // True when `kind` makes sense for `column` (sums and averages need numbers).
  static bool SummaryApplies(int column, SummaryKind kind);
  // The text of a footer cell: `kind` computed over every row's value in `column`; empty for None.
  QString summaryText(int column, SummaryKind kind) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // The raw value of a cell: a double, a qlonglong, a QString, or invalid when the cell is empty.
  QVariant value(const analysis::SaleRow& row, int column) const;
  QString numberText(double number) const;

  // The row shown at `row` (0 at the top).
  const analysis::SaleRow& shownRow(int row) const;

  const importer::FormatSettings settings_;
  std::vector<analysis::SaleRow> found_;  // the rows in the order found: the last one is shown at the top
};

}  // namespace quarvel::app
