/*
 * Writes the rejected-lines report as an import observer. FileLoaded records which statement is
 * being read and asks the importer to keep unread amount texts; FieldRead and RecordPosted then
 * turn each failed check, or each record posted without an amount, into one row through WriteRow.
 * WriteRow joins the nine cells, passing every free text through SemicolonCsvCell, and records the
 * (statement, tab, line) triple, so LineCount counts lines rather than rows. RejectsOption holds
 * the report only when a path was given, and its Finish commits the file and prints the count.
 */
#include "cli/rejects_report.h"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "analysis/file_account.h"
#include "importer/importer.h"
#include "tools/csv_field.h"

namespace quarvel::cli {

namespace {

using importer::FieldReading;
using importer::TImpZoneField;

// Fail actions as the filter writes them (onfail), in the order of impFailAction.
constexpr std::array<std::string_view, 5> kActions{"null", "empty", "ignorerec", "ignoretab", "fatalerror"};

// The check as the filter writes it: "regex:<pattern>" or "change".
std::string CheckText(const TImpZoneField& field) {
  // A regex check prints its pattern after the prefix, so the pattern \d+ gives "regex:\d+"; any
  // other check type prints as "change".
  return field.fCheckType == importer::ctRegex ? "regex:" + field.fCheckRegex : std::string("change");
}

}  // namespace

// The header is written at once, so a committed report with no rejected line still holds it.
RejectsReport::RejectsReport(const std::string& path) : out_(path) {
  // The nine header columns match, in order, the nine cells that WriteRow joins.
  out_.Write("fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n");
}

void RejectsReport::FileLoaded(importer::TImporter& importer, const std::string& path) {
  // Kept so that every later row names this statement until the next FileLoaded.
  statement_ = path;
  analysis::KeepUnreadAmounts(importer);
}

void RejectsReport::FieldRead(importer::TImporter& importer, const FieldReading& reading) {
  // A reading that passed its check gives no row.
  if (!reading.checkFailed) return;
  const TImpZoneField& field = *reading.field;
  // The line is the importer's current one. kActions.at throws std::out_of_range for an fOnFail
  // beyond the five names.
  WriteRow(importer, static_cast<int>(importer.LineNumber()), field, reading.rawText, CheckText(field), kActions.at(field.fOnFail),
           reading.failMessage);
}

void RejectsReport::RecordPosted(importer::TImporter& importer, const importer::TImpZone& zone) {
  // The record that the analyses count without amount: its amount cell held a text that is no number.
  const TImpZoneField* amount = analysis::UnreadAmount(zone);
  if (amount == nullptr) return;
  // No filter check fired here, so the check and action columns are fixed: the cell was to hold a
  // number, and the amount was taken as null.
  WriteRow(importer, amount->NullTextLine + 1, *amount, amount->NullText, "nombre", "null",
           "ligne de ventes sans montant : le texte n'est pas un nombre");
}

void RejectsReport::WriteRow(const importer::TImporter& importer, int line, const TImpZoneField& field,
                             const std::string& text, const std::string& check, std::string_view action,
                             const std::string& message) {
  // The tab column is filled only for Excel files; for other file types it stays empty, and their
  // lines are told apart by statement and line alone.
  const std::string tab = importer.FileType == importer::ftExcel ? importer.status_tabname : std::string();
  using tools::SemicolonCsvCell;
  // Only free-text cells go through SemicolonCsvCell; the line number is digits and the action is
  // one of the fixed kActions words.
  out_.Write(SemicolonCsvCell(statement_) + ';' + SemicolonCsvCell(tab) + ';' + std::to_string(line) + ';' +
             SemicolonCsvCell(field.fZone->fname) + ';' + SemicolonCsvCell(field.fFieldDef->fname) + ';' +
             SemicolonCsvCell(text) + ';' + SemicolonCsvCell(check) + ';' + std::string(action) + ';' +
             SemicolonCsvCell(message) + '\n');
  // Because lines_ is a set, several rows on the same statement, tab and line count once in
  // LineCount.
  lines_.emplace(statement_, tab, line);
}

void RejectsReport::Finish() { out_.Commit(); }

RejectsOption::RejectsOption(const std::string& path) {
  // With an empty path report_ stays empty, so Observer gives nullptr and Finish does nothing.
  if (!path.empty()) report_.emplace(path);
}

void RejectsOption::Finish(std::ostream* summary) {
  if (!report_) return;
  report_->Finish();
  // The report is committed before this line is printed, so the path it names is in place; there
  // is no line without a summary stream or without any rejected line.
  if (summary != nullptr && report_->LineCount() > 0) {
    *summary << report_->LineCount() << " lignes ignorées (voir " << report_->Path() << ")\n";
  }
}

}  // namespace quarvel::cli
