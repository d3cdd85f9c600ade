#include "cli/rejects_report.h"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "importer/importer.h"

namespace quarvel::cli {

namespace {

using importer::FieldReading;
using importer::TImpZoneField;

// Fail actions as the filter writes them (onfail), in the order of impFailAction.
constexpr std::array<std::string_view, 5> kActions{"null", "empty", "ignorerec", "ignoretab", "fatalerror"};

// A cell of the report: between double quotes, its quotes doubled, when it holds the separator, a
// quote or a line break.
std::string Cell(std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

// The check as the filter writes it: "regex:<pattern>" or "change".
std::string CheckText(const TImpZoneField& field) {
  return field.fCheckType == importer::ctRegex ? "regex:" + field.fCheckRegex : std::string("change");
}

}  // namespace

RejectsReport::RejectsReport(std::string path) : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
  if (!out_) throw std::runtime_error("Impossible d'écrire le fichier \"" + path_ + "\"");
  out_ << "fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n";
}

void RejectsReport::FileLoaded(importer::TImporter&, const std::string& path) { statement_ = path; }

void RejectsReport::FieldRead(importer::TImporter& importer, const FieldReading& reading) {
  if (!reading.checkFailed) return;
  const TImpZoneField& field = *reading.field;
  const std::string tab = importer.FileType == importer::ftExcel ? importer.status_tabname : std::string();
  const int line = static_cast<int>(importer.LineNumber());
  out_ << Cell(statement_) << ';' << Cell(tab) << ';' << line << ';' << Cell(field.fZone->fname) << ';'
       << Cell(field.fFieldDef->fname) << ';' << Cell(reading.rawText) << ';' << Cell(CheckText(field)) << ';'
       << kActions.at(field.fOnFail) << ';' << Cell(reading.failMessage) << '\n';
  lines_.emplace(statement_, tab, line);
}

void RejectsReport::Finish() {
  out_.flush();
  if (!out_) throw std::runtime_error("Impossible d'écrire le fichier \"" + path_ + "\"");
}

RejectsOption::RejectsOption(const std::string& path) {
  if (!path.empty()) report_.emplace(path);
}

void RejectsOption::Finish(std::ostream* summary) {
  if (!report_) return;
  report_->Finish();
  if (summary != nullptr && report_->LineCount() > 0) {
    *summary << report_->LineCount() << " lignes ignorées (voir " << report_->Path() << ")\n";
  }
}

}  // namespace quarvel::cli
