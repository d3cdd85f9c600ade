#pragma once
// What an analysis tells of each statement file beside its records: the sales lines it took without
// their amount because the amount cell held a text that is no number ("1 234,56", "12,50 €"). Such a
// text reads as no value, which is no error; the lines are counted so that they are never lost
// without a word.

#include <cstddef>
#include <cstdint>
#include <string>

#include "importer/importer.h"

namespace quarvel::analysis {

// One statement file as an analysis read it. The members after firstUnreadText are filled by the
// all-labels analysis only.
struct FileAccount {
  std::string path;                  // the statement file
  std::size_t unreadAmounts = 0;     // sales records posted without amount while their amount cell held text
  std::string firstUnreadTab;        // the sheet of the first of them, in a workbook; empty for text
  std::int32_t firstUnreadLine = 0;  // the line of its amount cell, from 1; 0 when there is none
  std::string firstUnreadText;       // the text of that cell
  std::string filter;                // the filter file that read it; empty when none did
  importer::impProcessResultStatus status = importer::prsOk;  // how its run ended
  std::int64_t linesRead = 0;        // lines read as data, after the headers of their tab
  std::int64_t linesRefused = 0;     // of those, the lines a check refused or an ignored record held
  std::int64_t recordsPosted = 0;    // sales records handed to the analysis
  std::int64_t recordsCounted = 0;   // of those, the records with a label and an amount, added to the sums
  std::int64_t scriptDropped = 0;    // records that a post script dropped before they were handed over
  double sum = 0;                    // the amounts counted, added one by one in the order of the records
};

// Takes into `account` what the run of its file on `importer` went through: its lines and the
// records its post scripts dropped.
void CountRunOf(FileAccount& account, const importer::TImporter& importer);

// Adds to `account` what `later` counted of the part of the same file that follows the part
// `account` counted; the sum is left to the caller, who adds the later amounts one by one.
void AddLaterPart(FileAccount& account, const FileAccount& later);

// Asks `importer`, its filter loaded, to keep the text of the amount cells that read as no value.
void KeepUnreadAmounts(importer::TImporter& importer);

// Counts in `account` the record of `zone` that `importer` is posting, when its field "amount" has
// no value while its cell held text.
void CountUnreadAmount(FileAccount& account, const importer::TImporter& importer, const importer::TImpZone& zone);

// The field "amount" of the record of `zone` being posted, when it has no value while its cell held
// text (its NullText); none otherwise.
const importer::TImpZoneField* UnreadAmount(const importer::TImpZone& zone);

// The line that the journal shows for a file with unread amounts; empty when it has none.
std::string UnreadAmountsLine(const FileAccount& account);

}  // namespace quarvel::analysis
