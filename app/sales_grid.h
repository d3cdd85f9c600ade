#pragma once
// The grid of the one-label window: the sales table in a sortable view, with a footer row whose cell
// under each column shows the summary the user picks from the footer's context menu.

#include <QWidget>

#include <array>

#include "app/sales_table_model.h"

class QSortFilterProxyModel;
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shares the view's width among the columns in proportion to their initial widths.
  void fitColumns();
  void showFooterMenu(const QPoint& position);
  void refreshFooter();
  // Rows came in: the footer is brought up to date shortly, once for a burst of rows, rather than at
  // every row (each summary goes over every row).
  void footerOutOfDate();
  void alignFooter();

  SalesTableModel* model_;
  QSortFilterProxyModel* proxy_;
  QTableView* view_;
  QTableWidget* footer_;
  std::array<SummaryKind, salesColumnCount> summaries_{};
  bool footerStale_ = false;     // rows came in since the footer was last computed
  bool refreshPending_ = false;  // a refresh is already scheduled
};

}  // namespace quarvel::app
