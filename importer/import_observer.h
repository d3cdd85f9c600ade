#pragma once
// Who follows the inside of an import run: the header search, each line, each field read with its
// helpers and its check, and each record posted or not. Tools that explain a run or list the lines it
// rejected listen here; the run asks nothing of an observer and never changes for one. Without an
// observer, each event site costs one pointer test.

#include <cstdint>
#include <string>
#include <vector>

#include "importer/model.h"
#include "importer/value.h"

namespace quarvel::importer {

class TImporter;

// What became of a field read on a data line.
enum class FieldOutcome {
  Stored,         // the value is now the field's Value
  NothingStored,  // null or an empty text: the record keeps what it had
  RecordIgnored,  // the zone's record is being ignored: nothing is stored
  RecordDropped,  // a failed check with onfail="ignorerec" dropped the open record
};

// Why an open record was not handed to the client when its level posted.
enum class NotPostedReason {
  ParentNotOpen,  // its parent zone has no open record
  Aborted,        // the zone's post script closed it
};

// The value after one helper.
struct HelperStep {
  const TImpHelper* helper;  // the helper applied
  impHelpersWhen phase;      // the phase it ran in
  TypedValue value;          // the value after it (before the kind of the value is restored)
};

// One field read on a data line, from the cell to the value stored.
struct FieldReading {
  const TImpZoneField* field = nullptr;  // the field read; its zone, column, check and fail action
  std::string rawText;                   // the cell's text as the file holds it (empty for no cell)
  TypedValue read;                       // the value read, before any helper
  std::vector<HelperStep> steps;         // the helpers applied (afterread, then beforepost), in order
  bool checkFailed = false;              // the field's check failed; fOnFail says what was done
  std::string failMessage;               // the field's failure message filled in; empty when it has none
  TypedValue value;                      // the last value: after check, beforepost helpers and conversion
  FieldOutcome outcome = FieldOutcome::Stored;  // what became of it
};

// Every member does nothing by default; an observer overrides what it wants. `importer` is the
// importer whose run is going on: its public state (currligne, status_tabname...) describes the
// moment, and CurrentLineCells reads the current line.
class ImportObserver {
 public:
  virtual ~ImportObserver() = default;

  // LoadFile opened `path` as the source of the next run.
  virtual void FileLoaded(TImporter& /*importer*/, const std::string& /*path*/) {}
  // A pass over a tab starts (MaxLigne and status_tabname are set).
  virtual void TabStarted(TImporter& /*importer*/) {}
  // The line currligne is searched for headers.
  virtual void HeaderLine(TImporter& /*importer*/) {}
  // A zone's or a field's header pattern matched the cell at `column`, whose text is `cellText`.
  virtual void ZoneHeaderFound(TImporter& /*importer*/, const TImpZone& /*zone*/, std::int32_t /*column*/,
                               const std::string& /*cellText*/) {}
  virtual void FieldHeaderFound(TImporter& /*importer*/, const TImpZoneField& /*field*/, std::int32_t /*column*/,
                                const std::string& /*cellText*/) {}
  // The headers are complete on the line currligne (or before any line: currligne is then below 0).
  virtual void HeadersComplete(TImporter& /*importer*/) {}
  // A zone is taken out of the run; called before its fields lose their columns.
  virtual void ZoneRemoved(TImporter& /*importer*/, const TImpZone& /*zone*/) {}
  // An optional field whose header was not found is switched off.
  virtual void OptionalFieldOff(TImporter& /*importer*/, const TImpZoneField& /*field*/) {}
  // The pass over the tab ended without its headers: no line of it was read as data.
  virtual void HeadersNotFound(TImporter& /*importer*/) {}
  // The line currligne is read as data.
  virtual void DataLine(TImporter& /*importer*/) {}
  // The is-active test of `zone` failed on the current line: neither its conditions nor its fields count.
  virtual void ZoneInactive(TImporter& /*importer*/, const TImpZone& /*zone*/) {}
  // A newrec condition of `zone` was evaluated on the current line.
  virtual void NewrecCondition(TImporter& /*importer*/, const TImpZone& /*zone*/, const TImpNewrecCondition& /*condition*/,
                               bool /*holds*/) {}
  // A field whose is-active test failed is not read on this line.
  virtual void FieldInactive(TImporter& /*importer*/, const TImpZoneField& /*field*/) {}
  // A field was read on the current line.
  virtual void FieldRead(TImporter& /*importer*/, const FieldReading& /*reading*/) {}
  // The open record of `zone` is handed to the client (its values are the Value of its fields).
  virtual void RecordPosted(TImporter& /*importer*/, const TImpZone& /*zone*/) {}
  // The open record of `zone` is not handed to the client.
  virtual void RecordNotPosted(TImporter& /*importer*/, const TImpZone& /*zone*/, NotPostedReason /*reason*/) {}
};

}  // namespace quarvel::importer
