// Record assembly and posting: newrec conditions, reading, checking and storing the fields of a zone
// on each data line, and posting the records of a level.

#include <fmt/format.h>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "importer/message_format.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

namespace {

constexpr const char* kFieldTypeNames[] = {"String", "Integer", "Float", "Boolean", "Date", "Null"};

bool IsEmptyString(const TypedValue& v) {
  const std::string* text = std::get_if<std::string>(&v);
  return text != nullptr && text->empty();
}

// The check of a value read for a field; true when the check fails. An error of the pattern also
// says where the filter file `filterFile` writes it.
bool CheckFails(const TImpZoneField& field, const TypedValue& v, RegexEngine& re, const FormatSettings& settings,
                std::string_view filterFile) {
  switch (field.fCheckType) {
    case ctRegex: {
      const std::string_view check = field.fCheckRegex;
      const bool negated = check.size() > 1 && check.starts_with('!');
      bool match = false;
      try {
        match = re.Search(negated ? check.substr(1) : check, ValueToText(v, settings));
      } catch (const EImporterException& e) {
        throw EImporterException(WithFilterPlace(e.what(), filterFile, field.fFilterPlace, "checkregex"));
      }
      return negated ? match : !match;
    }
    case ctChange:
      return ValuesEqual(v, field.OldValue);
    case ctNone:
    case ctRegexCol:
      break;
  }
  return false;
}

TypedValue ConvertFromText(const TypedValue& v, impFieldType type, const FormatSettings& settings) {
  switch (type) {
    case iftInteger: return ParseIntegerValue(StandardText(v, settings));
    case iftFloat: return ParseFloatValue(StandardText(v, settings));
    case iftBoolean: return ParseBooleanValue(StandardText(v, settings));
    case iftDate: return ParseDateValue(StandardText(v, settings));
    default: return v;
  }
}

// A field read as it is: no helper, no check, no forced or default value, a string or a float read in
// its own type. With nothing observing the run, such a field whose value is null can be read
// straight into its value (ReadPlainFieldInPlace), without a value in between.
bool IsPlainField(const TImpZoneField& field) {
  const impFieldType type = field.fFieldDef->ftype;
  return (type == iftString || type == iftFloat) && !field.ReadAsString && field.fHelpers.empty() &&
         field.fCheckType == ctNone && IsNull(field.forcedvalue) && IsNull(field.defaultvalue);
}

// Reads the plain `field`, whose Value is null, on `line` of `source` into its Value, as the general
// reading stores it (trimmed; nothing for a null or empty value; strings cut to their maximum
// length); true when a value was stored.
bool ReadPlainFieldInPlace(Source& source, std::int64_t line, TImpZoneField& field) {
  const TImpFieldDef& def = *field.fFieldDef;
  TypedValue& value = field.Value;
  try {
    if (def.ftype == iftString) {
      source.CellAsString(line, field.fStart, field.fLength, value);
      if (std::string* text = std::get_if<std::string>(&value)) {
        const std::string_view trimmed = tools::TrimControl(*text);
        if (trimmed.size() != text->size()) *text = std::string(trimmed);
      }
    } else {
      source.CellAsFloat(line, field.fStart, field.fLength, value);
    }
  } catch (...) {
    value = TypedValue{};  // as it was
    throw;
  }
  if (IsNull(value) || IsEmptyString(value)) {
    value = TypedValue{};
    return false;
  }
  if (std::string* text = std::get_if<std::string>(&value); text != nullptr && def.fMaxLength > 0) {
    const std::size_t kept = tools::FirstCharacters(*text, def.fMaxLength).size();
    if (kept != text->size()) text->resize(kept);
  }
  return true;
}

}  // namespace

void TImporter::OpenRecord(TImpZone& zone) {
  if (zone.isopen) return;
  ++zone.fLevel->Serial;
  zone.isopen = true;
  fTree.Opened(zone);
}

void TImporter::ProcessZone(TImpZone& zone) {
  if (!zone.isvalid) return;
  WorkingOn(&zone, nullptr);
  if (ZoneIsActive(zone)) {
    const bool newRecord = NewrecRuleHolds(zone, fObserver);
    const bool isNoneLevel = zone.fLevel->fname == "none";
    if (newRecord) {
      PostLevel(*zone.fLevel);
      zone.IgnoreCurrentRec = false;
      if (isNoneLevel && zone.fZoneType == ztSheetSwitch) {
        StartAtLine = currligne;
        return;
      }
    }
    if (!isNoneLevel && !UserAbort) ReadZoneFields(zone);
  } else if (fObserver) {
    fObserver->ZoneInactive(*this, zone);
  }
  for (TImpZone* child : fTree.Children(zone)) ProcessZone(*child);
}

bool TImporter::NewrecRuleHolds(const TImpZone& zone, ImportObserver* observer) {
  const bool all = zone.fNewrecOperator == nroAnd;
  bool holds = all;
  for (const auto& condition : zone.fNewrecConditions) {
    const bool conditionHolds = NewrecConditionHolds(zone, *condition);
    if (observer) observer->NewrecCondition(*this, zone, *condition, conditionHolds);
    holds = all ? holds && conditionHolds : holds || conditionHolds;
    if (holds != all) break;
  }
  return holds;
}

bool TImporter::NewrecConditionHolds(const TImpZone& zone, const TImpNewrecCondition& condition) {
  TImpZoneField* field = condition.fField;
  WorkingOn(&zone, field);
  switch (condition.fType) {
    case nrctAlways: return true;
    case nrctNever: return false;
    case nrctRegex:
      return MatchCell(condition.fregex, field->fStart, field->fLength, hwAfterRead, &field->fHelpers,
                       condition.fFilterPlace, "regex");
    case nrctEmpty:
      return MatchCell("^$", field->fStart, field->fLength, hwAfterRead, &field->fHelpers, condition.fFilterPlace,
                       "type");
    case nrctChange: return ChangeConditionHolds(zone, *field);
  }
  return false;
}

bool TImporter::ChangeConditionHolds(const TImpZone& zone, TImpZoneField& field) {
  // A failure while reading is logged; the value stands as it was when the failure came.
  TypedValue v = field.defaultvalue;
  try {
    v = ValueForZoneField(field);
    v = ApplyHelpers(hwAfterRead, &field.fHelpers, v);
    v = ApplyHelpers(hwBeforePost, &field.fHelpers, v);
  } catch (const std::exception& e) {
    if (Logging()) {
      Log(fmt::format("Exception: zone {}, condition field {}, error {}", zone.fname, field.fFieldDef->fname,
                      e.what()),
          false);
    }
  }
  if (field.fFieldDef->ftype == iftString && IsEmptyString(v)) return false;
  if (IsNull(v)) return false;
  if (IsNull(field.Value)) return true;
  return !ValuesEqual(v, field.Value);
}

void TImporter::ReadZoneFields(TImpZone& zone) {
  for (TImpZoneField* field : zone.fFields) {
    if (field->fStart <= 0) continue;
    WorkingOn(&zone, field);
    if (!FieldIsActive(*field)) {
      if (fObserver) fObserver->FieldInactive(*this, *field);
      continue;
    }
    const TImpFieldDef& def = *field->fFieldDef;
    if (fObserver == nullptr && !zone.IgnoreCurrentRec && IsPlainField(*field) && IsNull(field->Value)) {
      if (ReadPlainFieldInPlace(*fSource, currligne, *field)) {
        OpenRecord(zone);
      } else if (field->KeepNullText) {
        NoteNullText(*field);
      }
      continue;
    }

    TypedValue v = ValueForZoneField(*field);
    FieldReading* reading = fObserver ? BeginReading(*field, v) : nullptr;
    const bool hasHelpers = !field->fHelpers.empty();
    if (hasHelpers) ApplyHelpersTo(v, hwAfterRead, &field->fHelpers);
    const bool checkFailed = CheckFails(*field, v, re, fFormatSettings, fFilterFileName);
    if (checkFailed || zone.IgnoreCurrentRec) CountRefusedLine();
    if (checkFailed) {
      if (reading) reading->checkFailed = true;
      switch (field->fOnFail) {
        case faNull: v = TypedValue{}; break;
        case faEmpty:
          if (def.ftype == iftString) {
            v = std::string();
          } else if (def.ftype != iftNull) {
            v = TypedValue{};
          }
          break;
        case faIgnoreRec:
          zone.IgnoreCurrentRec = true;
          if (zone.isopen) {
            --zone.fLevel->Serial;
            zone.isopen = false;
            if (reading) EndReading(*reading, v, FieldOutcome::RecordDropped);
            return;
          }
          break;
        case faIgnoreTab: AbortTab = true; break;
        case faFatalError: AbortFile = true; break;
      }
      if ((reading || Logging()) && !field->fOnFailMessage.empty()) {
        const MessageArgument argument[] = {ValueToText(v, fFormatSettings)};
        const std::string message = FormatMessage(field->fOnFailMessage, argument, fFormatSettings.decimalSeparator);
        if (reading) reading->failMessage = message;
        if (Logging()) Log(fmt::format("Ligne {}: Échec sur le champ {} : {}", LineNumber(), def.fname, message), false);
      }
    }
    if (zone.IgnoreCurrentRec) {
      if (reading) EndReading(*reading, v, FieldOutcome::RecordIgnored);
      continue;
    }

    if (hasHelpers) ApplyHelpersTo(v, hwBeforePost, &field->fHelpers);
    if (field->ReadAsString && !IsNull(v)) v = ConvertFromText(v, def.ftype, fFormatSettings);
    if (IsNull(v) || IsEmptyString(v)) {
      if (field->KeepNullText && !checkFailed && IsNull(v)) NoteNullText(*field);
      if (reading) EndReading(*reading, v, FieldOutcome::NothingStored);
      continue;
    }
    if (std::string* text = std::get_if<std::string>(&v); text != nullptr && def.fMaxLength > 0) {
      const std::size_t kept = tools::FirstCharacters(*text, def.fMaxLength).size();
      if (kept != text->size()) text->resize(kept);
    }
    if (reading) EndReading(*reading, v, FieldOutcome::Stored);
    MoveValue(field->Value, std::move(v));
    OpenRecord(zone);
  }
}

void TImporter::NoteNullText(TImpZoneField& field) {
  // A forced value reads no cell: its cell's text had no part in the value.
  if (field.NullTextLine >= 0 || !IsNull(field.forcedvalue)) return;
  const std::string text = CellText(field.fStart, field.fLength);
  const std::string_view trimmed = tools::TrimControl(text);
  if (trimmed.empty()) return;
  field.NullText = trimmed;
  field.NullTextLine = currligne;
}

TypedValue TImporter::ValueForZoneField(TImpZoneField& field) {
  if (!IsNull(field.forcedvalue)) return field.forcedvalue;
  TypedValue result;
  if (!IsNull(field.defaultvalue)) result = field.defaultvalue;
  const impFieldType type = field.fFieldDef->ftype;
  if (field.ReadAsString || type == iftString) {
    fSource->CellAsString(currligne, field.fStart, field.fLength, result);
    if (std::string* text = std::get_if<std::string>(&result)) {
      const std::string_view trimmed = tools::TrimControl(*text);
      if (trimmed.size() != text->size()) *text = std::string(trimmed);
    }
    return result;
  }
  // A typed reader that finds no value leaves the default value standing.
  switch (type) {
    case iftInteger: fSource->CellAsInteger(currligne, field.fStart, field.fLength, result); break;
    case iftFloat: fSource->CellAsFloat(currligne, field.fStart, field.fLength, result); break;
    case iftBoolean: fSource->CellAsBoolean(currligne, field.fStart, field.fLength, result); break;
    case iftDate: fSource->CellAsDate(currligne, field.fStart, field.fLength, result); break;
    default:
      RaiseImporterError("ValueForZoneField: Type de champ {} non géré {}.{}", kFieldTypeNames[type],
                         field.fZone->fname, field.fFieldDef->fname);
  }
  if (IsNull(result)) return field.defaultvalue;
  return result;
}

void TImporter::PostLevel(TImpLevel& level) {
  // A child level is posted once for each of its zones. When neither an observer nor a post script
  // could tell the postings apart, once is enough: the first leaves no record of the level that a
  // later one could post, and no value for it to clear.
  const bool onceEach = fObserver == nullptr && !fTree.HasScripts();
  for (TImpLevel* child : fTree.ChildLevels(level, onceEach)) PostLevel(*child);
  PostOpenRecords(level);
  const TImpZone* lastZoneOfLevel = fTree.LastZoneOf(level);
  if (lastZoneOfLevel == nullptr) return;
  // The children of the level's last zone start afresh; a child record that lost its values is no
  // longer open, so it cannot be posted empty later.
  for (TImpZone* child : fTree.Children(*lastZoneOfLevel)) {
    child->isopen = false;
    for (TImpZoneField* field : child->fFields) {
      field->Value = TypedValue{};
      field->OldValue = TypedValue{};
      field->LastLineValue = TypedValue{};
      field->LastNonEmptyValue = TypedValue{};
      field->LastLineCarried = false;
      field->LastNonEmptyCarried = false;
      field->ForgetNullText();
    }
  }
}

void TImporter::PostOpenRecords(TImpLevel& level) {
  // Only the zones of the level whose record opened are looked at. A record whose ancestor zone has
  // none is held back until that ancestor's record opens again, unless an observer is to hear of it
  // at every posting of the level.
  std::vector<TImpZone*>& mayPost = fTree.MayPost(level);
  fTree.NewRound();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < mayPost.size(); ++i) {
    TImpZone& zone = *mayPost[i];
    if (!zone.isopen || fTree.IsHeldBack(zone)) continue;
    if (TImpZone* closed = fTree.ClosedAncestor(zone)) {
      if (fObserver) {
        fObserver->RecordNotPosted(*this, zone, NotPostedReason::ParentNotOpen);
        mayPost[kept++] = &zone;
      } else {
        fTree.HoldBack(zone, *closed);
      }
      continue;
    }
    PostRecord(zone);
  }
  mayPost.resize(kept);
}

void TImporter::PostRecord(TImpZone& zone) {
  WorkingOn(&zone, nullptr);
  for (TImpZoneField* field : zone.fFields) {
    if (field->fIsSticky && IsNull(field->Value)) field->Value = field->OldValue;
  }
  if (zone.Prog) fScripts.Run(zone);
  // A script closes no record but its own zone's: the ancestors are open still.
  const bool stillOpen = zone.isopen;
  if (zone.Prog && !stillOpen) ++fRunCounts.scriptDropped;
  if (fObserver) NotifyPosting(zone, stillOpen);
  if (stillOpen && OnPost) OnPost(*this, zone);
  CloseZoneRecord(zone);
}

void TImporter::CloseZoneRecord(TImpZone& zone) {
  zone.isopen = false;
  for (TImpZoneField* field : zone.fFields) {
    const bool empty = IsNull(field->Value) || (field->fFieldDef->ftype == iftString && IsEmptyString(field->Value));
    if (!empty && fTracksLastValues) {
      CopyValue(field->LastNonEmptyValue, field->Value);
      field->LastNonEmptyCarried = false;
    }
    MoveValue(field->OldValue, std::move(field->Value));
    field->Value = TypedValue{};
    field->ForgetNullText();
  }
}

}  // namespace quarvel::importer
