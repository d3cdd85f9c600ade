#include "app/sales_table_model.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/money_text.h"
#include "importer/value.h"

namespace quarvel::app {

namespace {

const char* const kColumnNames[salesColumnCount] = {"artiste", "album", "piste", "isrc", "qte", "amount"};

// Rows found during a run reach the table at most this often.
constexpr int kBatchEveryMs = 200;

QVariant Text(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// Shows the busy cursor for its lifetime, when the program has a cursor.
class BusyCursor {
 public:
  BusyCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~BusyCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  const bool shown_;
};

// The distinct texts of a column, and for each sale the index of its text among them.
struct DistinctTexts {
  std::vector<std::string_view> texts;  // in the order first met
  std::vector<int> idOfSale;            // per sale: the index of its text, -1 for an empty cell
};

// Gathers the distinct texts in an open-addressing table that keeps a part of each text's hash
// beside its index: no allocation per text, and a text is read again only when the hashes match.
DistinctTexts Distinct(const std::vector<analysis::SaleRow>& sales, std::optional<std::string> analysis::SaleRow::*text) {
  struct Slot {
    std::uint32_t hash = 0;
    int id = -1;
  };
  std::size_t capacity = 16;
  while (capacity < 2 * sales.size()) capacity *= 2;
  const std::size_t mask = capacity - 1;
  std::vector<Slot> table(capacity);
  DistinctTexts distinct;
  distinct.idOfSale.assign(sales.size(), -1);
  for (std::size_t i = 0; i < sales.size(); ++i) {
    const std::optional<std::string>& cell = sales[i].*text;
    if (!cell) continue;
    const std::string_view value(*cell);
    const std::size_t hash = std::hash<std::string_view>{}(value);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = hash & mask;
    while (table[at].id >= 0 &&
           (table[at].hash != tag || distinct.texts[static_cast<std::size_t>(table[at].id)] != value)) {
      at = (at + 1) & mask;
    }
    if (table[at].id < 0) {
      table[at] = {tag, static_cast<int>(distinct.texts.size())};
      distinct.texts.push_back(value);
    }
    distinct.idOfSale[i] = table[at].id;
  }
  return distinct;
}

// True for a text made only of ASCII letters, digits and spaces (codes, most ISRCs and titles of
// plain words): the French order of such texts is that of their plain keys, much quicker to make.
bool HasPlainKey(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
  });
}

// The plain key of `text`, appended to `keys`: the text in lower case (a space before digits, digits
// before letters), a 0 byte, then a 1 for each capital and a 0 for any other character. Compared as
// bytes, the keys follow the French order: letters first without regard to case, and at equal
// letters the first difference of case decides, lower case first.
void AppendPlainKey(std::string_view text, std::string& keys) {
  for (const char c : text) keys += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  keys += '\0';
  for (const char c : text) keys += (c >= 'A' && c <= 'Z') ? '\1' : '\0';
}

// Ranks the plain keys of `texts`, equal keys sharing a rank: the rank of each text and the number of
// ranks. The keys are sorted by their first 16 bytes, read as two integers, and by their whole bytes
// only where those are equal.
std::pair<std::vector<int>, int> RankPlainKeys(const std::vector<std::string_view>& texts) {
  std::string bytes;
  std::vector<std::size_t> start{0};
  start.reserve(texts.size() + 1);
  for (const std::string_view text : texts) {
    AppendPlainKey(text, bytes);
    start.push_back(bytes.size());
  }
  const auto key = [&](int id) {
    const auto i = static_cast<std::size_t>(id);
    return std::string_view(bytes).substr(start[i], start[i + 1] - start[i]);
  };
  struct Prefixed {
    std::uint64_t high = 0;  // the key's bytes 0 to 7, the first the most significant
    std::uint64_t low = 0;   // its bytes 8 to 15
    int id = 0;
  };
  std::vector<Prefixed> sorted(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view k = key(static_cast<int>(i));
    Prefixed& entry = sorted[i];
    for (std::size_t b = 0; b < 16; ++b) {
      const std::uint64_t byte = b < k.size() ? static_cast<unsigned char>(k[b]) : 0;
      (b < 8 ? entry.high : entry.low) |= byte << (8 * (7 - b % 8));
    }
    entry.id = static_cast<int>(i);
  }
  const auto compare = [&key](const Prefixed& a, const Prefixed& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return key(a.id).compare(key(b.id));
  };
  std::sort(sorted.begin(), sorted.end(), [&compare](const Prefixed& a, const Prefixed& b) { return compare(a, b) < 0; });
  std::vector<int> rank(texts.size());
  int ranks = 0;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k == 0 || compare(sorted[k - 1], sorted[k]) != 0) ++ranks;
    rank[static_cast<std::size_t>(sorted[k].id)] = ranks - 1;
  }
  return {std::move(rank), ranks};
}

// Ranks `count` values sorted by `compare` (negative, zero or positive as for strcmp), equal values
// sharing a rank: the rank of each value and the number of ranks.
template <class Compare>
std::pair<std::vector<int>, int> Rank(std::size_t count, Compare compare) {
  std::vector<int> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
  std::vector<int> rank(count);
  int ranks = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k == 0 || compare(sorted[k - 1], sorted[k]) != 0) ++ranks;
    rank[static_cast<std::size_t>(sorted[k])] = ranks - 1;
  }
  return {std::move(rank), ranks};
}

// `order` (indices of sales) reordered by their ranks, ascending or descending, sales of equal rank
// keeping their order, empty cells last: a counting sort, in time linear in the number of sales.
std::vector<int> OrderedByRank(const std::vector<int>& order, const std::vector<int>& rank, int count,
                               bool descending) {
  const auto bucket = [&](int sale) {
    const int r = rank[static_cast<std::size_t>(sale)];
    if (r < 0) return count;
    return descending ? count - 1 - r : r;
  };
  std::vector<std::size_t> start(static_cast<std::size_t>(count) + 2, 0);
  for (const int sale : order) ++start[static_cast<std::size_t>(bucket(sale)) + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<int> sorted(order.size());
  for (const int sale : order) sorted[start[static_cast<std::size_t>(bucket(sale))]++] = sale;
  return sorted;
}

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
  const BusyCursor busy;
  beginResetModel();
  batch_.clear();
  found_.assign(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
  forgetRanks();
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
  forgetRanks();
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
  forgetRanks();
  endInsertRows();
}

void SalesTableModel::endRun() {
  showFound();
  running_ = false;
  if (sortColumn_ < 0 && groupColumn_ < 0) return;
  rearrange();
}

void SalesTableModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column >= 0 && column < salesColumnCount ? column : -1;
  sortOrder_ = order;
  if (running_) return;
  rearrange();
}

void SalesTableModel::groupBy(int column) {
  groupColumn_ = column >= 0 && column < salesColumnCount ? column : -1;
  if (running_) return;
  rearrange();
}

void SalesTableModel::rearrange() {
  const BusyCursor busy;
  beginResetModel();
  arrange();
  endResetModel();
}

void SalesTableModel::forgetRanks() {
  for (std::optional<ColumnRanks>& column : ranks_) column.reset();
}

const SalesTableModel::ColumnRanks& SalesTableModel::ranks(int column) const {
  std::optional<ColumnRanks>& ranks = ranks_[static_cast<std::size_t>(column)];
  if (ranks) return *ranks;
  switch (column) {
    case colArtiste: ranks = textRanks(&analysis::SaleRow::artiste); break;
    case colAlbum: ranks = textRanks(&analysis::SaleRow::album); break;
    case colPiste: ranks = textRanks(&analysis::SaleRow::piste); break;
    case colIsrc: ranks = textRanks(&analysis::SaleRow::isrc); break;
    default: ranks = numberRanks(column); break;
  }
  return *ranks;
}

SalesTableModel::ColumnRanks SalesTableModel::textRanks(std::optional<std::string> analysis::SaleRow::*text) const {
  // Each distinct text gets one key; only those keys are sorted, however many sales share a text.
  const DistinctTexts distinct = Distinct(found_, text);
  const std::size_t count = distinct.texts.size();
  std::vector<int> rankOfText;
  int rankCount = 0;
  if (std::all_of(distinct.texts.begin(), distinct.texts.end(), HasPlainKey)) {
    std::tie(rankOfText, rankCount) = RankPlainKeys(distinct.texts);
  } else {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (const std::string_view cell : distinct.texts) {
      keys.push_back(collator_.sortKey(QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()))));
    }
    std::tie(rankOfText, rankCount) = Rank(count, [&keys](int a, int b) {
      return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
    });
  }
  ColumnRanks ranks;
  ranks.count = rankCount;
  ranks.rank.resize(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const int id = distinct.idOfSale[i];
    ranks.rank[i] = id < 0 ? -1 : rankOfText[static_cast<std::size_t>(id)];
  }
  return ranks;
}

SalesTableModel::ColumnRanks SalesTableModel::numberRanks(int column) const {
  std::vector<std::pair<double, int>> numbers;
  numbers.reserve(found_.size());
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const analysis::SaleRow& sale = found_[i];
    if (column == colQte && sale.qte) numbers.emplace_back(static_cast<double>(*sale.qte), static_cast<int>(i));
    if (column == colAmount && sale.amount) numbers.emplace_back(*sale.amount, static_cast<int>(i));
  }
  std::sort(numbers.begin(), numbers.end());
  ColumnRanks ranks;
  ranks.rank.assign(found_.size(), -1);
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k == 0 || numbers[k - 1].first != numbers[k].first) ++ranks.count;
    ranks.rank[static_cast<std::size_t>(numbers[k].second)] = ranks.count - 1;
  }
  return ranks;
}

void SalesTableModel::arrange() {
  entries_.clear();
  groups_.clear();
  if (!arranged()) return;
  // The order found (the last found first), then the sort column's order, sales of equal value
  // keeping the order found.
  std::vector<int> order(found_.size());
  for (std::size_t row = 0; row < order.size(); ++row) order[row] = foundIndexAt(static_cast<int>(row));
  if (sortColumn_ >= 0) {
    const ColumnRanks& sortRanks = ranks(sortColumn_);
    order = OrderedByRank(order, sortRanks.rank, sortRanks.count, sortOrder_ == Qt::DescendingOrder);
  }
  if (groupColumn_ < 0) {
    entries_.reserve(order.size());
    for (const int index : order) entries_.push_back({RowKind::Sale, index});
    return;
  }

  // Groups in ascending order of their value, or descending when the rows are sorted so on the
  // grouping column, the group without value last; rows keep their order within a group.
  const ColumnRanks& groupRanks = ranks(groupColumn_);
  const bool descending = sortColumn_ == groupColumn_ && sortOrder_ == Qt::DescendingOrder;
  order = OrderedByRank(order, groupRanks.rank, groupRanks.count, descending);
  const auto rankOf = [&groupRanks](int index) { return groupRanks.rank[static_cast<std::size_t>(index)]; };
  entries_.reserve(order.size() + 2 * static_cast<std::size_t>(groupRanks.count + 1));
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    while (end < order.size() && rankOf(order[end]) == rankOf(order[i])) ++end;
    Group group;
    group.first = order[i];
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
  if (kind == SummaryKind::Count) return QString::fromUtf8("Nb=%1").arg(CountText(static_cast<long long>(values.size())));
  if (values.empty()) return {};
  // Amounts as money, quantities as whole numbers, both with their thousands separated.
  const auto shown = [&](const QVariant& cell) {
    if (cell.typeId() == QMetaType::Double) return MoneyText(cell.toDouble(), settings_);
    if (cell.typeId() == QMetaType::LongLong) return CountText(cell.toLongLong());
    return cell.toString();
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
      return QString::fromUtf8("Σ=%1").arg(column == colQte ? CountText(static_cast<long long>(sum))
                                                            : MoneyText(sum, settings_));
    case SummaryKind::Average:
      return QString::fromUtf8("Moy=%1").arg(MoneyText(sum / static_cast<double>(values.size()), settings_));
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
  const QString cell = cellText(found_[static_cast<std::size_t>(group.first)], groupColumn_);
  const QString shown = cell.isEmpty() && !value(found_[static_cast<std::size_t>(group.first)], groupColumn_).isValid()
                            ? QString::fromUtf8("(vide)")
                            : cell;
  return QString::fromUtf8("%1 : %2 (%3)").arg(ColumnName(groupColumn_), shown).arg(group.size);
}

QString SalesTableModel::groupSums(const Group& group, int column) const {
  if (column == 0) return QString::fromUtf8("Total");
  if (column == colQte) return QString::fromUtf8("Σ=%1").arg(CountText(group.qte));
  if (column == colAmount) return QString::fromUtf8("Σ=%1").arg(MoneyText(group.amount, settings_));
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
