#include "analysis/file_table.h"

#include <charconv>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "importer/value.h"
#include "tools/csv_field.h"

namespace quarvel::analysis {

namespace {

// "1 ligne …" or "3 lignes …".
std::string Counted(std::int64_t count, std::string_view one, std::string_view several) {
  return fmt::format("{} {}", count, count == 1 ? one : several);
}

// What keeps the records of a file read from adding up to its lines, or its run from ending well.
std::string Remark(const FileAccount& file) {
  std::vector<std::string> parts;
  if (file.status != importer::prsOk) parts.push_back(FailureLine(file.status));
  if (file.linesRefused > 0) {
    parts.push_back(Counted(file.linesRefused, "ligne ignorée ou refusée par un contrôle",
                            "lignes ignorées ou refusées par un contrôle"));
  }
  if (file.scriptDropped > 0) {
    parts.push_back(Counted(file.scriptDropped, "enregistrement abandonné par le script",
                            "enregistrements abandonnés par le script"));
  }
  const auto unread = static_cast<std::int64_t>(file.unreadAmounts);
  if (unread > 0) {
    parts.push_back(Counted(unread, "montant qui n'est pas un nombre", "montants qui ne sont pas des nombres"));
  }
  // A record whose amount was no number is one of those left out of the sums: it is named above.
  const std::int64_t leftOut = file.recordsPosted - file.recordsCounted - unread;
  if (leftOut > 0) {
    parts.push_back(Counted(leftOut, "enregistrement sans label ou sans montant",
                            "enregistrements sans label ou sans montant"));
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

FileTableRow RowOf(const FileAccount& file) {
  FileTableRow row;
  row.file = file.path;
  row.linesRead = file.linesRead;
  row.recordsPosted = file.recordsPosted;
  row.linesIgnored = file.linesRefused;
  row.unreadAmounts = static_cast<std::int64_t>(file.unreadAmounts);
  row.sum = file.sum;
  row.filter = file.filter;
  row.remark = Remark(file);
  return row;
}

// The number that the text of `value` in "Analyse par label.csv" stands for: `value` to 15
// significant digits.
double AsPrinted(double value) {
  importer::FormatSettings point;
  point.decimalSeparator = '.';
  const std::string text = importer::FloatToStandardText(value, point);
  double printed = value;
  std::from_chars(text.data(), text.data() + text.size(), printed);
  return printed;
}


}  // namespace

FileTable MakeFileTable(const LabelTotals& totals, const std::vector<std::string>& statements) {
  FileTable table;
  FileTableRow& total = table.total;
  total.file = "Total";
  total.kind = FileRowKind::Total;
  // The accounts follow the statements read, in their order.
  std::size_t next = 0;
  for (const std::string& statement : statements) {
    if (next < totals.files.size() && totals.files[next].path == statement) {
      FileTableRow row = RowOf(totals.files[next++]);
      total.linesRead += row.linesRead;
      total.recordsPosted += row.recordsPosted;
      total.linesIgnored += row.linesIgnored;
      total.unreadAmounts += row.unreadAmounts;
      table.rows.push_back(std::move(row));
      continue;
    }
    FileTableRow row;
    row.file = statement;
    const bool afterStop = totals.lastResult != importer::prsOk && next == totals.files.size();
    row.kind = afterStop ? FileRowKind::NotReached : FileRowKind::LeftOut;
    row.remark = afterStop ? "non lu" : "non lu : aucun filtre ne le reconnaît";
    table.rows.push_back(std::move(row));
  }
  if (totals.lastResult == importer::prsOk) {
    // The label totals as the result file prints them, added in its order: what a reader of that
    // file finds when adding up its column, to the cent and beyond.
    double sum = 0;
    for (const LabelSum& label : totals.sums) sum += AsPrinted(label.sum);
    total.sum = sum;
  } else {
    total.remark = FailureLine(totals.lastResult);
  }
  return table;
}

std::vector<std::string> FileTableCells(const FileTableRow& row, const importer::FormatSettings& settings) {
  const bool counted = row.kind == FileRowKind::Read || row.kind == FileRowKind::Total;
  const auto count = [counted](std::int64_t value) { return counted ? std::to_string(value) : std::string(); };
  const bool ofStatement = row.kind == FileRowKind::Read || row.kind == FileRowKind::LeftOut;
  return {row.file,
          count(row.linesRead),
          count(row.recordsPosted),
          count(row.linesIgnored),
          count(row.unreadAmounts),
          row.sum ? importer::FloatToStandardText(*row.sum, settings) : std::string(),
          ofStatement && row.filter.empty() ? std::string("aucun") : row.filter,
          row.remark};
}

std::string FileTableText(const FileTable& table, const importer::FormatSettings& settings) {
  const auto line = [](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += ';';
      text += tools::SemicolonCsvCell(cells[i]);
    }
    return text + "\n";
  };
  std::string text = line(std::vector<std::string>(std::begin(kFileTableColumns), std::end(kFileTableColumns)));
  for (const FileTableRow& row : table.rows) text += line(FileTableCells(row, settings));
  return text + line(FileTableCells(table.total, settings));
}

}  // namespace quarvel::analysis
