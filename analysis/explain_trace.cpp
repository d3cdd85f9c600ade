/*
 * Builds the explain observer. Most hooks pass through Shown, which filters by tab and line, then
 * build a JSON object that starts with the event name and line and hand it to the emit callback.
 * Counters for header lines, data lines, posted records and failed checks advance before the Shown
 * test, so Summary covers the whole run, not only the lines shown. Engine enumerations become
 * names by indexing the fixed tables with at(), which throws std::out_of_range for a value beyond
 * a table.
 */
#include "analysis/explain_trace.h"

#include <array>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "analysis/value_json.h"
#include "importer/importer.h"

namespace quarvel::analysis {

namespace {

using importer::TImporter;
using importer::TImpZone;
using importer::TImpZoneField;
using nlohmann::ordered_json;

// Names of the filter's keywords, in the order of their enumerations.
constexpr std::array<std::string_view, 6> kPhases{"none",       "afterheaderread", "afterread",
                                                  "beforepost", "userdefined",     "beforecheckactive"};
// Indexed by the helper's fType, so this table's order must match that enumeration, as must the
// order of each table here.
constexpr std::array<std::string_view, 12> kHelperTypes{"regex", "lowercase", "uppercase", "trim",   "round2", "round8",
                                                        "eval",  "regexeval", "regexelse", "userdefined", "lookup",
                                                        "split"};
constexpr std::array<std::string_view, 5> kConditionTypes{"regex", "always", "change", "never", "empty"};
constexpr std::array<std::string_view, 5> kActions{"null", "empty", "ignorerec", "ignoretab", "fatalerror"};
constexpr std::array<std::string_view, 4> kOutcomes{"stored", "nothing_stored", "record_ignored", "record_dropped"};

// Returns empty for any check type other than regex and change. FieldRead takes empty as no check
// and leaves the check keys out of the event.
std::string CheckText(const TImpZoneField& field) {
  switch (field.fCheckType) {
    case importer::ctRegex: return "regex:" + field.fCheckRegex;
    case importer::ctChange: return "change";
    default: return {};
  }
}

// Why a zone leaves the run, read from its state before its fields lose their columns.
std::string RemovalReason(const TImpZone& zone) {
  // A zone that is still valid when it is removed is reported as having followed its parent.
  if (zone.isvalid) return "parent_removed";
  if (zone.fStart == 0) return "no_column";
  if (!zone.fghregex.empty() && !zone.ghfound) return "zone_header_not_found";
  std::string missing;
  for (const TImpZoneField* field : zone.fFields) {
    // A field is unfound when its start is below 0, or above 0 with its header not found; a start
    // of exactly 0 does not count.
    const bool unfound = field->fStart < 0 || (field->fStart > 0 && !field->ghfound);
    if (field->Optional || !unfound) continue;
    missing += (missing.empty() ? "" : ",") + field->fFieldDef->fname;
  }
  // Example: required fields x and y unfound give "field_headers_not_found:x,y". When no required
  // field is missing, the reason falls back to parent_removed.
  return missing.empty() ? "parent_removed" : "field_headers_not_found:" + missing;
}

}  // namespace

// settings_ is held by reference, so the FormatSettings passed in must outlive the trace.
ExplainTrace::ExplainTrace(LineSelection selection, const importer::FormatSettings& settings, Emit emit)
    : selection_(std::move(selection)), settings_(settings), emit_(std::move(emit)) {}

bool ExplainTrace::Shown(const TImporter& importer, bool wholeTab) const {
  if (selection_.tab && importer.status_tabname != *selection_.tab) return false;
  if (wholeTab) return true;
  const std::int64_t line = importer.LineNumber();
  if (selection_.first > 0) return line >= selection_.first && line <= selection_.last;
  // DataLine counts its line before this test, so with dataLines=20 the 21st data line and every
  // event on it are hidden. Header lines, met while the count is still 0, are shown.
  return dataLinesInTab_ <= selection_.dataLines;
}

// Every event opens with "event" and then "line"; ordered_json keeps that insertion order in the
// output.
ordered_json ExplainTrace::Event(const char* name, const TImporter& importer) const {
  ordered_json event = ordered_json::object();
  event["event"] = name;
  event["line"] = importer.LineNumber();
  return event;
}

ordered_json ExplainTrace::Value(const importer::TypedValue& value) const { return ValueJson(value, settings_); }

ordered_json ExplainTrace::Summary() const {
  ordered_json summary = ordered_json::object();
  summary["event"] = "summary";
  // Sums the header and data lines counted over every tab and file of the run.
  summary["lines_read"] = headerLines_ + dataLines_;
  summary["header_lines"] = headerLines_;
  summary["data_lines"] = dataLines_;
  summary["posted"] = ordered_json::object();
  for (const auto& [zone, count] : posted_) summary["posted"][zone] = count;
  summary["ignored"] = ordered_json::object();
  for (const auto& [rule, count] : ignored_) summary["ignored"][rule] = count;
  return summary;
}

// Emitted without a Shown test, so the file event appears even when a tab filter hides everything
// else.
void ExplainTrace::FileLoaded(TImporter&, const std::string& path) {
  emit_(ordered_json{{"event", "file"}, {"path", path}});
}

void ExplainTrace::TabStarted(TImporter& importer) {
  // Reset before the Shown test, so the default data-line limit restarts for every tab, whether
  // shown or not.
  dataLinesInTab_ = 0;
  if (!Shown(importer, true)) return;
  ordered_json event = ordered_json::object();
  event["event"] = "tab";
  event["tab"] = importer.status_tabname;
  event["lines"] = importer.MaxLigne + 1;
  event["from_line"] = importer.currligne + 2;
  emit_(event);
}

void ExplainTrace::HeaderLine(TImporter& importer) {
  ++headerLines_;
  if (!Shown(importer)) return;
  ordered_json event = Event("header_line", importer);
  event["cells"] = ordered_json::object();
  // Columns become string keys because JSON object keys must be strings.
  for (auto& [column, text] : importer.CurrentLineCells()) event["cells"][std::to_string(column)] = text;
  emit_(event);
}

void ExplainTrace::ZoneHeaderFound(TImporter& importer, const TImpZone& zone, std::int32_t column,
                                   const std::string& cellText) {
  if (!Shown(importer)) return;
  ordered_json event = Event("zone_header", importer);
  event["zone"] = zone.fname;
  event["column"] = column;
  event["text"] = cellText;
  event["pattern"] = zone.fghregex;
  emit_(event);
}

void ExplainTrace::FieldHeaderFound(TImporter& importer, const TImpZoneField& field, std::int32_t column,
                                    const std::string& cellText) {
  if (!Shown(importer)) return;
  ordered_json event = Event("field_header", importer);
  event["zone"] = field.fZone->fname;
  event["field"] = field.fFieldDef->fname;
  event["column"] = column;
  event["text"] = cellText;
  event["pattern"] = field.fghregex;
  emit_(event);
}

void ExplainTrace::HeadersComplete(TImporter& importer) {
  // As with ZoneRemoved, OptionalFieldOff and HeadersNotFound, this event is shown for the
  // selected tab whatever the line range, since it concerns the tab as a whole.
  if (!Shown(importer, true)) return;
  emit_(Event("headers_complete", importer));
}

void ExplainTrace::ZoneRemoved(TImporter& importer, const TImpZone& zone) {
  if (!Shown(importer, true)) return;
  ordered_json event = Event("zone_removed", importer);
  event["zone"] = zone.fname;
  event["reason"] = RemovalReason(zone);
  emit_(event);
}

void ExplainTrace::OptionalFieldOff(TImporter& importer, const TImpZoneField& field) {
  if (!Shown(importer, true)) return;
  ordered_json event = Event("optional_field_off", importer);
  event["zone"] = field.fZone->fname;
  event["field"] = field.fFieldDef->fname;
  event["pattern"] = field.fghregex;
  emit_(event);
}

void ExplainTrace::HeadersNotFound(TImporter& importer) {
  if (!Shown(importer, true)) return;
  ordered_json event = Event("tab_skipped", importer);
  event["tab"] = importer.status_tabname;
  event["reason"] = "headers_not_found";
  emit_(event);
}

void ExplainTrace::DataLine(TImporter& importer) {
  ++dataLines_;
  ++dataLinesInTab_;
  if (!Shown(importer)) return;
  ordered_json event = Event("line", importer);
  event["cells"] = ordered_json::object();
  for (auto& [column, text] : importer.CurrentLineCells()) event["cells"][std::to_string(column)] = text;
  emit_(event);
}

void ExplainTrace::ZoneInactive(TImporter& importer, const TImpZone& zone) {
  if (!Shown(importer)) return;
  ordered_json event = Event("zone_inactive", importer);
  event["zone"] = zone.fname;
  event["column"] = zone.fIsActiveStart;
  event["pattern"] = zone.fIsActiveRegex;
  emit_(event);
}

void ExplainTrace::NewrecCondition(TImporter& importer, const TImpZone& zone,
                                   const importer::TImpNewrecCondition& condition, bool holds) {
  if (!Shown(importer)) return;
  ordered_json event = Event("newrec", importer);
  event["zone"] = zone.fname;
  event["condition"] = kConditionTypes.at(condition.fType);
  if (condition.fField != nullptr) event["field"] = condition.fField->fFieldDef->fname;
  // Only regex conditions carry a pattern; other types leave the key out.
  if (condition.fType == importer::nrctRegex) event["pattern"] = condition.fregex;
  event["holds"] = holds;
  emit_(event);
}

void ExplainTrace::FieldInactive(TImporter& importer, const TImpZoneField& field) {
  if (!Shown(importer)) return;
  ordered_json event = Event("field_inactive", importer);
  event["zone"] = field.fZone->fname;
  event["field"] = field.fFieldDef->fname;
  event["column"] = field.fIsActiveStart;
  event["pattern"] = field.fIsActiveRegex;
  emit_(event);
}

void ExplainTrace::FieldRead(TImporter& importer, const importer::FieldReading& reading) {
  const TImpZoneField& field = *reading.field;
  const std::string check = CheckText(field);
  const std::string_view action = kActions.at(field.fOnFail);
  if (reading.checkFailed) {
    // Counted whether or not the line is shown, under a key that joins zone, field, check text and
    // action, for example "sales.amount regex:^x ignorerec".
    ++ignored_[field.fZone->fname + "." + field.fFieldDef->fname + " " + check + " " + std::string(action)];
  }
  if (!Shown(importer)) return;
  ordered_json event = Event("field", importer);
  event["zone"] = field.fZone->fname;
  event["field"] = field.fFieldDef->fname;
  event["column"] = field.fStart;
  if (field.fLength > 0) event["length"] = field.fLength;
  event["text"] = reading.rawText;
  event["read"] = Value(reading.read);
  event["helpers"] = ordered_json::array();
  // Each helper step records its type, the phase it ran in and the value after it, in the order of
  // reading.steps.
  for (const importer::HelperStep& step : reading.steps) {
    event["helpers"].push_back(ordered_json{{"type", kHelperTypes.at(step.helper->fType)},
                                            {"phase", kPhases.at(step.phase)},
                                            {"value", Value(step.value)}});
  }
  // The check keys appear only for regex and change checks. "action" is added only when the check
  // failed, and "message" only when the engine supplied one.
  if (!check.empty()) {
    event["check"] = check;
    event["check_failed"] = reading.checkFailed;
    if (reading.checkFailed) event["action"] = action;
    if (!reading.failMessage.empty()) event["message"] = reading.failMessage;
  }
  event["value"] = Value(reading.value);
  event["outcome"] = kOutcomes.at(static_cast<std::size_t>(reading.outcome));
  emit_(event);
}

void ExplainTrace::RecordPosted(TImporter& importer, const TImpZone& zone) {
  // Counted per zone name before Shown, so zones that share a name share one count.
  ++posted_[zone.fname];
  if (!Shown(importer)) return;
  ordered_json event = Event("posted", importer);
  event["zone"] = zone.fname;
  event["level"] = zone.fLevel->fname;
  event["values"] = ordered_json::object();
  for (const TImpZoneField* field : zone.fFields) {
    // Null values are left out, so a field with no value shows up as a missing key.
    if (!importer::IsNull(field->Value)) event["values"][field->fFieldDef->fname] = Value(field->Value);
  }
  emit_(event);
}

void ExplainTrace::RecordNotPosted(TImporter& importer, const TImpZone& zone, importer::NotPostedReason reason) {
  if (!Shown(importer)) return;
  ordered_json event = Event("not_posted", importer);
  event["zone"] = zone.fname;
  // Any reason other than ParentNotOpen is reported as aborted.
  event["reason"] = reason == importer::NotPostedReason::ParentNotOpen ? "parent_not_open" : "aborted";
  emit_(event);
}

}  // namespace quarvel::analysis
