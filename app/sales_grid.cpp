/*
 * Builds the sales grid: a QTableView over the sales model, with a one-row QTableWidget footer
 * under it that is kept aligned to the view. Header resizes copy widths to the footer, and the
 * view's horizontal scroll bar drives the footer's. Column widths are fitted to the viewport
 * whenever the viewport is resized, until the user sizes a column by a handle double-click or a
 * best fit; fitToContents turns fitting back on. A model reset refreshes the footer summaries at
 * once, while inserted rows mark them stale and schedule one deferred refresh. Copy and CSV export
 * both read cells through the model's cellText, over the shown columns in visual order.
 */
#include "app/sales_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace quarvel::app {

namespace {

// One entry of the footer's context menu.
struct SummaryChoice {
  SummaryKind kind;   // the summary
  const char* text;   // its entry in the footer's context menu
};

// Menu order. A kind that does not apply to a column is shown disabled, not removed.
constexpr SummaryChoice kSummaryChoices[] = {
    {SummaryKind::None, "Aucun"},       {SummaryKind::Sum, "Somme"},   {SummaryKind::Minimum, "Minimum"},
    {SummaryKind::Maximum, "Maximum"},  {SummaryKind::Count, "Nombre"}, {SummaryKind::Average, "Moyenne"},
};

// Initial widths of the columns; the columns are then stretched to the grid's width.
constexpr int kColumnWidths[salesColumnCount] = {259, 259, 152, 110, 80, 135};

// A CSV field: between double quotes, its quotes doubled, when it holds the separator, a quote or a
// line break.
QString CsvField(const QString& text) {
  // A field with none of ';', '"', CR or LF is written as is.
  if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
      !text.contains(QLatin1Char('\r'))) {
    return text;
  }
  QString quoted = text;
  // Quotes are doubled before wrapping, so `a"b;c` becomes `"a""b;c"`.
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

SalesGrid::SalesGrid(SalesTableModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      view_(new QTableView(this)),
      footer_(new QTableWidget(1, salesColumnCount, this)) {
  view_->setObjectName(QStringLiteral("grid"));
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  // Rows as dense as a data grid's: one line of text and a small margin.
  const int rowHeight = view_->fontMetrics().height() + 6;
  // The footer uses the same row height, so its cells line up with the rows above.
  view_->verticalHeader()->setDefaultSectionSize(rowHeight);
  view_->setWordWrap(false);
  // Rows keep the table's order (the last found first) until the user sorts on a column; a third
  // click on a header goes back to that order.
  QHeaderView* header = view_->horizontalHeader();
  // The model maps a column outside its range to -1, which keeps its found order. So a cleared
  // indicator, here or after a third click, shows the rows as found.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSortIndicatorClearable(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  // Sorting is enabled only after the indicator is set to -1, because enabling it makes the view
  // sort at once by the current indicator.
  view_->setSortingEnabled(true);
  // The viewport filter catches resizes to refit the columns. The view filter catches the Copy
  // shortcut.
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);

  footer_->setObjectName(QStringLiteral("footer"));
  footer_->horizontalHeader()->hide();
  footer_->verticalHeader()->hide();
  footer_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  footer_->setSelectionMode(QAbstractItemView::NoSelection);
  footer_->setWordWrap(false);
  footer_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  footer_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  footer_->verticalHeader()->setDefaultSectionSize(rowHeight);
  // The footer is fixed at exactly one row plus its frame above and below.
  footer_->setFixedHeight(rowHeight + 2 * footer_->frameWidth());
  footer_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Every footer cell gets its item here, because footerTextWidth and refreshFooter use item(0,
  // column) without a null check.
  for (int column = 0; column < salesColumnCount; ++column) footer_->setItem(0, column, new QTableWidgetItem);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(footer_);

  connect(footer_, &QWidget::customContextMenuRequested, this, &SalesGrid::showFooterMenu);
  connect(header, &QWidget::customContextMenuRequested, this, &SalesGrid::showHeaderMenu);
  connect(model_, &QAbstractItemModel::modelReset, this, &SalesGrid::refreshFooter);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &SalesGrid::footerOutOfDate);
  connect(header, &QHeaderView::sectionResized, this, &SalesGrid::alignFooter);
  // A handle double-click auto-sizes that section. From then on the widths belong to the user and
  // fitColumns stops stretching.
  connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this] { userWidths_ = true; });
  // The footer's scroll bars are hidden, but its scroll value follows the view's, so the footer
  // cells stay under their columns when the view scrolls sideways.
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_->horizontalScrollBar(),
          &QScrollBar::setValue);
  // At this point leastWidths_ is all zero and the footer is empty, so the widths come purely from
  // the kColumnWidths proportions.
  fitColumns();
}

bool SalesGrid::eventFilter(QObject* watched, QEvent* event) {
  // A resize is not consumed; it still reaches the viewport.
  if (watched == view_->viewport() && event->type() == QEvent::Resize) fitColumns();
  if (watched == view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copySelection();
    // Returning true consumes the key, so the view's own copy handling does not run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Columns come in visual order, so moved columns are copied and exported as they are shown. Hidden
// columns are skipped.
std::vector<int> SalesGrid::shownColumns() const {
  std::vector<int> columns;
  const QHeaderView* header = view_->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (!header->isSectionHidden(column)) columns.push_back(column);
  }
  return columns;
}

void SalesGrid::fitColumns() {
  if (userWidths_) return;
  const std::vector<int> columns = shownColumns();
  if (columns.empty()) return;
  int least = 0;
  int total = 0;
  for (const int column : columns) {
    // Example with all six columns, empty least widths and a 1095 px viewport: total is 995 and
    // spare is 1095. The shares are 259*1095/995=284, 284, 167, 121 and 88, and the last column
    // takes 1095-944=151 rather than 148.
    least += std::max(leastWidths_[column], footerTextWidth(column));
    total += kColumnWidths[column];
  }
  // When the least widths exceed the viewport, spare is 0. The columns then keep their least
  // widths and the view scrolls horizontally.
  const int spare = std::max(0, view_->viewport()->width() - least);
  int shared = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int column = columns[i];
    // The last column takes what rounding left, so the columns fill the width exactly.
    const int share = i + 1 == columns.size() ? spare - shared : kColumnWidths[column] * spare / total;
    // The 20 px floor keeps a column with no text and no share visible.
    view_->setColumnWidth(column, std::max(std::max(leastWidths_[column], footerTextWidth(column)) + share, 20));
    shared += share;
  }
  alignFooter();
}

void SalesGrid::fitToContents() {
  // A text wider than this is cut rather than push the other columns out of view.
  const int widest = std::max(200, view_->viewport()->width() / 3);
  const QHeaderView* header = view_->horizontalHeader();
  for (int column = 0; column < salesColumnCount; ++column) {
    // The call goes through QAbstractItemView, where sizeHintForColumn is public.
    const int needed = std::max(static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(column),
                                header->sectionSizeHint(column));
    leastWidths_[column] = std::min(needed, widest);
  }
  // This clears any user sizing, so the stretch resumes.
  userWidths_ = false;
  fitColumns();
}

int SalesGrid::footerTextWidth(int column) const {
  const QString text = footer_->item(0, column)->text();
  // A 12 px margin is added. An empty footer text adds no width requirement.
  return text.isEmpty() ? 0 : footer_->fontMetrics().horizontalAdvance(text) + 12;
}

void SalesGrid::setSummary(int column, SummaryKind kind) {
  // An invalid column, or a kind that does not apply (Sum or Average on a text column), leaves the
  // summary unchanged.
  if (column < 0 || column >= salesColumnCount || !SalesTableModel::SummaryApplies(column, kind)) return;
  summaries_[static_cast<std::size_t>(column)] = kind;
  refreshFooter();
}

QString SalesGrid::footerText(int column) {
  // Refreshing synchronously here means a caller never reads a value that is still waiting on the
  // deferred timer.
  if (footerStale_) refreshFooter();
  return footer_->item(0, column)->text();
}

void SalesGrid::setColumnShown(int column, bool shown) {
  if (column < 0 || column >= salesColumnCount) return;
  // One column at least stays in view.
  if (!shown && shownColumns().size() <= 1) return;
  view_->setColumnHidden(column, !shown);
  // The footer cell is hidden along with its column, so the remaining cells stay under their
  // columns.
  footer_->setColumnHidden(column, !shown);
  fitColumns();
}

void SalesGrid::bestFit(int column) {
  // The flag is set first, so a later viewport resize does not undo the fitted width through
  // fitColumns.
  userWidths_ = true;
  view_->resizeColumnToContents(column);
}

void SalesGrid::fillHeaderMenu(QMenu& menu, int column) {
  const QString name = SalesTableModel::ColumnName(column);
  QHeaderView* header = view_->horizontalHeader();
  // Sorting goes through the header's indicator, the same path as a header click, so the indicator
  // and the model's order agree.
  menu.addAction(QString::fromUtf8("Trier par ordre croissant"), this,
                 [header, column] { header->setSortIndicator(column, Qt::AscendingOrder); });
  menu.addAction(QString::fromUtf8("Trier par ordre décroissant"), this,
                 [header, column] { header->setSortIndicator(column, Qt::DescendingOrder); });
  QAction* found = menu.addAction(QString::fromUtf8("Ordre de lecture (dernier trouvé en haut)"), this,
                                  [header] { header->setSortIndicator(-1, Qt::AscendingOrder); });
  // "Found order" is enabled only while the model is sorted on some column.
  found->setEnabled(model_->sortColumn() >= 0);
  menu.addSeparator();
  if (model_->groupColumn() == column) {
    menu.addAction(QString::fromUtf8("Ne plus grouper"), this, [this] { model_->groupBy(-1); });
  } else {
    menu.addAction(QString::fromUtf8("Grouper par %1").arg(name), this, [this, column] { model_->groupBy(column); });
  }
  menu.addSeparator();
  QMenu* columns = menu.addMenu(QString::fromUtf8("Colonnes affichées"));
  for (int other = 0; other < salesColumnCount; ++other) {
    QAction* action = columns->addAction(SalesTableModel::ColumnName(other));
    action->setCheckable(true);
    action->setChecked(!view_->isColumnHidden(other));
    // Every check-box change goes through setColumnShown, which may refuse to hide the last shown
    // column.
    connect(action, &QAction::toggled, this, [this, other](bool shown) { setColumnShown(other, shown); });
  }
  menu.addAction(QString::fromUtf8("Ajuster la largeur"), this, [this, column] { bestFit(column); });
  menu.addAction(QString::fromUtf8("Ajuster toutes les colonnes"), this, [this] {
    // Only shown columns are fitted; hidden columns keep their widths.
    for (const int shown : shownColumns()) bestFit(shown);
  });
}

void SalesGrid::showHeaderMenu(const QPoint& position) {
  // Outside any section the index is -1, and no menu opens.
  const int column = view_->horizontalHeader()->logicalIndexAt(position);
  if (column < 0) return;
  QMenu menu(this);
  fillHeaderMenu(menu, column);
  menu.exec(view_->horizontalHeader()->viewport()->mapToGlobal(position));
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
    // The lambda captures the column and kind by value, so the action still has them after the
    // loop moves on.
    connect(action, &QAction::triggered, this, [this, column, kind = choice.kind] { setSummary(column, kind); });
  }
  menu.exec(footer_->viewport()->mapToGlobal(position));
}

void SalesGrid::footerOutOfDate() {
  footerStale_ = true;
  if (refreshPending_) return;
  refreshPending_ = true;
  // Many insertions within the 100 ms window share one timer and one refresh.
  QTimer::singleShot(100, this, [this] {
    refreshPending_ = false;
    // The footer may already be fresh, after a model reset, setSummary or footerText refreshed it
    // in the meantime.
    if (footerStale_) refreshFooter();
  });
}

void SalesGrid::refreshFooter() {
  // The flag is cleared first, so a refresh requested from inside this one is not taken as
  // pending.
  footerStale_ = false;
  for (int column = 0; column < salesColumnCount; ++column) {
    QTableWidgetItem* item = footer_->item(0, column);
    item->setText(model_->summaryText(column, summaries_[static_cast<std::size_t>(column)]));
    // The alignment matches the alignment the model gives numeric cells in the grid.
    item->setTextAlignment(SalesTableModel::IsNumeric(column) ? Qt::AlignRight | Qt::AlignVCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter);
  }
  // A summary is read whole: its column widens if it must.
  fitColumns();
}

void SalesGrid::alignFooter() {
  for (int column = 0; column < salesColumnCount; ++column) {
    // Widths are copied for every column, hidden or not, so a column shown again already has its
    // width in the footer.
    footer_->setColumnWidth(column, view_->columnWidth(column));
  }
}

std::vector<int> SalesGrid::selectedSaleRows() const {
  std::vector<int> rows;
  // The indices come in selection order. Group header and footer rows are dropped. Sorting by row
  // number gives display order, because rows index the model's arranged order.
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
    if (model_->rowKind(index.row()) == RowKind::Sale) rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

QString SalesGrid::selectedRowsText() const {
  const std::vector<int> columns = shownColumns();
  QString text;
  for (const int row : selectedSaleRows()) {
    QStringList cells;
    // saleAt is non-null here, because only Sale rows were kept.
    for (const int column : columns) cells.push_back(model_->cellText(*model_->saleAt(row), column));
    // Every line ends with a newline, the last one included.
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void SalesGrid::copySelection() const {
  const QString text = selectedRowsText();
  // An empty selection leaves the clipboard as it was.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QByteArray SalesGrid::csv() const {
  const std::vector<int> columns = shownColumns();
  QStringList names;
  for (const int column : columns) names.push_back(SalesTableModel::ColumnName(column));
  QString text = names.join(QLatin1Char(';')) + QLatin1String("\r\n");
  for (int row = 0; row < model_->rowCount(); ++row) {
    const analysis::SaleRow* sale = model_->saleAt(row);
    // When rows are grouped, group header and footer rows have no sale and are skipped, so the
    // file holds sales only.
    if (sale == nullptr) continue;
    QStringList cells;
    // Only cells go through CsvField; the header names are joined as they are.
    for (const int column : columns) cells.push_back(CsvField(model_->cellText(*sale, column)));
    text += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace quarvel::app
