#pragma once
// The grid of the one-label window: the sales table in a view, with a footer row whose cell under each
// column shows the summary the user picks from the footer's context menu. The column headers have a
// menu of their own (order, grouping, columns shown, best fit); Ctrl+C copies the selected rows as
// tab-separated text, and the rows shown can be exported as a CSV file.

#include <QWidget>

#include <array>

#include "app/sales_table_model.h"

class QMenu;
class QTableView;
class QTableWidget;

namespace quarvel::app {

class SalesGrid : public QWidget {
  Q_OBJECT

 public:
  SalesGrid(SalesTableModel* model, QWidget* parent = nullptr);

  QTableView* view() const { return view_; }
  QTableWidget* footer() const { return footer_; }
  // Shows `kind` under `column` (what the footer's context menu does).
  void setSummary(int column, SummaryKind kind);
  // The text shown in the footer under `column`, brought up to date first.
  QString footerText(int column);

  // Shows or hides `column`, with its footer cell.
  void setColumnShown(int column, bool shown);
  // Gives `column` the width of its widest text shown.
  void bestFit(int column);
  // Gives every column at least the width of its texts (the header, the rows in view, the footer),
  // the width left over shared as at first; what the user sized is sized anew. Done after a run.
  void fitToContents();
  // The menu of the header of `column`, as a right click opens it.
  void fillHeaderMenu(QMenu& menu, int column);

  // The selected sales rows, in the order shown, as tab-separated text of the columns shown.
  QString selectedRowsText() const;
  // Copies selectedRowsText() to the clipboard.
  void copySelection() const;
  // The sales rows in the order shown as CSV: a header line and one line per row, the columns shown,
  // ";" between fields, a field between double quotes when it holds ";", a quote or a line break,
  // lines ended by CR LF, UTF-8 after a byte-order mark (what spreadsheets open as such).
  QByteArray csv() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives each column shown its least width, and shares what the view's width leaves in proportion to
  // their initial widths, until the user sizes a column.
  void fitColumns();
  // The width the footer's text of `column` needs.
  int footerTextWidth(int column) const;
  void showFooterMenu(const QPoint& position);
  void showHeaderMenu(const QPoint& position);
  void refreshFooter();
  // Rows came in: the footer is brought up to date shortly, once for a burst of rows, rather than at
  // every row (each summary goes over every row).
  void footerOutOfDate();
  void alignFooter();
  // The sales rows selected, in the order shown.
  std::vector<int> selectedSaleRows() const;
  std::vector<int> shownColumns() const;

  SalesTableModel* model_;
  QTableView* view_;
  QTableWidget* footer_;
  std::array<SummaryKind, salesColumnCount> summaries_{};
  bool footerStale_ = false;     // rows came in since the footer was last computed
  bool refreshPending_ = false;  // a refresh is already scheduled
  bool userWidths_ = false;      // the user sized columns: they are no longer stretched
  std::array<int, salesColumnCount> leastWidths_{};  // what each column's texts needed at the last fit
};

}  // namespace quarvel::app
