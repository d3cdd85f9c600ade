/*
 * Keeps a per-file account of the sales records whose amount field read as no value while its cell
 * held text, and of what a run counted. KeepUnreadAmounts must run before the import, so that the
 * fields named "amount" keep their text. CountUnreadAmount is called for each posted record: it
 * counts these records and fixes the place of the first one. AddLaterPart merges the account of a
 * following part of the same file, and UnreadAmountsLine turns the total into the journal's line.
 */
#include "analysis/file_account.h"

#include <fmt/format.h>

namespace quarvel::analysis {

namespace {

constexpr std::string_view kAmount = "amount";

}  // namespace

void KeepUnreadAmounts(importer::TImporter& importer) {
  for (const auto& field : importer.ZoneFields) {
    if (field->fFieldDef->fname == kAmount) field->KeepNullText = true;
  }
}

const importer::TImpZoneField* UnreadAmount(const importer::TImpZone& zone) {
  for (const importer::TImpZoneField* field : zone.fFields) {
    // The line first: only the fields that keep their text can have one, and it is tested per record.
    if (field->NullTextLine >= 0 && importer::IsNull(field->Value) && field->fFieldDef->fname == kAmount) {
      return field;
    }
  }
  return nullptr;
}

void CountUnreadAmount(FileAccount& account, const importer::TImporter& importer, const importer::TImpZone& zone) {
  const importer::TImpZoneField* amount = UnreadAmount(zone);
  if (amount == nullptr) return;
  // The count grows on every call, but the members below are set only when it was 0 before, so
  // they always describe the first unread amount.
  if (account.unreadAmounts++ > 0) return;
  // Only workbooks name a tab; text files leave it empty, which drops the "onglet" prefix in
  // UnreadAmountsLine.
  if (importer.FileType == importer::ftExcel) account.firstUnreadTab = importer.status_tabname;
  account.firstUnreadLine = amount->NullTextLine + 1;
  account.firstUnreadText = amount->NullText;
}

void CountRunOf(FileAccount& account, const importer::TImporter& importer) {
  const importer::TRunCounts& counts = importer.RunCounts();
  account.linesRead = counts.dataLines;
  account.linesRefused = counts.refusedLines;
  account.scriptDropped = counts.scriptDropped;
}

void AddLaterPart(FileAccount& account, const FileAccount& later) {
  // This part precedes `later` in the file, so the later part's first place counts only when this
  // part had none.
  if (account.unreadAmounts == 0 && later.unreadAmounts > 0) {
    account.firstUnreadTab = later.firstUnreadTab;
    account.firstUnreadLine = later.firstUnreadLine;
    account.firstUnreadText = later.firstUnreadText;
  }
  account.unreadAmounts += later.unreadAmounts;
  account.linesRead += later.linesRead;
  account.linesRefused += later.linesRefused;
  account.recordsPosted += later.recordsPosted;
  account.recordsCounted += later.recordsCounted;
  account.scriptDropped += later.scriptDropped;
}

std::string UnreadAmountsLine(const FileAccount& account) {
  // An empty result means the journal shows no line for this file.
  if (account.unreadAmounts == 0) return {};
  const std::string tab = account.firstUnreadTab.empty() ? std::string() : "onglet " + account.firstUnreadTab + ", ";
  const std::string place = fmt::format("{}ligne {}, texte \"{}\"", tab, account.firstUnreadLine, account.firstUnreadText);
  if (account.unreadAmounts == 1) {
    return "1 ligne de ventes sans montant : le texte du champ amount n'est pas un nombre (" + place + ")";
  }
  return fmt::format("{} lignes de ventes sans montant : le texte du champ amount n'est pas un nombre (première : {})",
                     account.unreadAmounts, place);
}

}  // namespace quarvel::analysis
