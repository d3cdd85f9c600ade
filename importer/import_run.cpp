// The run of an import: loading a statement file, the walk over its tabs, the pass over one tab and
// the diagnostics of a tab whose headers were not found.

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "importer/sources/text_source.h"
#include "importer/sources/workbook_source.h"

namespace quarvel::importer {

// Opens a statement file as the importer's source, runs an import over its tabs, and says why a
// tab's headers were missing. LoadFile resets the per-file state, replaces fSource and sets
// MaxSheetIndex, which DoImport's tab loop reads. DoImport stores the callbacks, resets the run
// flags and calls ProcessTab for each tab. ProcessTab searches headers line by line until all
// global headers are found, then feeds each data line to the zone tree's roots, and finally posts
// the records still open. SearchHeadersOnly repeats only the header part, with the callbacks
// cleared. An error that escapes the run gets its place from CurrentPlace, so WorkingOn must be
// kept current.
void TImporter::LoadFile(const std::string& AFileName, std::size_t indexParts) {
  // The previous source goes first; when the new file cannot be opened, an empty source stays, so a
  // later run finds no line rather than no source.
  fSource = std::make_unique<NothingLoadedSource>();
  MaxSheetIndex = 0;
  fFileName = AFileName;
  fLoadNotice.clear();
  fRunCounts = TRunCounts{};
  // Only ftExcel opens a workbook; every other file type opens a text source, which alone gets the
  // delimiter and indexParts.
  fSource = FileType == ftExcel ? OpenWorkbookSource(AFileName, Engine, fFormatSettings)
                                : OpenTextSource(AFileName, FileType, Engine, csvDelim, fFormatSettings, indexParts);
  // A text source gives one tab, so MaxSheetIndex is 0; a source with no tab would give -1, and
  // DoImport then selects no tab unless StartAtLine is set.
  MaxSheetIndex = fSource->TabCount() - 1;
  // A text engine loads a workbook's sheets but reads none of its cells: the run says so, since its
  // headers cannot be found.
  if (FileType == ftExcel && Engine != eeXlsRW && Engine != eeCx) {
    // Every engine other than eeMemoryMap is named "fileread" here; the notice is only logged by
    // the next DoImport.
    fLoadNotice = fmt::format("Le moteur {} ne lit pas les classeurs : \"{}\"",
                              Engine == eeMemoryMap ? "memorymap" : "fileread", AFileName);
  }
  if (fObserver) fObserver->FileLoaded(*this, AFileName);
}

impProcessResultStatus TImporter::DoImport(bool CheckOnly, TImporterLogCallback AOnLog,
                                           TImporterProgressCallback AOnProgress, TImporterPostCallback AOnPost) {
  // Log and Progress read these members throughout the run; they stay set after the run until the
  // next DoImport or SearchHeadersOnly.
  OnLog = std::move(AOnLog);
  OnProgress = std::move(AOnProgress);
  OnPost = std::move(AOnPost);
  fReading = nullptr;  // a trace that an exception cut short is not continued
  SheetIndex = 0;
  AbortFile = false;
  SomeDataPosted = false;
  SomeheadersFound = false;
  status_action = "Analyse du fichier";
  UserAbort = false;
  // -1 means no resume line, so each tab starts before its first line.
  StartAtLine = -1;
  fCarriedValueRead = false;
  fStoppedAtPartEnd = false;
  fRunCounts = TRunCounts{};
  // Every last value starts marked as carried in from the earlier run; ProcessTab clears
  // LastLineCarried once a data line sets it.
  for (const auto& field : ZoneFields) {
    field->LastLineCarried = true;
    field->LastNonEmptyCarried = true;
  }
  // Rebuilt on every run, so the tree reflects the zones and levels present now.
  fTree.Build(Zones, Levels);
  // Only post scripts read the last values (.lastline, .lastnonempty): without one, they are not
  // kept up, and stay those the run started from.
  fTracksLastValues = std::any_of(Zones.begin(), Zones.end(), [](const auto& zone) { return zone->Prog != nullptr; });

  // The final status update and log line come last, also when an exception ends the run.
  const auto finish = [this] {
    Progress(petStatusupdate);
    if (!fStoppedAtPartEnd) Log(status_action, false);
  };
  impProcessResultStatus result = prsOk;
  // No zone or field is named by the place of an error raised before the first line.
  WorkingOn(nullptr, nullptr);
  try {
    Progress(petStatusupdate);
    if (const std::int64_t line = fSource->FirstLineWithNul(); line >= 0 && Logging()) {
      Log(fmt::format("Le fichier \"{}\" contient des caractères NUL, lus comme des caractères (premier à la ligne {})",
                      fFileName, line + 1),
          false);
    }
    if (!fLoadNotice.empty()) Log(fLoadNotice, false);
    if (Logging()) {
      for (const ReadingNote& note : fSource->ReadingNotes()) {
        Log(fmt::format("Fichier \"{}\", ligne {} : {}", fFileName, note.line, note.message), false);
      }
    }
    while ((SheetIndex <= MaxSheetIndex || StartAtLine >= 0) && !UserAbort) {
      fSource->SelectTab(SheetIndex);
      MaxLigne = static_cast<std::int32_t>(fSource->MaxLigne());
      status_tabname = FileType == ftExcel ? fSource->TabName(SheetIndex) : "N/A";
      ProcessTab(CheckOnly);
      // With CheckOnly, the first tab whose headers were found ends the run.
      if (CheckOnly && SomeheadersFound) break;
      if (StartAtLine == -1) ++SheetIndex;
    }
    const std::int64_t lastLine = LineNumber();  // the mapped source forgets its lines when released
    if (FileType != ftExcel && Engine == eeMemoryMap) fSource->Release();

    // The checks are ordered: a user abort wins over a fatal error, which wins over missing
    // headers, so an aborted run with no header found still returns prsUserAbort.
    if (UserAbort) {
      status_action = fmt::format("Interruption utilisateur ligne {}", lastLine);
      result = prsUserAbort;
    } else if (AbortFile) {
      status_action = "Erreur fatale";
      result = prsFatalError;
    } else if (!SomeheadersFound) {
      status_action = "En-têtes non trouvés";
      result = prsHeadersNotFound;
    } else {
      status_action = "Import terminé";
      result = prsOk;
    }
  } catch (tools::PlacedError& error) {
    // Caught by reference, so the place added here travels with the rethrown exception.
    error.AddPlace(CurrentPlace());
    finish();
    throw;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

void TImporter::SearchHeadersOnly(bool CheckOnly) {
  // With the callbacks empty, Log, Progress and Logging do nothing during this search.
  OnLog = {};
  OnProgress = {};
  OnPost = {};
  fTree.Build(Zones, Levels);
  for (SheetIndex = 0; SheetIndex <= MaxSheetIndex; ++SheetIndex) {
    fSource->SelectTab(SheetIndex);
    MaxLigne = static_cast<std::int32_t>(fSource->MaxLigne());
    status_tabname = FileType == ftExcel ? fSource->TabName(SheetIndex) : "N/A";
    currligne = -1;
    ResetRunTimeState();
    CheckZones();
    // The header lines of ProcessTab, and the same limit.
    while (!AllGlobalHeadersFound && MaxLigne >= 0 && currligne < MaxLigne) {
      ++currligne;
      SearchHeaders();
      CheckZones();
      // With MaxHeader 20, the search stops after line index 19, that is after 20 lines.
      if (currligne + 1 == MaxHeader) break;
    }
    if (CheckOnly && AllGlobalHeadersFound) break;
  }
  WorkingOn(nullptr, nullptr);
}

std::int64_t TImporter::LineNumber() const { return currligne < 0 ? 0 : fSource->FirstPhysicalLine(currligne) + 1; }

// Each part is filled only when known: the tab only for a workbook, the line only once a line was
// read.
tools::ErrorPlace TImporter::CurrentPlace() const {
  tools::ErrorPlace place;
  place.file = fFileName;
  if (FileType == ftExcel) place.tab = status_tabname;
  if (currligne >= 0) place.line = LineNumber();
  if (fWorkZone != nullptr) place.zone = fWorkZone->fname;
  if (fWorkField != nullptr) place.field = fWorkField->fFieldDef->fname;
  return place;
}

void TImporter::ProcessTab(bool CheckOnly) {
  if (Logging()) Log(FileType == ftExcel ? "Processing tab " + status_tabname : "Processing file", true);
  AbortTab = false;
  // -1 for a fresh tab, or the resume line, so the first increment reads the line after it;
  // clearing StartAtLine lets DoImport move to the next tab unless a new resume line is set.
  currligne = StartAtLine;
  StartAtLine = -1;
  Progress(petNewtab);
  if (fObserver) fObserver->TabStarted(*this);
  ResetRunTimeState();
  CheckZones();
  // Headers may already be complete before any line is read, so the observer can be told here.
  if (fObserver && AllGlobalHeadersFound) fObserver->HeadersComplete(*this);

  // An empty tab has MaxLigne -1 and reads no line.
  while (MaxLigne >= 0 && currligne < MaxLigne) {
    ++currligne;
    WorkingOn(nullptr, nullptr);
    if (AllGlobalHeadersFound) {
      // The part ends at stopLine only if a record surely starts there; otherwise the run reads on
      // past it. Breaking here still posts the open records below.
      if (currligne == fPart.stopLine && RecordSurelyStarts()) {
        fStoppedAtPartEnd = true;
        break;
      }
      Progress(petNewline);
      ++fRunCounts.dataLines;
      fLineRefused = false;
      if (fObserver) fObserver->DataLine(*this);
      for (TImpZone* zone : fTree.Roots()) ProcessZone(*zone);
      // After all zones have read the line, its values become the previous line's values for the
      // next line.
      if (fTracksLastValues) {
        for (const auto& field : ZoneFields) {
          CopyValue(field->LastLineValue, field->Value);
          field->LastLineCarried = false;
        }
      }
    } else {
      SearchHeaders();
      CheckZones();
      if (AllGlobalHeadersFound) {
        status_action = "Lecture des données";
        Progress(petHeadersFound);
        if (fObserver) fObserver->HeadersComplete(*this);
        if (Logging()) LogZonesTaken();
        if (fPart.firstLine > currligne + 1) currligne = fPart.firstLine - 1;
      }
    }
    // The limit ends the tab only while headers are missing: with MaxHeader 20, a tab without
    // headers by index 19 stops there.
    const bool headerLimitReached = currligne + 1 == MaxHeader && !AllGlobalHeadersFound;
    if ((CheckOnly && AllGlobalHeadersFound) || headerLimitReached || StartAtLine >= 0 || AbortTab || AbortFile ||
        UserAbort) {
      break;
    }
  }

  WorkingOn(nullptr, nullptr);
  // Records still open are posted even when the loop ended on an abort or at the part end.
  if (AllGlobalHeadersFound) {
    SomeheadersFound = true;
    for (TImpZone* zone : fTree.Roots()) PostLevel(*zone->fLevel);
  } else {
    if (fObserver) fObserver->HeadersNotFound(*this);
    if (Logging()) LogHeadersNotFound();
  }
}

void TImporter::ResetRunTimeState() {
  for (const auto& field : ZoneFields) {
    // A field without a header pattern needs no search, so it counts as found from the start.
    field->ghfound = field->fghregex.empty();
    // Header searches may have moved fStart; each pass starts again from the filter's column.
    field->fStart = field->fOriginalStart;
    field->Value = TypedValue{};
    field->OldValue = TypedValue{};
    field->ForgetNullText();
  }
  for (const auto& zone : Zones) {
    zone->ghfound = false;
    zone->isvalid = false;
    zone->isopen = false;
    zone->IgnoreCurrentRec = false;
  }
  fTree.ForgetOpenRecords();
  for (const auto& level : Levels) level->ResetRunTimeData();
}

void TImporter::LogZonesTaken() {
  std::vector<std::string_view> names;
  for (const auto& zone : Zones) {
    if (zone->isvalid) names.push_back(zone->fname);
  }
  // The singular wording covers zero or one zone.
  const char* intro = names.size() <= 1 ? "Import de la zone : " : "Import des zones : ";
  Log(TabPrefix() + intro + fmt::format("{}", fmt::join(names, ", ")), false);
}

void TImporter::LogHeadersNotFound() {
  Log(TabPrefix() + "Some global headers not found", false);
  CheckZones();
  for (const auto& level : Levels) {
    if (!level->AtLeastOneZoneOk) Log(fmt::format("Niveau sans zone : {}", level->fname), false);
  }
  for (const auto& zone : Zones) {
    std::vector<std::string_view> missing;
    for (const TImpZoneField* field : zone->fFields) {
      // A negative start, or a positive start whose header was not found, is missing; a start of 0
      // is not counted as missing.
      const bool unfound = field->fStart < 0 || (field->fStart > 0 && !field->ghfound);
      if (!field->Optional && unfound) missing.push_back(field->fFieldDef->fname);
    }
    std::string detail = fmt::format("{}", fmt::join(missing, ","));
    // For example a zone with fStart 0 and the field "amount" missing logs "ZoneStart=0 - amount".
    if (zone->fStart <= 0) detail = fmt::format("ZoneStart={} - ", zone->fStart) + detail;
    if (!zone->fghregex.empty() && !zone->ghfound) detail = "ZoneGhRegex not found - " + detail;
    // A zone with nothing missing and a positive start logs no line.
    if (!detail.empty()) Log(fmt::format("Zone \"{}\": {}", zone->fname, detail), false);
  }
  Log("", false);
}

std::string TImporter::TabPrefix() const {
  return FileType == ftExcel ? "Onglet " + status_tabname + " - " : std::string();
}

void TImporter::Log(const std::string& message, bool isDebug) {
  if (OnLog) OnLog(*this, message, isDebug);
}

void TImporter::Progress(impProgressEventType pet) {
  if (OnProgress) OnProgress(*this, pet);
}

TypedValue TImporter::ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value) {
  // Helper messages go to Log as non-debug lines.
  const HelperContext context{re, fFormatSettings, [this](const std::string& message) { Log(message, false); },
                              fFilterFileName};
  return importer::ApplyHelpers(when, helpers, value, context);
}

void TImporter::ApplyHelpersTo(TypedValue& v, impHelpersWhen when, const HelperList* helpers) {
  // The scan returns before any copy when no helper belongs to this phase.
  if (when == hwNone || helpers == nullptr) return;
  const bool any = std::any_of(helpers->begin(), helpers->end(), [when](const auto& h) { return h->fWhen == when; });
  if (!any) return;
  // fReading is set only between BeginReading and EndReading, so only a traced field read records
  // each helper step.
  if (fReading != nullptr) {
    ApplyHelpersTraced(v, when, helpers);
  } else {
    v = ApplyHelpers(when, helpers, v);
  }
}

std::string TImporter::CellText(std::int32_t column, std::int32_t length) {
  TypedValue cell;
  fSource->CellAsString(currligne, column, length, cell);
  // A null cell gives empty text rather than its standard text.
  return IsNull(cell) ? std::string() : StandardText(cell, fFormatSettings);
}

}  // namespace quarvel::importer
