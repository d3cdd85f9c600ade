#pragma once
// TImporter, the import engine's central object: it owns the declared levels and field definitions and
// the model that a filter file adds to them (zones, zone fields, lookup tables), and it runs imports.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "importer/filter_reading.h"
#include "importer/format_settings.h"
#include "importer/helpers.h"
#include "importer/import_observer.h"
#include "importer/model.h"
#include "importer/post_script.h"
#include "importer/regex.h"
#include "importer/sources/source.h"
#include "importer/zone_tree.h"
#include "tools/error_place.h"

namespace quarvel::importer {

// Progress events of a run, in this order.
enum impProgressEventType { petStatusupdate, petNewtab, petNewline, petHeadersFound, petNetworkTransfer };

// Outcome of a run, in this order.
enum impProcessResultStatus { prsOk, prsUserAbort, prsHeadersNotFound, prsFatalError, prsNothingImported };

// What a filter load does with the levels and fields that the filter names and nobody declared.
enum class UndeclaredNames {
  Refuse,                 // the load fails on them, as in an analysis
  DeclareFields,          // every field met is declared as a text field of its zone's level
  DeclareLevelsAndFields  // the zones' levels are declared too
};

class TImporter;

// What a run leaves to the next run of the same importer, so that a file is read as if it followed
// the files read before it: the start column that header searches found for each zone, and the
// previous lines' and records' values that post scripts can read.
struct TCarriedState {
  std::vector<std::int32_t> zoneStarts;        // fStart of each zone, in zone order
  std::vector<TypedValue> lastLineValues;      // LastLineValue of each zone field, in load order
  std::vector<TypedValue> lastNonEmptyValues;  // LastNonEmptyValue of each zone field, in load order

  bool operator==(const TCarriedState&) const = default;
};

// What a run leaves to the next: its carried state, in which the values that the run did not set
// itself stand for those it started from.
struct TLeftState {
  TCarriedState state;                 // the importer's carried state after the run
  std::vector<bool> lastLineKept;      // per zone field: LastLineValue is still the one the run started from
  std::vector<bool> lastNonEmptyKept;  // per zone field: LastNonEmptyValue likewise

  // The state left by the run when it started from `before`.
  TCarriedState After(const TCarriedState& before) const;
};

// The part of a text file that a run reads, when several importers with the same filter read one file
// at once, each on a core of its own. The header search runs from the top as usual; the data lines
// before firstLine are skipped, and the run ends before the data line stopLine when a new record
// surely starts there, nothing of the records before it being carried over to that line.
struct TFilePart {
  std::int32_t firstLine = 0;  // the first data line read (from 0)
  std::int32_t stopLine = -1;  // the data line where the run may end; -1 to read to the end
};

// What the last run went through, for an account of each statement file. Counting costs an increment
// per line: it is always on.
struct TRunCounts {
  std::int64_t dataLines = 0;      // lines read as data, after the headers of their tab
  std::int64_t refusedLines = 0;   // data lines on which a check failed or whose record was being ignored
  std::int64_t scriptDropped = 0;  // records that a post script closed before they were handed over
};

// Receives every diagnostic line; IsDebug marks the detail lines.
using TImporterLogCallback = std::function<void(TImporter& Sender, const std::string& AMessage, bool IsDebug)>;
// Receives the progress events of a run.
using TImporterProgressCallback = std::function<void(TImporter& Sender, impProgressEventType pet)>;
// Receives each completed record: the Value of the zone's fields.
using TImporterPostCallback = std::function<void(TImporter& Sender, const TImpZone& AZone)>;

class TImporter {
 public:
  // Creates the importer with its level "none"; `formatSettings` are the system formats of conversions.
  explicit TImporter(FormatSettings formatSettings = FormatSettings{});
  ~TImporter();
  TImporter(const TImporter&) = delete;
  TImporter& operator=(const TImporter&) = delete;

  // Declares a level; raises "Le niveau \"%s\" existe déjà" when the name (case-sensitive) is taken.
  TImpLevel* AddLevel(TImpLevel* AParent, std::string_view AName);
  // Declares a field of `ALevel` under its name lowered (A-Z only); raises "Champ %s dupliqué" when that
  // name is taken at any level.
  TImpFieldDef* AddFieldDef(TImpLevel* ALevel, std::string_view AName, impFieldType AType, void* ALink,
                            std::int32_t AMaxLength);
  // Reads the filter file `AFileName` and appends its lookup tables, zones and fields to the model.
  // Returns what the load saw of the file, for the lint.
  SeenElement LoadFilter(const std::string& AFileName);
  // What the next LoadFilter does with undeclared names; Refuse by default.
  void SetUndeclaredNames(UndeclaredNames undeclared) { fUndeclaredNames = undeclared; }
  // Opens the statement file `AFileName` as the source of the next run, with the filter's file type
  // and engine; replaces and releases the previous source. `indexParts` of 2 lets a memory-mapped text
  // file be indexed on two threads.
  void LoadFile(const std::string& AFileName, std::size_t indexParts = 1);
  // Takes the file that `other`, an importer with the same filter, loaded as the source of the next
  // run too, read with buffers of its own so that both may run at once; false (and nothing changes)
  // when that source cannot be shared.
  bool ShareFile(const TImporter& other);
  // Runs the import of the loaded source: every tab, header search, record assembly and posting.
  // `CheckOnly` stops as soon as the headers of a tab are found. Any callback may be empty. An
  // exception of the engine that ends the run leaves with the place where it arose (PlaceOf).
  impProcessResultStatus DoImport(bool CheckOnly, TImporterLogCallback AOnLog, TImporterProgressCallback AOnProgress,
                                  TImporterPostCallback AOnPost);

  // Runs the header searches of every tab of the loaded source as DoImport would (stopping at the
  // first tab whose headers are complete when `CheckOnly`), reading no data line and calling no
  // callback. The zone start columns found stay, so that the next file's run can be prepared before
  // this one's data is read.
  void SearchHeadersOnly(bool CheckOnly);
  // The state that the runs so far leave to the next one.
  TCarriedState CarriedState() const;
  // Starts the next run from `state`, taken from CarriedState() of an importer with the same filter.
  void SetCarriedState(const TCarriedState& state);
  // What the last run leaves to the next, whatever state it started from.
  TLeftState LeftState() const;
  // Whether a post script of the last run read a value left by an earlier run.
  bool CarriedValueRead() const { return fCarriedValueRead; }
  // The number of lines of the loaded source's selected tab: of the whole file for text.
  std::int32_t LineCount() const;
  // Whether a text file read with this filter can be read in parts (TFilePart) with the results of
  // one run: a memory-mapped text file, one zone, of a level other than "none", without post script,
  // sticky field or change check, whose newrec conditions read only the current line (regex, always,
  // empty, never). Nothing then passes from one record to the next.
  bool CanReadInParts() const;
  // Runs the header search of the loaded text file, then looks at the data lines from `from` to
  // `until` (both included, from 0) for the first on which a new record surely starts (its zone
  // active there and its newrec rule holding); -1 when there is none, or when the headers are not
  // found or an error arises (the run then meets it where it arises). Calls no callback; the state
  // that runs carry over stays as it was.
  std::int32_t FindPartStart(std::int32_t from, std::int32_t until);
  // The part that the next runs read; the whole file by default.
  void SetFilePart(const TFilePart& part) { fPart = part; }
  // Whether the last run ended at the stop line of its part. It then wrote no closing log line: the
  // run of the part after it ends the file.
  bool StoppedAtPartEnd() const { return fStoppedAtPartEnd; }
  // What the last run went through; all zero after LoadFile, until a run.
  const TRunCounts& RunCounts() const { return fRunCounts; }

  // The tabs of the loaded source, named as a run names them in status_tabname: the sheets of a
  // workbook, "N/A" for the one tab of a text file.
  std::vector<std::string> TabNames() const;

  const std::vector<std::unique_ptr<TImpFieldDef>>& GetFieldDefs() const { return FieldDefs; }
  const std::vector<std::unique_ptr<TImpLevel>>& GetLevels() const { return Levels; }
  const std::vector<std::unique_ptr<TImpZone>>& GetZones() const { return Zones; }
  const std::vector<std::unique_ptr<TImpLookupTable>>& GetLookupTables() const { return LookupTables; }
  std::int32_t GetMaxHeader() const { return MaxHeader; }
  // The delimiter of delimited text: one character, as UTF-8 text.
  const std::string& GetCsvDelim() const { return csvDelim; }
  // The pattern that the first line of the statements this filter reads matches; empty when the
  // filter gives none.
  const std::string& GetSignature() const { return Signature; }
  impEngine GetEngine() const { return Engine; }
  const FormatSettings& GetFormatSettings() const { return fFormatSettings; }

  // Lets `observer` follow the runs of this importer (none: nullptr); the caller keeps it alive.
  void SetObserver(ImportObserver* observer) { fObserver = observer; }
  // The cells of the current line that hold text, (column, text) in column order; for fixed-width
  // text, the whole line as column 1. For observers, which read it during a run.
  std::vector<std::pair<std::int32_t, std::string>> CurrentLineCells();
  // The number that messages give the current line: the physical line (from 1) on which it starts,
  // since a line of delimited text may take several; 0 before the first line.
  std::int64_t LineNumber() const;
  // What the user should know of how the loaded file is read (see Source::ReadingNotes).
  std::vector<ReadingNote> ReadingNotes() const { return fSource->ReadingNotes(); }

  impFileType FileType = ftExcel;                          // kind of source, set by the filter
  std::vector<std::unique_ptr<TImpZoneField>> ZoneFields;  // every zone field of every zone, in load order
  std::int32_t MaxLigne = -1;                              // index of the last line of the current tab
  std::int32_t currligne = -1;                             // index of the line being processed
  std::string status_action;                               // current activity, then the run's outcome
  std::string status_tabname;                              // name of the current tab; "N/A" for text
  std::atomic<bool> UserAbort = false;                     // set by the client, from any thread, to stop the run
  std::int32_t StartAtLine = 0;                            // -1, or the line after which the tab resumes

 private:
  friend class FilterLoader;
  friend class PostScriptHost;

  // The pass over the current tab: header search, then data lines, then the records still open.
  void ProcessTab(bool CheckOnly);
  // The run-time state of the model set back for a new pass.
  void ResetRunTimeState();
  // The lines that say why the headers of the current tab were not found.
  void LogHeadersNotFound();
  // The line that names the zones taken once the headers are complete.
  void LogZonesTaken();
  // "Onglet <name> - " for a workbook, nothing for text.
  std::string TabPrefix() const;

  // Header search and zone activation. The pattern is the `attribute` of the filter's element at
  // `place`, which an error of the pattern names.
  bool MatchCell(std::string_view pattern, std::int32_t column, std::int32_t length, impHelpersWhen when,
                 const HelperList* helpers, const TFilterPlace& place, std::string_view attribute);
  // re.Search of a pattern of the filter; an error of the engine also says where the filter writes it.
  bool SearchPattern(std::string_view expression, std::string_view text, const TFilterPlace& place,
                     std::string_view attribute, Utf8Text kind = Utf8Text::Unchecked);
  bool ZoneIsActive(TImpZone& zone);
  bool FieldIsActive(TImpZoneField& field);
  void SearchHeaders();
  // Logs, debug, that the header of `field` is not at `column` of the current line.
  void LogHeaderNotFound(const TImpZoneField& field, std::int32_t column);
  void CheckZones();
  void ValidateZone(TImpZone& zone);
  void RemoveZone(TImpZone& zone);

  // Record assembly and posting.
  void ProcessZone(TImpZone& zone);
  bool NewrecConditionHolds(const TImpZone& zone, const TImpNewrecCondition& condition);
  // Whether the zone's newrec rule holds on the current line: its conditions joined by its operator,
  // stopping at the first that decides. `observer`, when given, is told of each condition read.
  bool NewrecRuleHolds(const TImpZone& zone, ImportObserver* observer);
  // Whether a new record surely starts on the current data line (CanReadInParts filters): every valid
  // zone is active there and its newrec rule holds. Logs nothing: the line's own reading does.
  bool RecordSurelyStarts();
  bool ChangeConditionHolds(const TImpZone& zone, TImpZoneField& field);
  void ReadZoneFields(TImpZone& zone);
  TypedValue ValueForZoneField(TImpZoneField& field);
  void PostLevel(TImpLevel& level);
  // Step 2 of PostLevel: the records of `level` whose zone and ancestor zones are open, in zone order.
  void PostOpenRecords(TImpLevel& level);
  // Posts the open record of `zone`: sticky fill, post script, post callback, close.
  void PostRecord(TImpZone& zone);
  // A value was stored for `zone`: its record is open, and counted once.
  void OpenRecord(TImpZone& zone);
  void CloseZoneRecord(TImpZone& zone);
  // The reading of `field` on the current line stored nothing while its check passed: its cell text
  // becomes the field's NullText when the record has none yet and the cell holds text.
  void NoteNullText(TImpZoneField& field);
  // Counts the current data line among the refused ones, once however many of its fields fail.
  void CountRefusedLine() {
    if (fLineRefused) return;
    fLineRefused = true;
    ++fRunCounts.refusedLines;
  }
  // Starts the trace of a field read for the observer; EndReading hands it over.
  FieldReading* BeginReading(const TImpZoneField& field, const TypedValue& read);
  void EndReading(FieldReading& reading, const TypedValue& value, FieldOutcome outcome);
  // Tells the observer whether the record of `zone`, about to be posted, is handed to the client.
  void NotifyPosting(const TImpZone& zone, bool handedOver);

  // The helpers of one phase applied to a value, with this importer's engine and formats.
  TypedValue ApplyHelpers(impHelpersWhen when, const HelperList* helpers, const TypedValue& value);
  // v := the helpers of one phase applied to v; nothing is copied when the list has none of that phase.
  void ApplyHelpersTo(TypedValue& v, impHelpersWhen when, const HelperList* helpers);
  // ApplyHelpersTo for the field read being traced: each helper's result goes into its trace.
  void ApplyHelpersTraced(TypedValue& v, impHelpersWhen when, const HelperList* helpers);
  // The text of the cell at (current line, column, length): empty for no cell.
  std::string CellText(std::int32_t column, std::int32_t length);
  bool Logging() const { return static_cast<bool>(OnLog); }
  // Notes the zone and field being worked on, for the place of an error that ends the run.
  void WorkingOn(const TImpZone* zone, const TImpZoneField* field) {
    fWorkZone = zone;
    fWorkField = field;
  }
  // Where the run stands: file, tab of a workbook, line, and the zone and field being worked on.
  tools::ErrorPlace CurrentPlace() const;
  void Log(const std::string& message, bool isDebug);
  void Progress(impProgressEventType pet);

  std::vector<std::unique_ptr<TImpFieldDef>> FieldDefs;        // field definitions added with AddFieldDef
  std::vector<std::unique_ptr<TImpLevel>> Levels;              // levels added with AddLevel, "none" first
  std::vector<std::unique_ptr<TImpZone>> Zones;                // the filter's zones in declaration order
  ZoneTree fTree;                                              // the zones and levels laid out for the run
  std::vector<std::unique_ptr<TImpLookupTable>> LookupTables;  // the filter's lookup tables
  std::int32_t MaxHeader = 20;                                 // header search limit in lines
  std::string csvDelim = ",";                                  // delimiter of delimited text (one character)
  std::string Signature;                                       // the filter's signature pattern; empty for none
  impEngine Engine = eeFileRead;                               // reading engine
  bool SomeheadersFound = false;                               // some tab of the run had its headers found
  bool SomeDataPosted = false;                                 // cleared when a run starts
  std::int32_t MaxSheetIndex = 0;                              // index of the last tab of the source
  std::int32_t SheetIndex = 0;                                 // index of the tab being processed
  bool AllGlobalHeadersFound = false;                          // every level with zones has a valid zone
  bool AbortTab = false;                                       // end the current tab
  bool AbortFile = false;                                      // fatal error: end the run
  bool fCarriedValueRead = false;                              // a post script read a value of an earlier run
  TFilePart fPart;                                             // the part of a text file that runs read
  bool fStoppedAtPartEnd = false;                              // the last run ended at fPart.stopLine
  bool fTracksLastValues = true;                               // the last run keeps the last values up (a post script reads them)
  TRunCounts fRunCounts;                                       // what the current or last run went through
  bool fLineRefused = false;                                   // the current data line is counted as refused
  TImporterLogCallback OnLog;                                  // stored by DoImport
  TImporterProgressCallback OnProgress;                        // stored by DoImport
  TImporterPostCallback OnPost;                                // stored by DoImport
  FormatSettings fFormatSettings;                              // system formats used by value conversions
  std::unique_ptr<Source> fSource;                             // the loaded statement file
  std::string fFileName;                                       // its name, as LoadFile was given it
  std::string fFilterFileName;                                 // the filter file, as LoadFilter was given it
  UndeclaredNames fUndeclaredNames = UndeclaredNames::Refuse;  // what LoadFilter does with undeclared names
  std::string fLoadNotice;                                     // a line the run logs about the loaded file; empty for none
  const TImpZone* fWorkZone = nullptr;                         // the zone being worked on, if any
  const TImpZoneField* fWorkField = nullptr;                   // the zone field being worked on, if any
  RegexEngine re;                                              // the patterns of header search, checks, helpers
  PostScriptHost fScripts{*this};                              // compiles and runs the zones' post scripts
  ImportObserver* fObserver = nullptr;                         // who follows the runs; none by default
  FieldReading* fReading = nullptr;                            // the field read being traced for fObserver
  FieldReading fTrace;                                         // where that trace is kept
  std::string fNotFoundLine;                                   // the memory of LogHeaderNotFound's lines
};

// The level of `importer` named `name` (letter case counts); null when there is none.
TImpLevel* FindLevel(const TImporter& importer, std::string_view name);

// The name of `status` as the enumeration writes it ("prsOk", "prsUserAbort"...).
std::string_view StatusName(impProcessResultStatus status);

}  // namespace quarvel::importer
