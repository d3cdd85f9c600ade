#include "app/sales_table_model.h"

#include <algorithm>

#include "importer/value.h"

namespace quarvel::app {

namespace {

const char* const kColumnNames[salesColumnCount] = {"artiste", "album", "piste", "isrc", "qte", "amount"};

bool IsNumeric(int column) { return column == colQte || column == colAmount; }

QVariant Text(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// Orders two non-empty cell values of one column.
bool Less(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::QString) return a.toString() < b.toString();
  return a.toDouble() < b.toDouble();
}

}  // namespace

SalesTableModel::SalesTableModel(const importer::FormatSettings& settings, QObject* parent)
    : QAbstractTableModel(parent), settings_(settings) {}

void SalesTableModel::setRows(std::vector<analysis::SaleRow> rows) {
  beginResetModel();
  found_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
  endResetModel();
}

void SalesTableModel::prependRow(analysis::SaleRow row) {
  beginInsertRows({}, 0, 0);
  found_.push_back(std::move(row));
  endInsertRows();
}

const analysis::SaleRow& SalesTableModel::shownRow(int row) const {
  return found_[found_.size() - 1 - static_cast<std::size_t>(row)];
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
  double sum = 0;
  for (const QVariant& cell : values) sum += cell.toDouble();
  switch (kind) {
    case SummaryKind::Sum:
      return QString::fromUtf8("Σ=%1").arg(numberText(sum));
    case SummaryKind::Average:
      return QString::fromUtf8("Moy=%1").arg(numberText(sum / static_cast<double>(values.size())));
    case SummaryKind::Minimum:
      return QString::fromUtf8("Min=%1").arg(shown(*std::min_element(values.begin(), values.end(), Less)));
    case SummaryKind::Maximum:
      return QString::fromUtf8("Max=%1").arg(shown(*std::max_element(values.begin(), values.end(), Less)));
    case SummaryKind::None:
    case SummaryKind::Count:
      break;
  }
  return {};
}

int SalesTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(found_.size());
}

int SalesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : salesColumnCount; }

QVariant SalesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const QVariant cell = value(shownRow(index.row()), index.column());
  switch (role) {
    case Qt::DisplayRole:
      if (cell.isValid() && cell.typeId() == QMetaType::Double) return numberText(cell.toDouble());
      return cell.isValid() ? QVariant(cell.toString()) : QVariant();
    case SortRole:
      return cell;
    case Qt::TextAlignmentRole:
      return IsNumeric(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= salesColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString::fromLatin1(kColumnNames[section]);
}

QVariant SalesTableModel::value(const analysis::SaleRow& row, int column) const {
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
