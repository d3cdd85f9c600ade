/*
 * Reads a whole xlsx package into memory and serves its cells by type. ReadXlsxWorkbook opens the
 * zip with libzip and finds the workbook part through the package relationships. It then resolves
 * each sheet's part through the workbook's own relationships and parses every part with pugixml:
 * shared strings, cell styles reduced to percent and date flags, then each sheet's rows into
 * XlsxCell values sorted by row and column. WorkbookSource keeps those sheets, and after SelectTab
 * its CellAs methods find a cell by binary search and convert it. OpenWorkbookSource refuses one
 * binary signature before parsing and rewraps XlsxFormatError with the file path.
 */
#include "importer/sources/xlsx_workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>

#include <zip.h>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "importer/importer_exception.h"
#include "importer/value.h"

namespace quarvel::importer {

namespace {

// The number format of one cell style.
struct CellStyle {
  bool percent = false;   // a percentage format
  bool dateTime = false;  // a date or time format
};

// An open zip archive, closed on destruction.
class ZipArchive {
 public:
  // Opened read-only; a failure code becomes the French reason that OpenFailureReason gives.
  explicit ZipArchive(const std::string& path) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr) throw XlsxFormatError(OpenFailureReason(code));
  }
  // zip_discard closes the archive without writing anything back.
  ~ZipArchive() { zip_discard(archive_); }
  // Copying is deleted because two copies would discard the same handle twice.
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // 64 << 20 is 64 MiB: an entry claiming 5 GB still reserves only 67,108,864 bytes.
  static constexpr zip_uint64_t kReserveLimit = zip_uint64_t{64} << 20;  // bytes reserved ahead at most
  // 1 << 30 is 1 GiB, the most one part may decompress to before Read throws.
  static constexpr std::size_t kPartLimit = std::size_t{1} << 30;          // bytes of one part at most

  // zip_name_locate gives the entry's index, or -1 when the name is absent.
  bool Has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), 0) >= 0; }

  // The whole content of the part `name`; throws when it is missing or cannot be read.
  std::string Read(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // zip_stat fails for a missing name, which is reported before any open is tried.
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0) throw XlsxFormatError("partie manquante " + name);
    zip_file_t* file = zip_fopen(archive_, name.c_str(), 0);
    if (file == nullptr) throw XlsxFormatError("partie illisible " + name);
    // The size an entry claims is only a hint (a damaged archive may claim gigabytes); the content
    // grows with what actually decompresses, up to a bound no statement sheet reaches.
    std::string content;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) content.reserve(std::min<zip_uint64_t>(stat.size, kReserveLimit));
    char buffer[65536];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
      // The check comes before the append, so content never passes kPartLimit; the file is closed
      // before the throw.
      if (content.size() + static_cast<std::size_t>(got) > kPartLimit) {
        zip_fclose(file);
        throw XlsxFormatError("partie trop volumineuse " + name);
      }
      content.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    // zip_fread gives 0 at the end and a negative count on a read error, which ends the loop
    // either way.
    if (got < 0) throw XlsxFormatError("partie illisible " + name);
    return content;
  }

 private:
  static std::string OpenFailureReason(int code) {
    // The frequent codes get their own French text; any other code falls back to libzip's own
    // message.
    switch (code) {
      case ZIP_ER_NOENT: return "fichier introuvable";
      case ZIP_ER_OPEN:
      case ZIP_ER_READ: return "lecture impossible";
      case ZIP_ER_NOZIP: return "ce n'est pas une archive zip (fichier tronqué ou d'un autre format)";
      case ZIP_ER_INCONS: return "archive zip endommagée";
      default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return reason;
      }
    }
  }

  zip_t* archive_ = nullptr;
};

// The XML document of part `name`; throws when it is missing or ill-formed.
pugi::xml_document ReadXmlPart(const ZipArchive& zip, const std::string& name) {
  const std::string content = zip.Read(name);
  pugi::xml_document document;
  // load_buffer parses a copy of the bytes, so the document stays valid after content is
  // destroyed.
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (!parsed) throw XlsxFormatError(fmt::format("XML invalide dans {} ({})", name, parsed.description()));
  return document;
}

// The text of a shared string or inline string: its <t>, or its rich text runs' <t> joined (phonetic
// runs left out).
std::string StringItemText(const pugi::xml_node item) {
  // A plain <t> wins; otherwise only <r> runs are joined, so phonetic elements, which are not <r>,
  // are left out.
  if (const pugi::xml_node t = item.child("t")) return t.text().get();
  std::string text;
  for (const pugi::xml_node run : item.children("r")) text += run.child("t").text().get();
  return text;
}

std::vector<std::string> ReadSharedStrings(const ZipArchive& zip, const std::string& part) {
  std::vector<std::string> strings;
  // Without the part the list is empty, and every "s" cell then gets empty text through ReadCell's
  // index check.
  if (!zip.Has(part)) return strings;
  const pugi::xml_document document = ReadXmlPart(zip, part);
  for (const pugi::xml_node item : document.child("sst").children("si")) strings.push_back(StringItemText(item));
  return strings;
}

// Built-in format ids 14 to 22 and 45 to 47 count as date or time; any other id without a custom
// code does not.
bool IsBuiltInDateTime(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// The number format of every cell style (cellXfs), by style index.
std::vector<CellStyle> ReadCellStyles(const ZipArchive& zip, const std::string& part) {
  std::vector<CellStyle> styles;
  if (!zip.Has(part)) return styles;
  const pugi::xml_document document = ReadXmlPart(zip, part);
  const pugi::xml_node styleSheet = document.child("styleSheet");
  // Custom codes by id; an id found here overrides the built-in meaning of that id.
  std::map<int, std::string> codes;
  for (const pugi::xml_node format : styleSheet.child("numFmts").children("numFmt")) {
    codes[format.attribute("numFmtId").as_int()] = format.attribute("formatCode").value();
  }
  // A style's position in this vector is the index that a cell's s attribute names.
  for (const pugi::xml_node xf : styleSheet.child("cellXfs").children("xf")) {
    const int id = xf.attribute("numFmtId").as_int();
    CellStyle style;
    if (const auto custom = codes.find(id); custom != codes.end()) {
      // Any '%' in the code makes it a percentage, wherever it stands in the code.
      style.percent = custom->second.find('%') != std::string::npos;
      style.dateTime = IsDateTimeFormatCode(custom->second);
    } else {
      // Among built-in ids only 9 and 10 are percentages.
      style.percent = id == 9 || id == 10;
      style.dateTime = IsBuiltInDateTime(id);
    }
    styles.push_back(style);
  }
  return styles;
}

// The value of a relationship id attribute (r:id, whatever the prefix).
std::string RelationshipId(const pugi::xml_node sheet) {
  for (const pugi::xml_attribute attribute : sheet.attributes()) {
    const std::string_view name = attribute.name();
    // The length test refuses a bare ":id"; "r:id" or any other prefix passes, and the first match
    // wins.
    if (name.size() > 3 && name.ends_with(":id")) return attribute.value();
  }
  return {};
}

// The part name of a relationship target: relative to the folder `base` (ending with "/"), or
// absolute from the root of the archive.
std::string PartName(const std::string& base, const std::string& target) {
  // "/xl/worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; "worksheets/sheet1.xml" with
  // base "xl/" gives the same.
  if (target.starts_with('/')) return target.substr(1);
  return base + target;
}

// The folder of a part name, with its final "/"; empty at the root.
std::string FolderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  // "xl/workbook.xml" gives "xl/", "workbook.xml" gives "".
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The workbook part that the package relationships name; xl/workbook.xml when they name none.
std::string WorkbookPart(const ZipArchive& zip) {
  if (!zip.Has("_rels/.rels")) return "xl/workbook.xml";
  const pugi::xml_document relations = ReadXmlPart(zip, "_rels/.rels");
  for (const pugi::xml_node relation : relations.child("Relationships").children("Relationship")) {
    // Only the Type's ending is compared; the Target is taken from the root, with an empty base.
    if (std::string_view(relation.attribute("Type").value()).ends_with("/officeDocument")) {
      return PartName("", relation.attribute("Target").value());
    }
  }
  return "xl/workbook.xml";
}

// cell reference -> letters digits ("B3": column 1, row 2). Returns false when it is not one.
bool ParseCellReference(std::string_view reference, int& column, std::int64_t& row) {
  std::size_t i = 0;
  std::int64_t letters = 0;
  // Only upper-case letters count; "B3" gives letters = 2, number = 3, so column 1 and row 2.
  while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z') {
    letters = letters * 26 + (reference[i] - 'A' + 1);
    // Stops the letter loop long before letters could overflow.
    if (letters > 20000) return false;
    ++i;
  }
  // No letters, or letters with no digits after them, is not a reference.
  if (i == 0 || i == reference.size()) return false;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(reference.data() + i, reference.data() + reference.size(), number);
  // The digits must run to the end and name row 1 or more; column and row are written only on
  // success.
  if (error != std::errc() || end != reference.data() + reference.size() || number < 1) return false;
  column = static_cast<int>(letters - 1);
  row = number - 1;
  return true;
}

double ParseNumber(std::string_view text) {
  double value = 0;
  // from_chars leaves 0 when the text does not start with a number.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The cell as its <c> element says: type t, style s, formula f, value v or inline string is.
XlsxCell ReadCell(const pugi::xml_node c, int column, const std::vector<std::string>& sharedStrings,
                  const std::vector<CellStyle>& styles) {
  XlsxCell cell;
  cell.column = column;
  cell.formula = static_cast<bool>(c.child("f"));
  // as_uint gives 0 for a missing s; an index past the styles leaves both flags false.
  const std::size_t styleIndex = c.attribute("s").as_uint();
  if (styleIndex < styles.size()) {
    cell.percent = styles[styleIndex].percent;
    cell.dateTime = styles[styleIndex].dateTime;
  }
  const std::string_view type = c.attribute("t").value();
  const pugi::xml_node v = c.child("v");
  // An inline string is read from <is> whether or not a <v> is present.
  if (type == "inlineStr") {
    cell.kind = XlsxCellKind::Text;
    cell.text = StringItemText(c.child("is"));
    return cell;
  }
  // A cell without <v> keeps XlsxCell's default kind and value.
  if (!v) return cell;
  const std::string_view value = v.text().get();
  if (type == "s") {
    // A shared string index past the list leaves the text empty.
    const std::size_t index = v.text().as_uint();
    cell.kind = XlsxCellKind::Text;
    if (index < sharedStrings.size()) cell.text = sharedStrings[index];
  } else if (type == "str") {
    cell.kind = XlsxCellKind::Text;
    cell.text = value;
  } else if (type == "b") {
    cell.kind = XlsxCellKind::Boolean;
    // Only the exact text "1" is true.
    cell.number = value == "1" ? 1 : 0;
  } else if (type == "e") {
    cell.kind = XlsxCellKind::Error;
    cell.text = value;
  } else {
    // Any other t, an absent one included, is read as a number.
    cell.kind = XlsxCellKind::Number;
    cell.number = ParseNumber(value);
  }
  return cell;
}

// worksheet -> sheetData -> row* -> c*; rows and cells without a reference follow the previous one.
void ReadSheetCells(const pugi::xml_document& document, const std::vector<std::string>& sharedStrings,
                    const std::vector<CellStyle>& styles, XlsxSheet& sheet) {
  // Starts at -1 so that a first row without r becomes row 0.
  std::int64_t rowIndex = -1;
  for (const pugi::xml_node rowNode : document.child("worksheet").child("sheetData").children("row")) {
    const std::int64_t numbered = rowNode.attribute("r").as_llong();
    // as_llong gives 0 for a missing or non-numeric r, so such a row follows the previous one.
    rowIndex = numbered >= 1 ? numbered - 1 : rowIndex + 1;
    XlsxRow row{rowIndex, {}};
    int column = -1;
    for (const pugi::xml_node c : rowNode.children("c")) {
      std::int64_t referencedRow = rowIndex;
      int referencedColumn = column + 1;
      // The reference's row is discarded; the cell stays in the row of its <row> element, and only
      // its column is taken.
      if (ParseCellReference(c.attribute("r").value(), referencedColumn, referencedRow)) {
        column = referencedColumn;
      } else {
        column = column + 1;
      }
      row.cells.push_back(ReadCell(c, column, sharedStrings, styles));
    }
    // Rows without cells are left out, so they do not move lastRow.
    if (row.cells.empty()) continue;
    // Find's binary search needs each row's cells in column order; the last cell then holds the
    // row's highest column.
    std::sort(row.cells.begin(), row.cells.end(),
              [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
    sheet.lastColumn = std::max(sheet.lastColumn, row.cells.back().column);
    sheet.rows.push_back(std::move(row));
  }
  // stable_sort keeps rows sharing an index in file order, so Find reaches the first of them.
  std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                   [](const XlsxRow& a, const XlsxRow& b) { return a.index < b.index; });
  if (!sheet.rows.empty()) sheet.lastRow = sheet.rows.back().index;
}

}  // namespace

const XlsxCell* XlsxSheet::Find(std::int64_t row, int column) const {
  // Both searches rely on the sorts done in ReadSheetCells; a missing row or column gives null.
  const auto foundRow = std::lower_bound(rows.begin(), rows.end(), row,
                                         [](const XlsxRow& r, std::int64_t index) { return r.index < index; });
  if (foundRow == rows.end() || foundRow->index != row) return nullptr;
  const auto foundCell =
      std::lower_bound(foundRow->cells.begin(), foundRow->cells.end(), column,
                       [](const XlsxCell& c, int index) { return c.column < index; });
  if (foundCell == foundRow->cells.end() || foundCell->column != column) return nullptr;
  return &*foundCell;
}

bool IsDateTimeFormatCode(const std::string& code) {
  bool quoted = false;
  bool bracketed = false;
  // Text in quotes and in brackets, such as "[Red]", is skipped; "dd/mm/yyyy" is true at its first
  // 'd', "General" is false, and "0\"d\"" is false because its d is quoted.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (quoted) {
      quoted = ch != '"';
    } else if (bracketed) {
      bracketed = ch != ']';
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == '[') {
      bracketed = true;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      ++i;  // the next character is shown or padded as it is
    } else if (std::string_view("dmyhsDMYHS").find(ch) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::vector<XlsxSheet> ReadXlsxWorkbook(const std::string& path) {
  const ZipArchive zip(path);
  const std::string workbookPart = WorkbookPart(zip);
  const std::string folder = FolderOf(workbookPart);
  const pugi::xml_document workbook = ReadXmlPart(zip, workbookPart);
  // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels"; unlike the parts below, it must
  // exist.
  const pugi::xml_document relations =
      ReadXmlPart(zip, folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels");
  std::map<std::string, std::string> targets;
  for (const pugi::xml_node relation : relations.child("Relationships").children("Relationship")) {
    targets[relation.attribute("Id").value()] = relation.attribute("Target").value();
  }
  // Shared strings and styles are found by fixed names in the workbook's folder, not through the
  // relationships.
  const std::vector<std::string> sharedStrings = ReadSharedStrings(zip, folder + "sharedStrings.xml");
  const std::vector<CellStyle> styles = ReadCellStyles(zip, folder + "styles.xml");

  std::vector<XlsxSheet> sheets;
  for (const pugi::xml_node sheetNode : workbook.child("workbook").child("sheets").children("sheet")) {
    XlsxSheet sheet;
    sheet.name = sheetNode.attribute("name").value();
    const auto target = targets.find(RelationshipId(sheetNode));
    // A sheet whose r:id names no relationship stops the whole read.
    if (target == targets.end()) {
      throw XlsxFormatError(fmt::format("feuille \"{}\" sans partie dans le classeur", sheet.name));
    }
    const pugi::xml_document document = ReadXmlPart(zip, PartName(folder, target->second));
    ReadSheetCells(document, sharedStrings, styles, sheet);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

WorkbookSource::WorkbookSource(std::vector<XlsxSheet> sheets, const FormatSettings& settings)
    : sheets_(std::move(sheets)), settings_(settings) {}

std::string WorkbookSource::TabName(int tab) const {
  // An index out of range gives an empty name.
  return tab >= 0 && tab < TabCount() ? sheets_[static_cast<std::size_t>(tab)].name : std::string();
}

// Not checked here; every reader below checks the range and treats an invalid selection as no
// sheet.
void WorkbookSource::SelectTab(int tab) { selected_ = tab; }

std::int64_t WorkbookSource::MaxLigne() const {
  // -1 when the selection is out of range.
  return selected_ >= 0 && selected_ < TabCount() ? sheets_[static_cast<std::size_t>(selected_)].lastRow : -1;
}

int WorkbookSource::LastColumn(std::int64_t) {
  // Columns are 1-based outside: lastColumn 3 (column D) gives 4; the line argument is not used.
  return selected_ >= 0 && selected_ < TabCount() ? sheets_[static_cast<std::size_t>(selected_)].lastColumn + 1 : 0;
}

const XlsxCell* WorkbookSource::CellAt(std::int64_t line, int C) const {
  // C is 1-based and line is the zero-based row, as Find takes it.
  if (selected_ < 0 || selected_ >= TabCount() || C < 1) return nullptr;
  return sheets_[static_cast<std::size_t>(selected_)].Find(line, C - 1);
}

std::string WorkbookSource::TextForm(const XlsxCell& cell) const {
  switch (cell.kind) {
    case XlsxCellKind::Blank: return {};
    // Booleans read as "TRUE" or "FALSE"; an error cell gives its stored text; the percent flag is
    // not applied here.
    case XlsxCellKind::Boolean: return cell.number != 0 ? "TRUE" : "FALSE";
    case XlsxCellKind::Error:
    case XlsxCellKind::Text: return cell.text;
    case XlsxCellKind::Number:
      if (cell.dateTime) return StandardText(DateValue{cell.number}, settings_);
      return FloatToStandardText(cell.number, settings_);
  }
  return {};
}

void WorkbookSource::CellAsString(std::int64_t line, int C, int, TypedValue& result) {
  const XlsxCell* cell = CellAt(line, C);
  // A missing cell gives an empty TypedValue.
  result = cell == nullptr ? TypedValue{} : TypedValue{TextForm(*cell)};
}

void WorkbookSource::CellAsFloat(std::int64_t line, int C, int, TypedValue& result) {
  const XlsxCell* cell = CellAt(line, C);
  if (cell == nullptr) {
    result = TypedValue{};
    return;
  }
  // A percent-style cell holding 0.25 gives 25.
  const double scale = cell->percent ? 100.0 : 1.0;
  // For a formula the cached result keeps its own type: text stays text, a boolean stays a
  // boolean, and an error gives an empty value.
  if (cell->formula) {
    // The cached result as its own typed value.
    switch (cell->kind) {
      case XlsxCellKind::Number:
        result = cell->dateTime ? TypedValue{DateValue{cell->number}} : TypedValue{cell->number * scale};
        break;
      case XlsxCellKind::Text: result = cell->text; break;
      case XlsxCellKind::Boolean: result = cell->number != 0; break;
      case XlsxCellKind::Error:
      case XlsxCellKind::Blank: result = TypedValue{}; break;
    }
    return;
  }
  // A date-style number, a boolean or an error that is not a formula leaves result as it was
  // passed in.
  if (cell->kind == XlsxCellKind::Number && !cell->dateTime) result = cell->number * scale;
  if (cell->kind == XlsxCellKind::Text) result = ParseFloatValue(cell->text);
}

void WorkbookSource::CellAsInteger(std::int64_t line, int C, int, TypedValue& result) {
  const XlsxCell* cell = CellAt(line, C);
  if (cell == nullptr) {
    result = TypedValue{};
    return;
  }
  // Formula cells leave result untouched.
  if (cell->formula) return;
  // The bound keeps the value under the int64 maximum of about 9.22e18; trunc goes toward zero, so
  // -2.7 gives -2.
  if (cell->kind == XlsxCellKind::Number && !cell->dateTime && std::isfinite(cell->number) &&
      std::fabs(cell->number) < 9.2e18) {
    result = static_cast<std::int64_t>(std::trunc(cell->number));
  }
  if (cell->kind == XlsxCellKind::Text) result = ParseIntegerValue(cell->text);
}

void WorkbookSource::CellAsDate(std::int64_t line, int C, int, TypedValue& result) {
  const XlsxCell* cell = CellAt(line, C);
  if (cell == nullptr) {
    result = TypedValue{};
    return;
  }
  if (cell->formula) return;
  if (cell->kind == XlsxCellKind::Number) {
    // A number without a date or time style is passed as a plain number.
    result = cell->dateTime ? TypedValue{DateValue{cell->number}} : TypedValue{cell->number};
  }
  if (cell->kind == XlsxCellKind::Text) result = ParseDateValue(cell->text);
}

void WorkbookSource::CellAsBoolean(std::int64_t line, int C, int, TypedValue& result) {
  const XlsxCell* cell = CellAt(line, C);
  if (cell == nullptr) {
    // Unlike the other readers, a missing cell gives false, not an empty value.
    result = false;
    return;
  }
  if (cell->formula) return;
  if (cell->kind == XlsxCellKind::Boolean) result = cell->number != 0;
  if (cell->kind == XlsxCellKind::Text) result = ParseBooleanValue(cell->text);
}

std::unique_ptr<Source> OpenWorkbookSource(const std::string& path, const FormatSettings& settings) {
  char signature[4] = {};
  // A file that cannot be opened or read does not match and goes on to ZipArchive, whose open
  // error is reported.
  std::ifstream(path, std::ios::binary).read(signature, sizeof signature);
  if (std::string_view(signature, 4) == std::string_view("\xD0\xCF\x11\xE0", 4)) {
    RaiseImporterError("Format xls non pris en charge : \"{}\"", path);
  }
  try {
    return std::make_unique<WorkbookSource>(ReadXlsxWorkbook(path), settings);
  } catch (const XlsxFormatError& e) {
    RaiseImporterError("Classeur illisible \"{}\" : {}", path, e.what());
  }
}

}  // namespace quarvel::importer
