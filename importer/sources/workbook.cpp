/*
 * Builds a Workbook from cells, strings, styles and number formats given one call at a time, and
 * answers lookups on it. Each sheet keeps its cells in (row, column) order, with a row index of
 * RowStart giving where each row's cells begin. Cells that arrive out of order switch that sheet
 * to recording each cell's row, and Finish sorts the cells and rebuilds the index. All text shares
 * one StringPool, with shared strings required to come first so that a shared-string index is also
 * a pool index. Finish resolves each style's number-format id to a code and a date-time flag, then
 * resets the builder.
 */
#include "importer/sources/workbook.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>

namespace quarvel::importer {

namespace {

// The standard codes of the built-in number formats, by id; ids not listed have none.
constexpr std::array<std::pair<int, std::string_view>, 36> kBuiltInCodes{{
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);(\"$\"#,##0)"},
    {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?" "?/?" "?"},
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
}};

// These ids count as dates or times whatever their code is. They match the table entries 14 to 22
// and 45 to 47.
bool IsBuiltInDateTime(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// This format is used for any cell whose style index lies past the style table.
const NumberFormat& GeneralFormat() {
  static const NumberFormat general{0, "General", false, false};
  return general;
}

}  // namespace

// A linear search over the 36 entries. An unlisted id such as 23 gives an empty view, which
// IsDateTimeFormatCode reads as not a date.
std::string_view BuiltInFormatCode(int id) {
  for (const auto& [builtIn, code] : kBuiltInCodes) {
    if (builtIn == id) return code;
  }
  return {};
}

// Looks for d, m, y, h or s outside quoted text and brackets. "[Red]0.00" is not a date because
// the d of Red is bracketed, "[h]:mm:ss" is one through its mm, and "General" is not one because
// it has none of those letters.
bool IsDateTimeFormatCode(std::string_view code) {
  bool quoted = false;
  bool bracketed = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (quoted) {
      // The closing quote ends the quoted text and is consumed with it. An unclosed quote hides
      // the rest of the code.
      quoted = ch != '"';
    } else if (bracketed) {
      bracketed = ch != ']';
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == '[') {
      bracketed = true;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      // Skipping one character past the last one makes i exceed the size, which ends the loop.
      ++i;  // the next character is shown or padded as it is
    } else if (std::string_view("dmyhsDMYHS").find(ch) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Row and column come as text, so a caller can pass the digits it parsed or a number already
// turned to 1-based text.
std::string RowPastGrid(std::string_view sheet, std::string_view row) {
  return fmt::format("feuille \"{}\" : ligne {} hors de la grille ({} lignes au plus)", sheet, row, kMaxRows);
}

std::string CellPastGrid(std::string_view sheet, std::string_view row, std::string_view column) {
  return fmt::format("feuille \"{}\" : cellule ligne {} colonne {} hors de la grille ({} lignes, {} colonnes au plus)",
                     sheet, row, column, kMaxRows, kMaxColumns);
}

std::string DimensionPastGrid(std::string_view sheet, std::string_view rows, std::string_view columns) {
  return fmt::format(
      "feuille \"{}\" : dimension déclarée de {} lignes et {} colonnes, au-delà de la grille ({} lignes, {} colonnes)",
      sheet, rows, columns, kMaxRows, kMaxColumns);
}

// Any code not listed, known or not, reads as #N/A.
std::string_view ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
  }
}

// ends_ holds each string's end offset in bytes_. After Add("ab") and Add("c"), ends_ is {2, 3}
// and View(1) spans bytes [2, 3).
std::uint32_t StringPool::Add(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  ends_.push_back(bytes_.size());
  return static_cast<std::uint32_t>(ends_.size() - 1);
}

std::string_view StringPool::View(std::uint32_t index) const {
  // An index that was never returned by Add gives an empty view rather than failing.
  if (index >= ends_.size()) return {};
  const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(bytes_.data() + begin, ends_[index] - begin);
}

void CellArray::push_back(const Cell& cell) {
  // Only the first block starts with room for 16 cells, so a small sheet stays small. Each later
  // block reserves the full kBlockCells at once.
  if (blocks_.empty() || blocks_.back().size() == kBlockCells) {
    blocks_.emplace_back();
    blocks_.back().reserve(blocks_.size() == 1 ? 16 : kBlockCells);
  }
  blocks_.back().push_back(cell);
  ++size_;
}

std::pair<std::size_t, std::size_t> Sheet::RowCells(std::size_t rowIndex) const {
  // A row's cells end where the next row's begin, or at the last cell for the last row. This needs
  // rows and cells in the same order.
  const std::size_t end = rowIndex + 1 < rows.size() ? rows[rowIndex + 1].firstCell : cells.size();
  return {rows[rowIndex].firstCell, end};
}

const Cell* Sheet::Find(std::int64_t row, int column) const {
  std::size_t rowHint = 0;
  return Find(row, column, rowHint);
}

const Cell* Sheet::Find(std::int64_t row, int column, std::size_t& rowHint) const {
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return nullptr;
  std::size_t rowIndex = 0;
  // Checking the hint and the row after it first makes a scan through rows in order cost no
  // search. rowHint changes only when the row is found.
  if (rowHint < rows.size() && rows[rowHint].row == row) {
    rowIndex = rowHint;
  } else if (rowHint + 1 < rows.size() && rows[rowHint + 1].row == row) {
    rowIndex = rowHint + 1;
  } else {
    // rows is sorted by row, so lower_bound finds the row or where it would be. The grid check
    // above keeps the cast to uint32 exact.
    const auto foundRow = std::lower_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(row),
                                           [](const RowStart& r, std::uint32_t index) { return r.row < index; });
    if (foundRow == rows.end() || foundRow->row != row) return nullptr;
    rowIndex = static_cast<std::size_t>(foundRow - rows.begin());
  }
  rowHint = rowIndex;
  const auto [begin, end] = RowCells(rowIndex);
  std::size_t first = begin;
  std::size_t last = end;
  // A lower bound on the column within the row's cells: first ends at the first cell whose column
  // is not less than `column`.
  while (first < last) {
    const std::size_t middle = first + (last - first) / 2;
    if (cells[middle].column < column) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  if (first == end || cells[first].column != column) return nullptr;
  return &cells[first];
}

const NumberFormat& Workbook::FormatOf(const Cell& cell) const {
  return cell.style < styles.size() ? styles[cell.style] : GeneralFormat();
}

std::string_view Workbook::TextOf(const Cell& cell) const {
  // For a text cell the value holds a pool index. Every other kind gives an empty view.
  return cell.HoldsText() ? strings.View(cell.StringIndex()) : std::string_view();
}

void WorkbookBuilder::SetDateSystem1904(bool is1904) { workbook_.dateSystem1904 = is1904; }

void WorkbookBuilder::AddNumberFormat(int id, std::string_view code) {
  formatCodes_.emplace_back(id, std::string(code));
}

std::uint32_t WorkbookBuilder::AddStyle(int numberFormatId) {
  styleFormatIds_.push_back(numberFormatId);
  return static_cast<std::uint32_t>(styleFormatIds_.size() - 1);
}

std::uint32_t WorkbookBuilder::AddSharedString(std::string_view text) {
  // Shared strings must all precede any other text, so shared index n is pool index n.
  // AddSharedText relies on this when it checks only against sharedStrings_.
  if (workbook_.strings.Count() != sharedStrings_) {
    throw WorkbookFormatError("chaîne partagée après d'autres textes");
  }
  ++sharedStrings_;
  return AddString(text);
}

std::uint32_t WorkbookBuilder::AddString(std::string_view text) {
  // The limit is checked before adding, so the pool never grows past kMaxStringBytes.
  if (workbook_.strings.Bytes() + text.size() > kMaxStringBytes) {
    throw WorkbookFormatError(fmt::format("plus de {} octets de texte : classeur trop volumineux", kMaxStringBytes));
  }
  return workbook_.strings.Add(text);
}

int WorkbookBuilder::AddSheet(std::string_view name) {
  // The new sheet becomes the selected one, and it gets a state of its own at the same index.
  workbook_.sheets.emplace_back().name = name;
  states_.emplace_back();
  selected_ = static_cast<int>(workbook_.sheets.size() - 1);
  return selected_;
}

void WorkbookBuilder::SelectSheet(int sheet) {
  if (sheet < 0 || sheet >= SheetCount()) throw WorkbookFormatError(fmt::format("feuille {} inexistante", sheet + 1));
  selected_ = sheet;
}

Sheet& WorkbookBuilder::Selected() {
  // selected_ is -1 before the first sheet and after Finish.
  if (selected_ < 0) throw WorkbookFormatError("cellule hors de toute feuille");
  return workbook_.sheets[static_cast<std::size_t>(selected_)];
}

void WorkbookBuilder::SetDimension(std::int64_t lastRow, int lastColumn) {
  Sheet& sheet = Selected();
  // Limits are zero-based last indices; the message shows counts, so last row 0 reads as 1 row.
  if (lastRow >= kMaxRows || lastColumn >= kMaxColumns) {
    throw WorkbookFormatError(
        DimensionPastGrid(sheet.name, std::to_string(lastRow + 1), std::to_string(lastColumn + 1)));
  }
  sheet.declaredLastRow = lastRow;
  sheet.declaredLastColumn = lastColumn;
}

void WorkbookBuilder::AddRow(std::int64_t row) {
  Sheet& sheet = Selected();
  if (row < 0 || row >= kMaxRows) throw WorkbookFormatError(RowPastGrid(sheet.name, std::to_string(row + 1)));
  // A row given with no cells still counts toward lastExistingRow.
  sheet.lastExistingRow = std::max(sheet.lastExistingRow, row);
}

void WorkbookBuilder::Add(std::int64_t row, int column, CellKind kind, double value, std::uint32_t style) {
  Sheet& sheet = Selected();
  if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
    throw WorkbookFormatError(CellPastGrid(sheet.name, std::to_string(row + 1), std::to_string(column + 1)));
  }
  // The count covers every sheet. Incrementing before comparing admits exactly kMaxCells cells,
  // and the next one throws.
  if (++cellCount_ > kMaxCells) {
    throw WorkbookFormatError(fmt::format("plus de {} cellules : classeur trop volumineux", kMaxCells));
  }
  SheetState& state = states_[static_cast<std::size_t>(selected_)];
  // The value is a double for every kind; text kinds store their string index there, which a
  // double holds exactly.
  const Cell cell{value, style, static_cast<std::uint16_t>(column), kind};
  const auto cellIndex = static_cast<std::uint32_t>(sheet.cells.size());
  // While cells come in rising (row, column) order they are appended in place, and a new row
  // records where its first cell lies. A cell at an earlier place, or at the same place again,
  // ends that order for good.
  if (state.ordered && (row > state.lastRow || (row == state.lastRow && column > state.lastColumn))) {
    if (row > state.lastRow) sheet.rows.push_back({static_cast<std::uint32_t>(row), cellIndex});
  } else if (state.ordered) {
    // From here on the row of every cell is kept, and Finish sorts the cells.
    state.ordered = false;
    // Every cell added so far gets its row filled in from the row index, so SortCells can order
    // all of them. rows is left stale until SortCells rebuilds it.
    state.cellRows.resize(sheet.cells.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      const auto [first, end] = sheet.RowCells(r);
      std::fill(state.cellRows.begin() + static_cast<std::ptrdiff_t>(first),
                state.cellRows.begin() + static_cast<std::ptrdiff_t>(end), sheet.rows[r].row);
    }
  }
  if (!state.ordered) state.cellRows.push_back(static_cast<std::uint32_t>(row));
  sheet.cells.push_back(cell);
  // These record the last cell given, for the order test. The sheet's lastRow and lastColumn below
  // are maxima instead.
  state.lastRow = row;
  state.lastColumn = column;
  sheet.lastRow = std::max(sheet.lastRow, row);
  sheet.lastColumn = std::max(sheet.lastColumn, column);
  sheet.lastExistingRow = std::max(sheet.lastExistingRow, row);
}

void WorkbookBuilder::AddNumber(std::int64_t row, int column, double value, std::uint32_t style) {
  Add(row, column, CellKind::Number, value, style);
}

void WorkbookBuilder::AddText(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
  Add(row, column, CellKind::Text, AddString(text), style);
}

void WorkbookBuilder::AddSharedText(std::int64_t row, int column, std::uint32_t stringIndex, std::uint32_t style) {
  // The index must name a shared string already added. Since shared strings come first, it is then
  // also the pool index.
  if (stringIndex >= sharedStrings_) {
    throw WorkbookFormatError(fmt::format("cellule ligne {} colonne {} : chaîne partagée {} inexistante ({} chaînes)",
                                          row + 1, column + 1, stringIndex, sharedStrings_));
  }
  Add(row, column, CellKind::Text, stringIndex, style);
}

void WorkbookBuilder::AddBoolean(std::int64_t row, int column, bool value, std::uint32_t style) {
  // A boolean is stored as 1 or 0 in the value.
  Add(row, column, CellKind::Boolean, value ? 1 : 0, style);
}

void WorkbookBuilder::AddError(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
  Add(row, column, CellKind::Error, AddString(text), style);
}

void WorkbookBuilder::AddBlank(std::int64_t row, int column, std::uint32_t style) {
  Add(row, column, CellKind::Blank, 0, style);
}

void WorkbookBuilder::AddFormulaNumber(std::int64_t row, int column, double value, std::uint32_t style) {
  Add(row, column, CellKind::FormulaNumber, value, style);
}

void WorkbookBuilder::AddFormulaText(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
  Add(row, column, CellKind::FormulaText, AddString(text), style);
}

void WorkbookBuilder::AddFormulaBoolean(std::int64_t row, int column, bool value, std::uint32_t style) {
  Add(row, column, CellKind::FormulaBoolean, value ? 1 : 0, style);
}

void WorkbookBuilder::AddFormulaError(std::int64_t row, int column, std::string_view text, std::uint32_t style) {
  Add(row, column, CellKind::FormulaError, AddString(text), style);
}

void WorkbookBuilder::AddFormulaEmpty(std::int64_t row, int column, std::uint32_t style) {
  Add(row, column, CellKind::FormulaEmpty, 0, style);
}

namespace {

// Sorts the cells of a sheet filled out of order by (row, column), keeps the last of cells given
// twice, and rebuilds the row index.
void SortCells(Sheet& sheet, const std::vector<std::uint32_t>& cellRows) {
  std::vector<std::uint32_t> order(sheet.cells.size());
  std::iota(order.begin(), order.end(), 0U);
  // Indices are sorted rather than cells, and stably, so two cells at one place stay in the order
  // given. For (2,A), (1,B), (2,A') the order becomes (1,B), (2,A), (2,A'); A is then skipped and
  // A' kept.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (cellRows[a] != cellRows[b]) return cellRows[a] < cellRows[b];
    return sheet.cells[a].column < sheet.cells[b].column;
  });
  CellArray cells;
  std::vector<RowStart> rows;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint32_t at = order[i];
    const bool sameAsNext = i + 1 < order.size() && cellRows[order[i + 1]] == cellRows[at] &&
                            sheet.cells[order[i + 1]].column == sheet.cells[at].column;
    if (sameAsNext) continue;  // the later one of two cells at one place wins
    // A row starts a RowStart entry at the index its first kept cell will have.
    if (rows.empty() || rows.back().row != cellRows[at]) {
      rows.push_back({cellRows[at], static_cast<std::uint32_t>(cells.size())});
    }
    cells.push_back(sheet.cells[at]);
  }
  sheet.cells = std::move(cells);
  sheet.rows = std::move(rows);
}

}  // namespace

Workbook WorkbookBuilder::Finish() {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    // Only sheets that lost their order are sorted; the others already have sorted cells and a
    // valid row index.
    if (!states_[i].ordered) SortCells(workbook_.sheets[i], states_[i].cellRows);
    workbook_.sheets[i].rows.shrink_to_fit();
  }
  // The file's own definition wins over the built-in code; the last definition of an id holds.
  std::unordered_map<int, std::string_view> codes;
  // Later entries overwrite earlier ones, so the last definition of an id holds.
  for (const auto& [id, code] : formatCodes_) codes[id] = code;
  workbook_.styles.reserve(styleFormatIds_.size());
  for (const int id : styleFormatIds_) {
    NumberFormat format;
    format.id = id;
    const auto defined = codes.find(id);
    format.code = defined != codes.end() ? defined->second : BuiltInFormatCode(id);
    // Only ids 9 and 10, the built-in percent formats, set this flag; a custom percent code does
    // not.
    format.builtInPercent = id == 9 || id == 10;
    // A custom code under a built-in date id still counts as a date. Any other id counts only if
    // its code has date letters.
    format.dateTime = IsBuiltInDateTime(id) || IsDateTimeFormatCode(format.code);
    workbook_.styles.push_back(std::move(format));
  }
  // Clearing the builder lets it start a new workbook, since workbook_ is moved out below.
  states_.clear();
  formatCodes_.clear();
  styleFormatIds_.clear();
  selected_ = -1;
  cellCount_ = 0;
  sharedStrings_ = 0;
  return std::move(workbook_);
}

}  // namespace quarvel::importer
