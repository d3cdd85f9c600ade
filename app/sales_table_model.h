#pragma once
// The sales table of the one-label window as a Qt model: the rows found, the last found first, in the
// columns artiste, album, piste, isrc, qte, amount. The user may order the rows by a column (texts in
// French collation) and group them by a column, each group closed by a row of its sums; and a footer
// can sum up each column.
//
// During a run the rows found wait in a batch and reach the table together (one insertion at the top
// rather than one per row), and the chosen order and grouping are applied once the run has ended.

#include <QAbstractTableModel>
#include <QCollator>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/label_sales.h"
#include "importer/format_settings.h"

class QTimer;

namespace quarvel::app {

// The columns as shown, left to right.
enum SalesColumn { colArtiste, colAlbum, colPiste, colIsrc, colQte, colAmount, salesColumnCount };

// What a footer cell sums up from its column.
enum class SummaryKind { None, Sum, Minimum, Maximum, Count, Average };

// What a row of the model shows.
enum class RowKind {
  Sale,         // a sales row
  GroupHeader,  // the first row of a group: the grouping column's value and the group's size
  GroupFooter,  // the last row of a group: the sums of its numeric columns
};

class SalesTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The name of each column, as its header shows it.
  static QString ColumnName(int column);
  // True for the columns that hold numbers (qte, amount).
  static bool IsNumeric(int column);

  explicit SalesTableModel(const importer::FormatSettings& settings, QObject* parent = nullptr);

  // Replaces every row; `rows` are listed as given, the first at the top.
  void setRows(std::vector<analysis::SaleRow> rows);

  // A run starts: the table is emptied, and the order and grouping wait for endRun.
  void beginRun();
  // A row found during a run: it goes to the top with the next batch.
  void addFound(analysis::SaleRow row);
  // Shows the rows found since the last batch, at the top.
  void showFound();
  // The run has ended: the last rows are shown, then the chosen order and grouping are applied.
  void endRun();
  bool running() const { return running_; }

  // Orders the rows by `column` (-1: the order found, the last found first). Empty cells come last.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int sortColumn() const { return sortColumn_; }
  // Groups the rows by the values of `column` (-1: no grouping).
  void groupBy(int column);
  int groupColumn() const { return groupColumn_; }

  // What the row `row` shows, and the sale it shows (null for a group's row).
  RowKind rowKind(int row) const;
  const analysis::SaleRow* saleAt(int row) const;
  // The number of sales rows (group rows left out).
  int saleCount() const { return static_cast<int>(found_.size()); }
  // A cell of a sale as the grid shows it (numbers in the user's format); empty when it has no value.
  QString cellText(const analysis::SaleRow& sale, int column) const;

  // True when `kind` makes sense for `column` (sums and averages need numbers).
  static bool SummaryApplies(int column, SummaryKind kind);
  // The text of a footer cell: `kind` computed over every row's value in `column`; empty for None.
  QString summaryText(int column, SummaryKind kind) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // A row of the arrangement: a sale (index into found_) or a group's first or last row.
  struct Entry {
    RowKind kind;  // what the row shows
    int index;     // the sale's index in found_, or the group's index in groups_
  };
  // A group of rows that share the value of the grouping column.
  struct Group {
    int first = 0;   // the index in found_ of its first sale, which shows the shared value
    int size = 0;    // its number of sales
    qlonglong qte = 0;    // sum of its quantities
    double amount = 0;    // sum of its amounts
  };

  // The ranks of the values of one column, computed once for the rows found.
  struct ColumnRanks {
    std::vector<int> rank;  // per sale of found_: the rank of its value in ascending order (texts in
                            // French order), equal values sharing it; -1 for an empty cell
    int count = 0;          // the number of distinct ranks
  };

  // The raw value of a cell: a double, a qlonglong, a QString, or invalid when the cell is empty.
  static QVariant value(const analysis::SaleRow& row, int column);
  QString numberText(double number) const;
  const ColumnRanks& ranks(int column) const;
  ColumnRanks textRanks(std::optional<std::string> analysis::SaleRow::*text) const;
  ColumnRanks numberRanks(int column) const;
  // The rows found changed: the ranks are computed again when next needed.
  void forgetRanks();
  // Rebuilds the arrangement (order and groups) from found_.
  void arrange();
  // Rebuilds the arrangement and shows it, the cursor busy meanwhile.
  void rearrange();
  bool arranged() const { return !running_ && (sortColumn_ >= 0 || groupColumn_ >= 0); }
  // The index into found_ of the sale shown at `row` when nothing is arranged.
  int foundIndexAt(int row) const { return static_cast<int>(found_.size()) - 1 - row; }
  QString groupTitle(const Group& group) const;
  QString groupSums(const Group& group, int column) const;

  const importer::FormatSettings settings_;
  QCollator collator_;                     // French order of texts
  std::vector<analysis::SaleRow> found_;   // the rows in the order found: the last one is shown at the top
  std::vector<analysis::SaleRow> batch_;   // rows found during a run, not yet shown
  QTimer* batchTimer_;                     // shows the batch shortly after its first row
  bool running_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  int groupColumn_ = -1;
  std::vector<Entry> entries_;  // the arrangement, when arranged()
  std::vector<Group> groups_;   // the groups of the arrangement
  mutable std::array<std::optional<ColumnRanks>, salesColumnCount> ranks_;  // per column, once needed
};

}  // namespace quarvel::app
