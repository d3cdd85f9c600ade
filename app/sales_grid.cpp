#include "app/sales_grid.h"

#include <QTimer>

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace quarvel::app {

namespace {

struct SummaryChoice {
  SummaryKind kind;   // the summary
  const char* text;   // its entry in the footer's context menu
};

constexpr SummaryChoice kSummaryChoices[] = {
    {SummaryKind::None, "Aucun"},       {SummaryKind::Sum, "Somme"},   {SummaryKind::Minimum, "Minimum"},
    {SummaryKind::Maximum, "Maximum"},  {SummaryKind::Count, "Nombre"}, {SummaryKind::Average, "Moyenne"},
};

// Initial widths of the columns; the columns are then stretched to the grid's width.
constexpr int kColumnWidths[salesColumnCount] = {259, 259, 152, 110, 80, 135};

}  // namespace

SalesGrid::SalesGrid(SalesTableModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      proxy_(new QSortFilterProxyModel(this)),
      view_(new QTableView(this)),
      footer_(new QTableWidget(1, salesColumnCount, this)) {
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(SalesTableModel::SortRole);
  view_->setObjectName(QStringLiteral("grid"));
  view_->setModel(proxy_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  // Rows keep the table's order (the last found first) until the user sorts on a column.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  view_->viewport()->installEventFilter(this);

  footer_->setObjectName(QStringLiteral("footer"));
  footer_->horizontalHeader()->hide();
  footer_->verticalHeader()->hide();
  footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  footer_->setSelectionMode(QAbstractItemView::NoSelection);
  footer_->setWordWrap(false);
  footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  footer_->setFixedHeight(footer_->verticalHeader()->defaultSectionSize() + 2 * footer_->frameWidth());
  footer_->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int column = 0; column < salesColumnCount; ++column) footer_->setItem(0, column, new QTableWidgetItem);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(footer_);

  connect(footer_, &QWidget::customContextMenuRequested, this, &SalesGrid::showFooterMenu);
  connect(model_, &QAbstractItemModel::modelReset, this, &SalesGrid::refreshFooter);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &SalesGrid::footerOutOfDate);
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, &SalesGrid::alignFooter);
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(),
          &QScrollBar::setValue);
  fitColumns();
}

bool SalesGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::Resize) fitColumns();
  return QWidget::eventFilter(watched, event);
}

void SalesGrid::fitColumns() {
  const int total = std::accumulate(std::begin(kColumnWidths), std::end(kColumnWidths), 0);
  const int width = view_->viewport()->width();
  int used = 0;
  for (int column = 0; column < salesColumnCount; ++column) {
    // The last column takes what rounding left, so the columns fill the width exactly.
    const int share = column + 1 == salesColumnCount ? width - used : kColumnWidths[column] * width / total;
    view_->setColumnWidth(column, std::max(share, 20));
    used += share;
  }
  alignFooter();
}

void SalesGrid::setSummary(int column, SummaryKind kind) {
  if (column < 0 || column >= salesColumnCount || !SalesTableModel::SummaryApplies(column, kind)) return;
  summaries_[static_cast<std::size_t>(column)] = kind;
  refreshFooter();
}

QString SalesGrid::footerText(int column) {
  if (footerStale_) refreshFooter();
  return footer_->item(0, column)->text();
}

void SalesGrid::showFooterMenu(const QPoint& position) {
  const int column = footer_->columnAt(position.x());
  if (column < 0) return;
  QMenu menu(this);
  for (const SummaryChoice& choice : kSummaryChoices) {
    QAction* action = menu.addAction(QString::fromUtf8(choice.text));
    action->setCheckable(true);
    action->setChecked(summaries_[static_cast<std::size_t>(column)] == choice.kind);
    action->setEnabled(SalesTableModel::SummaryApplies(column, choice.kind));
    connect(action, &QAction::triggered, this, [this, column, kind = choice.kind] { setSummary(column, kind); });
  }
  menu.exec(footer_->viewport()->mapToGlobal(position));
}

void SalesGrid::footerOutOfDate() {
  footerStale_ = true;
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(100, this, [this] {
    refreshPending_ = false;
    if (footerStale_) refreshFooter();
  });
}

void SalesGrid::refreshFooter() {
  footerStale_ = false;
  for (int column = 0; column < salesColumnCount; ++column) {
    QTableWidgetItem* item = footer_->item(0, column);
    item->setText(model_->summaryText(column, summaries_[static_cast<std::size_t>(column)]));
    item->setTextAlignment(column == colQte || column == colAmount ? Qt::AlignRight | Qt::AlignVCenter
                                                                    : Qt::AlignLeft | Qt::AlignVCenter);
  }
}

void SalesGrid::alignFooter() {
  for (int column = 0; column < salesColumnCount; ++column) {
    footer_->setColumnWidth(column, view_->columnWidth(column));
  }
}

}  // namespace quarvel::app
