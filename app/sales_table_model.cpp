#include "app/sales_table_model.h"

#include <QFont>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <optional>

#include "importer/value.h"

namespace quarvel::app {

namespace {

const char* const kColumnNames[salesColumnCount] = {"artiste", "album", "piste", "isrc", "qte", "amount"};

// Rows found during a run reach the table at most this often.
constexpr int kBatchEveryMs = 200;

QVariant Text(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// The sort key of one cell: a French collation key for a text, the number for a number, none when
// the cell is empty.
struct CellKey {
  std::optional<QCollatorSortKey> text;
  std::optional<double> number;

  bool empty() const { return !text && !number; }
  // -1, 0 or 1 as this key orders before, with or after `other`; both non-empty.
  int compare(const CellKey& other) const {
    if (text) return text->compare(*other.text) < 0 ? -1 : (text->compare(*other.text) > 0 ? 1 : 0);
    return *number < *other.number ? -1 : (*number > *other.number ? 1 : 0);
  }
};

}  // namespace

QString SalesTableModel::ColumnName(int column) { return QString::fromLatin1(kColumnNames[column]); }

bool SalesTableModel::IsNumeric(int column) { return column == colQte || column == colAmount; }

SalesTableModel::SalesTableModel(const importer::FormatSettings& settings, QObject* parent)
    : QAbstractTableModel(parent),
      settings_(settings),
      collator_(QLocale(QLocale::French, QLocale::France)),
      batchTimer_(new QTimer(this)) {
  batchTimer_->setSingleShot(true);
  batchTimer_->setInterval(kBatchEveryMs);
  connect(batchTimer_, &QTimer::timeout, this, &SalesTableModel::showFound);
}

void SalesTableModel::setRows(std::vector<analysis::SaleRow> rows) {
  beginResetModel();
  batch_.clear();
  found_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
  arrange();
  endResetModel();
}

void SalesTableModel::beginRun() {
  beginResetModel();
  running_ = true;
  found_.clear();
  batch_.clear();
  entries_.clear();
  groups_.clear();
  endResetModel();
}

void SalesTableModel::addFound(analysis::SaleRow row) {
  batch_.push_back(std::move(row));
  if (!batchTimer_->isActive()) batchTimer_->start();
}

void SalesTableModel::showFound() {
  batchTimer_->stop();
  if (batch_.empty()) return;
  // The batch goes to the top, its last row first.
  beginInsertRows({}, 0, static_cast<int>(batch_.size()) - 1);
  found_.insert(found_.end(), std::make_move_iterator(batch_.begin()), std::make_move_iterator(batch_.end()));
  batch_.clear();
  endInsertRows();
}

void SalesTableModel::endRun() {
  showFound();
  running_ = false;
  if (sortColumn_ < 0 && groupColumn_ < 0) return;
  beginResetModel();
  arrange();
  endResetModel();
}

void SalesTableModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column >= 0 && column < salesColumnCount ? column : -1;
  sortOrder_ = order;
  if (running_) return;
  beginResetModel();
  arrange();
  endResetModel();
}

void SalesTableModel::groupBy(int column) {
  groupColumn_ = column >= 0 && column < salesColumnCount ? column : -1;
  if (running_) return;
  beginResetModel();
  arrange();
  endResetModel();
}

std::vector<int> SalesTableModel::orderedSales() const {
  std::vector<int> order(found_.size());
  for (std::size_t row = 0; row < order.size(); ++row) order[row] = foundIndexAt(static_cast<int>(row));
  if (sortColumn_ < 0) return order;

  std::vector<CellKey> keys(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const QVariant cell = value(found_[i], sortColumn_);
    if (!cell.isValid()) continue;
    if (IsNumeric(sortColumn_)) {
      keys[i].number = cell.toDouble();
    } else {
      keys[i].text = collator_.sortKey(cell.toString());
    }
  }
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const CellKey& ka = keys[static_cast<std::size_t>(a)];
    const CellKey& kb = keys[static_cast<std::size_t>(b)];
    if (ka.empty() || kb.empty()) return !ka.empty() && kb.empty();
    const int c = ka.compare(kb);
    return descending ? c > 0 : c < 0;
  });
  return order;
}

void SalesTableModel::arrange() {
  entries_.clear();
  groups_.clear();
  if (!arranged()) return;
  std::vector<int> order = orderedSales();
  if (groupColumn_ < 0) {
    entries_.reserve(order.size());
    for (const int index : order) entries_.push_back({RowKind::Sale, index});
    return;
  }

  // Groups in ascending order of their value, the group without value last; rows keep their order.
  std::vector<CellKey> keys(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const QVariant cell = value(found_[i], groupColumn_);
    if (!cell.isValid()) continue;
    if (IsNumeric(groupColumn_)) {
      keys[i].number = cell.toDouble();
    } else {
      keys[i].text = collator_.sortKey(cell.toString());
    }
  }
  const auto key = [&keys](int index) -> const CellKey& { return keys[static_cast<std::size_t>(index)]; };
  const auto before = [&key](int a, int b) {
    if (key(a).empty() || key(b).empty()) return !key(a).empty() && key(b).empty();
    return key(a).compare(key(b)) < 0;
  };
  std::stable_sort(order.begin(), order.end(), before);
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    while (end < order.size() && !before(order[i], order[end])) ++end;
    Group group;
    group.value = value(found_[static_cast<std::size_t>(order[i])], groupColumn_);
    const int groupIndex = static_cast<int>(groups_.size());
    entries_.push_back({RowKind::GroupHeader, groupIndex});
    for (std::size_t j = i; j < end; ++j) {
      const analysis::SaleRow& sale = found_[static_cast<std::size_t>(order[j])];
      ++group.size;
      group.qte += sale.qte.value_or(0);
      group.amount += sale.amount.value_or(0);
      entries_.push_back({RowKind::Sale, order[j]});
    }
    entries_.push_back({RowKind::GroupFooter, groupIndex});
    groups_.push_back(std::move(group));
    i = end;
  }
}

RowKind SalesTableModel::rowKind(int row) const {
  return arranged() ? entries_[static_cast<std::size_t>(row)].kind : RowKind::Sale;
}

const analysis::SaleRow* SalesTableModel::saleAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  if (!arranged()) return &found_[static_cast<std::size_t>(foundIndexAt(row))];
  const Entry& entry = entries_[static_cast<std::size_t>(row)];
  return entry.kind == RowKind::Sale ? &found_[static_cast<std::size_t>(entry.index)] : nullptr;
}

QString SalesTableModel::cellText(const analysis::SaleRow& sale, int column) const {
  const QVariant cell = value(sale, column);
  if (!cell.isValid()) return {};
  return cell.typeId() == QMetaType::Double ? numberText(cell.toDouble()) : cell.toString();
}

bool SalesTableModel::SummaryApplies(int column, SummaryKind kind) {
  return IsNumeric(column) || (kind != SummaryKind::Sum && kind != SummaryKind::Average);
}

QString SalesTableModel::summaryText(int column, SummaryKind kind) const {
  if (kind == SummaryKind::None || !SummaryApplies(column, kind)) return {};
  std::vector<QVariant> values;
  for (const analysis::SaleRow& row : found_) {
    if (QVariant cell = value(row, column); cell.isValid()) values.push_back(std::move(cell));
  }
  if (kind == SummaryKind::Count) return QString::fromUtf8("Nb=%1").arg(values.size());
  if (values.empty()) return {};
  const auto shown = [&](const QVariant& cell) {
    return cell.typeId() == QMetaType::Double ? numberText(cell.toDouble()) : cell.toString();
  };
  // Texts in French collation, numbers as numbers.
  const auto less = [this](const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::QString) return collator_.compare(a.toString(), b.toString()) < 0;
    return a.toDouble() < b.toDouble();
  };
  double sum = 0;
  for (const QVariant& cell : values) sum += cell.toDouble();
  switch (kind) {
    case SummaryKind::Sum:
      return QString::fromUtf8("Σ=%1").arg(numberText(sum));
    case SummaryKind::Average:
      return QString::fromUtf8("Moy=%1").arg(numberText(sum / static_cast<double>(values.size())));
    case SummaryKind::Minimum:
      return QString::fromUtf8("Min=%1").arg(shown(*std::min_element(values.begin(), values.end(), less)));
    case SummaryKind::Maximum:
      return QString::fromUtf8("Max=%1").arg(shown(*std::max_element(values.begin(), values.end(), less)));
    case SummaryKind::None:
    case SummaryKind::Count:
      break;
  }
  return {};
}

int SalesTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(arranged() ? entries_.size() : found_.size());
}

int SalesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : salesColumnCount; }

QVariant SalesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int column = index.column();
  if (role == Qt::TextAlignmentRole) {
    return IsNumeric(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  }
  const RowKind kind = rowKind(index.row());
  if (kind == RowKind::Sale) {
    return role == Qt::DisplayRole ? QVariant(cellText(*saleAt(index.row()), column)) : QVariant();
  }
  const Group& group = groups_[static_cast<std::size_t>(entries_[static_cast<std::size_t>(index.row())].index)];
  switch (role) {
    case Qt::DisplayRole:
      if (kind == RowKind::GroupHeader) return column == 0 ? QVariant(groupTitle(group)) : QVariant();
      return groupSums(group, column);
    case Qt::FontRole: {
      QFont font;
      font.setBold(true);
      font.setItalic(kind == RowKind::GroupFooter);
      return font;
    }
    default:
      return {};
  }
}

QString SalesTableModel::groupTitle(const Group& group) const {
  const QString shown = !group.value.isValid()                        ? QString::fromUtf8("(vide)")
                        : group.value.typeId() == QMetaType::Double ? numberText(group.value.toDouble())
                                                                    : group.value.toString();
  return QString::fromUtf8("%1 : %2 (%3)").arg(ColumnName(groupColumn_), shown).arg(group.size);
}

QString SalesTableModel::groupSums(const Group& group, int column) const {
  if (column == 0) return QString::fromUtf8("Total");
  if (column == colQte) return QString::fromUtf8("Σ=%1").arg(group.qte);
  if (column == colAmount) return QString::fromUtf8("Σ=%1").arg(numberText(group.amount));
  return {};
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= salesColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return ColumnName(section);
}

QVariant SalesTableModel::value(const analysis::SaleRow& row, int column) {
  switch (column) {
    case colArtiste: return Text(row.artiste);
    case colAlbum: return Text(row.album);
    case colPiste: return Text(row.piste);
    case colIsrc: return Text(row.isrc);
    case colQte: return row.qte ? QVariant(static_cast<qlonglong>(*row.qte)) : QVariant();
    case colAmount: return row.amount ? QVariant(*row.amount) : QVariant();
    default: return {};
  }
}

QString SalesTableModel::numberText(double number) const {
  return QString::fromStdString(importer::FloatToStandardText(number, settings_));
}

}  // namespace quarvel::app
