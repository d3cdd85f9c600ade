#pragma once
// The import engine's model: levels, field definitions, zones, zone fields, newrec conditions, helpers
// and lookup tables, owned by the importer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "importer/value.h"
#include "pascalscript/script_engine.h"
#include "tools/caseless_ordered_map.h"

namespace quarvel::importer {

// Values of every enumeration in declaration order (the first is 0). impFieldType is in value.h.
enum impFileType { ftExcel, ftCSV, ftFix };
enum impEngine { eeXlsRW, eeCx, eeFileRead, eeMemoryMap };
enum impNewrecConditionType { nrctRegex, nrctAlways, nrctChange, nrctNever, nrctEmpty };
enum impNewrecOperator { nroAnd, nroOr };
enum impHelpersWhen { hwNone, hwAfterHeaderRead, hwAfterRead, hwBeforePost, hwUserDefined, hwBeforeCheckActive };
enum impHelpersType {
  htRegex, htLower, htUpper, htTrim, htRound2, htRound8, htEval, htRegexEval, htRegexElse, htUserDefined,
  htLookup, htSplit
};
enum impCheckType { ctNone, ctRegex, ctChange, ctRegexCol };
enum impFailAction { faNull, faEmpty, faIgnoreRec, faIgnoreTab, faFatalError };
enum impKeyType { ktNone, ktPrimary, ktUnique, ktFallback };
enum impZoneType { ztSheetSwitch };

// Where an object of the model is written in the filter file, for the messages of the run.
struct TFilterPlace {
  std::int32_t line = 0;  // line of its element in the filter file, from 1; 0 when not read from a file
  std::string element;    // the element's tag and naming attribute, as <field name="amount">
};

// `message`, an error of the regular-expression engine over a pattern of the filter, followed by
// where the filter writes that pattern: "<message> ; filtre \"<file>\", ligne <n>, <element>,
// attribut <attribute>"; only "<message> ; attribut <attribute>" for an object not read from a file.
std::string WithFilterPlace(std::string_view message, std::string_view filterFile, const TFilterPlace& place,
                            std::string_view attribute);

struct TImpLevel;
struct TImpFieldDef;
struct TImpZone;
struct TImpZoneField;
struct TImpNewrecCondition;
struct TImpHelper;
class TImpLookupTable;

// A kind of record ("sales"); the importer always has the level "none" first.
struct TImpLevel {
  std::string fname;                        // level name, unique among the importer's levels (case-sensitive)
  TImpLevel* fParent = nullptr;             // parent level given to AddLevel, or none
  std::int32_t Serial = 0;                  // records begun for this level during a run
  bool AtLeastOneZoneForThisLevel = false;  // the filter declared at least one zone of this level
  bool AtLeastOneZoneOk = false;            // run time: a zone of this level was found valid
  std::uint32_t fIndex = 0;                 // run time: position among the importer's levels

  // Clears the run-time flag AtLeastOneZoneOk and nothing else.
  void ResetRunTimeData();
};

// A named, typed field of the records of one level.
struct TImpFieldDef {
  std::string fname;               // field name in lower case (A-Z only), unique across all levels
  impFieldType ftype = iftString;  // type to which the values of this field are converted
  TImpLevel* flevel = nullptr;     // level whose records hold this field
  void* fFieldLink = nullptr;      // the caller's own link for this field; never used by the engine
  std::int32_t fMaxLength = 0;     // when above 0, string values are cut to this many characters
  impKeyType KeyType = ktNone;     // key role set by a zone field's keytype; kept for the caller
  std::string fCodeType;           // code type set by codetype; kept for the caller
};

// A block of the statement file that yields records of one level.
struct TImpZone {
  std::string fname;                           // zone name; "*noname*" when the filter gives none
  TImpLevel* fLevel = nullptr;                 // level of the records this zone produces
  std::int32_t fStart = 0;                     // start column (1-based), -1 for auto, 0 when not set
  std::string fCol;                            // the col attribute as written
  std::string fghregex;                        // pattern of the zone header cell; empty for none
  std::vector<TImpZoneField*> fFields;         // the zone's fields in document order (owned by the importer)
  impNewrecOperator fNewrecOperator = nroAnd;  // how the newrec conditions combine
  std::vector<std::unique_ptr<TImpNewrecCondition>> fNewrecConditions;  // conditions that start a new record
  std::vector<std::unique_ptr<TImpHelper>> fHelpers;  // helpers applied to header cells; the filter fills none
  impZoneType fZoneType = ztSheetSwitch;              // zone kind; matters for zones of the level "none"
  TImpZone* fParent = nullptr;                        // parent zone named by parent, or none
  std::unique_ptr<pascalscript::ScriptEngine> Prog;   // the compiled script of the zone's last onpost; none without
  std::string fIsActiveCol;                           // the isactivecol attribute as written
  std::string fIsActiveRegex;                         // pattern the activity cell must match; empty: always active
  std::int32_t fIsActiveStart = 0;                    // column or position of the activity cell
  std::int32_t fIsActiveLength = 0;                   // length of the activity cell in fixed-width files
  bool ghfound = false;                               // run time: zone header found
  bool isvalid = false;                               // run time: zone usable for the current tab
  bool isopen = false;                                // run time: a record was begun and not yet posted
  bool IgnoreCurrentRec = false;                      // run time: the current record is to be dropped
  TFilterPlace fFilterPlace;                          // its zone element in the filter file
  std::uint32_t fIndex = 0;                           // run time: position among the importer's zones
};

// Where and how one field definition is read inside one zone.
struct TImpZoneField {
  TImpFieldDef* fFieldDef = nullptr;                  // the field definition this zone field fills
  TImpZone* fZone = nullptr;                          // the zone that holds it
  std::int32_t fOriginalStart = 0;                    // start from col: column (1-based), -1 for auto, 0 for none or +N
  std::int32_t fLength = 0;                           // length in characters for fixed-width files; 0 for none
  std::string fCol;                                   // the col attribute as written; the run resolves +N from it
  std::string fghregex;                               // pattern of the field header cell; empty when none is needed
  impCheckType fCheckType = ctNone;                   // check applied to each value read
  std::string fCheckRegex;                            // pattern of ctRegex
  impFailAction fOnFail = faNull;                     // what a failed check does
  std::string fOnFailMessage;                         // format of the message logged by a fatal check failure
  std::string fIsActiveCol;                           // the isactivecol attribute as written
  std::string fIsActiveRegex;                         // pattern the activity cell must match; empty: always read
  std::int32_t fIsActiveStart = 0;                    // column of the activity cell; -1 for auto
  std::int32_t fIsActiveLength = 0;                   // length of the activity cell in fixed-width files
  bool fIsSticky = false;                             // the value carries over from record to record
  TypedValue forcedvalue;                             // value used instead of the cell's content; null for none
  TypedValue defaultvalue;                            // value used when the cell is empty; null for none
  std::vector<std::unique_ptr<TImpHelper>> fHelpers;  // the field's helpers in document order
  bool ReadAsString = false;                          // the cell is read as text and converted afterwards
  bool Optional = false;                              // a missing header does not make the zone invalid
  bool ghfound = false;                               // run time: the field header was found
  std::int32_t fStart = 0;                            // run time: the column or position actually read
  TypedValue Value;                                   // run time: the value of the current record
  TypedValue OldValue;                                // run time: the value of the previous record of the zone
  TypedValue LastLineValue;                           // run time: the value as it stood on the previous line
  TypedValue LastNonEmptyValue;                       // run time: the last value not null and, for strings, not empty
  bool LastLineCarried = false;                       // run time: LastLineValue was left by an earlier run
  bool LastNonEmptyCarried = false;                   // run time: LastNonEmptyValue was left by an earlier run
  TFilterPlace fFilterPlace;                          // its field element in the filter file
  // A cell that holds text where the field's reading stores nothing while its check passed (a text
  // that is no number in a float field) leaves no trace in the record; a caller that reports such
  // cells asks for their text. Kept per record: cleared when the record is closed.
  bool KeepNullText = false;                          // set by the caller: keep NullText; off by default
  std::string NullText;                               // run time: the first such cell text of the record, trimmed
  std::int32_t NullTextLine = -1;                     // run time: the line (from 0) of NullText; -1 for none

  // Clears NullText and NullTextLine.
  void ForgetNullText() {
    if (NullTextLine < 0) return;
    NullText.clear();
    NullTextLine = -1;
  }
};

// One condition of a zone's newrec rule.
struct TImpNewrecCondition {
  TImpZoneField* fField = nullptr;           // the zone field looked at (regex, change, empty); none otherwise
  impNewrecConditionType fType = nrctRegex;  // kind of condition
  std::string fregex;                        // pattern of nrctRegex
  TFilterPlace fFilterPlace;                 // its condition element in the filter file
};

// One value transformation.
struct TImpHelper {
  impHelpersWhen fWhen = hwNone;       // moment at which the helper runs
  impHelpersType fType = htRegex;      // transformation
  std::string fFind;                   // pattern of htRegex, htRegexEval and htRegexElse
  std::string fReplace;                // replacement of the same three types
  std::string fReplaceElse;            // replacement when the pattern does not match (htRegexElse)
  std::string fSplitChars;             // separator characters (htSplit)
  std::int32_t fSplitCount = 0;        // part number (htSplit)
  std::string fUDName;                 // name of a user-defined transformation (htUserDefined)
  TImpLookupTable* fLookup = nullptr;  // table used by htLookup
  TFilterPlace fFilterPlace;           // its helper element in the filter file
};

// A named key-to-value table; keys are compared ignoring case (Unicode folding), in insertion order.
class TImpLookupTable {
 public:
  std::string FName;                            // table name as written in the filter
  impFieldType fValueType = iftString;          // type of the values
  tools::CaselessOrderedMap<TypedValue> FList;  // the entries (key, owned value) in insertion order

  // Removes every entry.
  void Clear();
  // Number of entries.
  int Count() const;
  // Position (from 0) of the entry whose key equals `Name` ignoring case; -1 when there is none.
  int IndexOf(std::string_view Name) const;
  // A copy of the value stored under `AName`; null when there is none.
  TypedValue GetValue(std::string_view AName) const;
  // Replaces the value of the entry `AName` (keeping its place and first key text), else appends one.
  void SetValue(std::string_view AName, const TypedValue& AValue);
};

}  // namespace quarvel::importer
