#pragma once
// TImporter, the import engine's central object: it owns the declared levels and field definitions and
// the model that a filter file adds to them (zones, zone fields, lookup tables), and it runs imports.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "importer/format_settings.h"
#include "importer/model.h"

namespace quarvel::importer {

// Progress events of a run, in this order.
enum impProgressEventType { petStatusupdate, petNewtab, petNewline, petHeadersFound, petNetworkTransfer };

// Outcome of a run, in this order.
enum impProcessResultStatus { prsOk, prsUserAbort, prsHeadersNotFound, prsFatalError, prsNothingImported };

class TImporter;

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
  void LoadFilter(const std::string& AFileName);

  const std::vector<std::unique_ptr<TImpFieldDef>>& GetFieldDefs() const { return FieldDefs; }
  const std::vector<std::unique_ptr<TImpLevel>>& GetLevels() const { return Levels; }
  const std::vector<std::unique_ptr<TImpZone>>& GetZones() const { return Zones; }
  const std::vector<std::unique_ptr<TImpLookupTable>>& GetLookupTables() const { return LookupTables; }
  std::int32_t GetMaxHeader() const { return MaxHeader; }
  // The delimiter of delimited text: one character, as UTF-8 text.
  const std::string& GetCsvDelim() const { return csvDelim; }
  impEngine GetEngine() const { return Engine; }
  const FormatSettings& GetFormatSettings() const { return fFormatSettings; }

  impFileType FileType = ftExcel;                          // kind of source, set by the filter
  std::vector<std::unique_ptr<TImpZoneField>> ZoneFields;  // every zone field of every zone, in load order
  std::int32_t MaxLigne = -1;                              // index of the last line of the current tab
  std::int32_t currligne = -1;                             // index of the line being processed
  std::string status_action;                               // current activity, then the run's outcome
  std::string status_tabname;                              // name of the current tab; "N/A" for text
  bool UserAbort = false;                                  // set by the client to stop the run
  std::int32_t StartAtLine = 0;                            // -1, or the line after which the tab resumes

 private:
  friend class FilterLoader;

  std::vector<std::unique_ptr<TImpFieldDef>> FieldDefs;        // field definitions added with AddFieldDef
  std::vector<std::unique_ptr<TImpLevel>> Levels;              // levels added with AddLevel, "none" first
  std::vector<std::unique_ptr<TImpZone>> Zones;                // the filter's zones in declaration order
  std::vector<std::unique_ptr<TImpLookupTable>> LookupTables;  // the filter's lookup tables
  std::int32_t MaxHeader = 20;                                 // header search limit in lines
  std::string csvDelim = ",";                                  // delimiter of delimited text (one character)
  impEngine Engine = eeFileRead;                               // reading engine
  bool SomeheadersFound = false;                               // some tab of the run had its headers found
  bool SomeDataPosted = false;                                 // cleared when a run starts
  std::int32_t MaxSheetIndex = 0;                              // index of the last tab of the source
  std::int32_t SheetIndex = 0;                                 // index of the tab being processed
  bool AllGlobalHeadersFound = false;                          // every level with zones has a valid zone
  bool AbortTab = false;                                       // end the current tab
  bool AbortFile = false;                                      // fatal error: end the run
  TImporterLogCallback OnLog;                                  // stored by DoImport
  TImporterProgressCallback OnProgress;                        // stored by DoImport
  TImporterPostCallback OnPost;                                // stored by DoImport
  FormatSettings fFormatSettings;                              // system formats used by value conversions
};

}  // namespace quarvel::importer
