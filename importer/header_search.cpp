// Header search and zone activation: finding the columns of zones and fields from their header
// patterns, deciding which zones are valid, and the pattern test of one cell.

#include <algorithm>

#include <fmt/format.h>

#include "importer/importer.h"
#include "importer/importer_exception.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

// Only a pattern error is rewrapped: its message gains the filter file, the element's place and
// the attribute that holds the pattern. Any other exception passes through unchanged.
bool TImporter::SearchPattern(std::string_view expression, std::string_view text, const TFilterPlace& place,
                              std::string_view attribute, Utf8Text kind) {
  try {
    return re.Search(expression, text, kind);
  } catch (const EImporterException& e) {
    throw EImporterException(WithFilterPlace(e.what(), fFilterFileName, place, attribute));
  }
}

bool TImporter::MatchCell(std::string_view pattern, std::int32_t column, std::int32_t length, impHelpersWhen when,
                          const HelperList* helpers, const TFilterPlace& place, std::string_view attribute) {
  // A leading '!' inverts the test. For example, "!^Total" holds for every cell whose text has no
  // match for "^Total".
  const bool negated = pattern.starts_with('!');
  const std::string_view expression = negated ? pattern.substr(1) : pattern;
  // Without helpers of this phase the text is tested where the source holds it: a header search over
  // a very long line copies nothing.
  const bool helped = when != hwNone && helpers != nullptr &&
                      std::any_of(helpers->begin(), helpers->end(), [when](const auto& h) { return h->fWhen == when; });
  // The view path searches the text as Utf8Text::WellFormed. The copied path below leaves
  // SearchPattern's default kind.
  if (std::string_view view; !helped && fSource->CellTextView(currligne, column, length, view)) {
    return SearchPattern(expression, view, place, attribute, Utf8Text::WellFormed) != negated;
  }
  TypedValue cell;
  fSource->CellAsString(currligne, column, length, cell);
  bool match = false;
  // A null cell never matches, so under '!' it counts as a match: "!x" holds for an empty cell.
  if (!IsNull(cell)) {
    ApplyHelpersTo(cell, when, helpers);
    const std::string* text = std::get_if<std::string>(&cell);
    // An integer, float or boolean left by the helpers is searched in its standard text. A float's
    // text therefore uses the decimal separator of fFormatSettings.
    const std::string other = text != nullptr || IsNull(cell) ? std::string() : StandardText(cell, fFormatSettings);
    match = SearchPattern(expression, text != nullptr ? std::string_view(*text) : std::string_view(other), place,
                          attribute);
  }
  return negated ? !match : match;
}

bool TImporter::ZoneIsActive(TImpZone& zone) {
  if (zone.fIsActiveRegex.empty()) return true;
  // Zone is-active tests run no helpers (hwNone), while field tests run the field's
  // hwBeforeCheckActive helpers.
  return MatchCell(zone.fIsActiveRegex, zone.fIsActiveStart, zone.fIsActiveLength, hwNone, nullptr, zone.fFilterPlace,
                   "isactiveregex");
}

bool TImporter::FieldIsActive(TImpZoneField& field) {
  if (field.fIsActiveRegex.empty()) return true;
  return MatchCell(field.fIsActiveRegex, field.fIsActiveStart, field.fIsActiveLength, hwBeforeCheckActive,
                   &field.fHelpers, field.fFilterPlace, "isactiveregex");
}

void TImporter::SearchHeaders() {
  status_action = "Recherche des en-têtes";
  Progress(petNewline);
  if (fObserver) fObserver->HeaderLine(*this);

  // A known start is tried alone; an unknown one (below 0) tries every column of the line.
  const auto columnsToTry = [this](std::int32_t start) {
    // A start of 0 never reaches here, because both loops skip it first. For example, a start of
    // -1 on a line whose last column is 12 tries columns 1 to 12.
    return start > 0 ? std::pair{start, start} : std::pair{1, fSource->LastColumn(currligne)};
  };

  for (const auto& zone : Zones) {
    if (zone->fghregex.empty() || zone->fStart == 0) continue;
    WorkingOn(zone.get(), nullptr);
    const auto [first, last] = columnsToTry(zone->fStart);
    for (std::int32_t column = first; column <= last; ++column) {
      if (MatchCell(zone->fghregex, column, 0, hwAfterHeaderRead, &zone->fHelpers, zone->fFilterPlace, "ghregex")) {
        if (Logging()) Log("  ghregex found, zone " + zone->fname, true);
        zone->ghfound = true;
        // The found column replaces the zone's start, so the '+' offsets of its fields below count
        // from it.
        zone->fStart = column;
        if (fObserver) fObserver->ZoneHeaderFound(*this, *zone, column, CellText(column, 0));
        break;
      }
    }
  }

  for (const auto& field : ZoneFields) {
    const TImpZone& zone = *field->fZone;
    // A "+n" column is recomputed from the zone's current start on every call. For example, a zone
    // found at 4 and "+2" give column 6, which is then the only column tried.
    if (zone.fStart > 0 && field->fCol.starts_with('+')) {
      field->fStart = zone.fStart + tools::StrToIntOrZero(std::string_view(field->fCol).substr(1));
    }
    // A field whose header was already found is not searched again on later header lines.
    if (field->fStart == 0 || field->ghfound) continue;
    WorkingOn(&zone, field.get());
    const auto [first, last] = columnsToTry(field->fStart);
    for (std::int32_t column = first; column <= last; ++column) {
      if (MatchCell(field->fghregex, column, field->fLength, hwAfterHeaderRead, &field->fHelpers, field->fFilterPlace,
                    "ghregex")) {
        field->ghfound = true;
        field->fStart = column;
        if (fObserver) fObserver->FieldHeaderFound(*this, *field, column, CellText(column, field->fLength));
        if (Logging()) {
          Log(fmt::format("  field {}.{} header found @col {}", zone.fname, field->fFieldDef->fname, column), true);
        }
        break;
      }
      // Logged for each column tried without a match, so an unknown start logs once per cell of
      // the line.
      if (Logging()) LogHeaderNotFound(*field, column);
    }
  }
}

void TImporter::LogHeaderNotFound(const TImpZoneField& field, std::int32_t column) {
  // A cell of a very long line may be megabytes long, and a line may have millions of cells: the
  // text is taken where the source holds it and copied once, into a message whose memory serves
  // every such line.
  std::string copy;
  std::string_view found;
  if (!fSource->CellTextView(currligne, column, field.fLength, found)) {
    copy = CellText(column, field.fLength);
    found = copy;
  }
  constexpr std::string_view kNotFound = " header NOT found : expecting \"";
  constexpr std::string_view kFound = "\", found \"";
  const std::string_view zone = field.fZone->fname;
  const std::string_view name = field.fFieldDef->fname;
  std::string& message = fNotFoundLine;
  message.clear();
  // The reserve is the exact length: 8 for "  field ", 1 for the dot and 1 for the closing quote.
  message.reserve(8 + zone.size() + 1 + name.size() + kNotFound.size() + field.fghregex.size() + kFound.size() +
                  found.size() + 1);
  message.append("  field ").append(zone).append(".").append(name).append(kNotFound).append(field.fghregex);
  message.append(kFound).append(found).append("\"");
  Log(message, true);
}

void TImporter::CheckZones() {
  for (const auto& zone : Zones) {
    ValidateZone(*zone);
    if (zone->isvalid) zone->fLevel->AtLeastOneZoneOk = true;
  }
  // True when every level has a valid zone or has no zone at all. Until then, the function returns
  // here and removes nothing.
  AllGlobalHeadersFound = std::all_of(Levels.begin(), Levels.end(), [](const auto& level) {
    return level->AtLeastOneZoneOk || !level->AtLeastOneZoneForThisLevel;
  });
  if (!AllGlobalHeadersFound) return;
  // RemoveZone also removes every child zone through fTree, so a valid child of an invalid zone is
  // taken out too.
  for (auto zone = Zones.rbegin(); zone != Zones.rend(); ++zone) {
    if (!(*zone)->isvalid) RemoveZone(**zone);
  }
  for (const auto& field : ZoneFields) {
    // A missing optional field is switched off; the observer hears of it only if the field still
    // had a column.
    if (!field->Optional || field->ghfound) continue;
    if (fObserver && field->fStart != 0) fObserver->OptionalFieldOff(*this, *field);
    field->fStart = 0;
  }
}

void TImporter::ValidateZone(TImpZone& zone) {
  // Zones of the level named "none" are valid whatever their headers.
  if (zone.fLevel->fname == "none") {
    zone.isvalid = true;
    return;
  }
  if (zone.fStart <= 0 || (!zone.fghregex.empty() && !zone.ghfound)) {
    zone.isvalid = false;
    return;
  }
  // Each field must be optional, switched off (start 0), or have a positive start with its header
  // found. A mandatory field still at an unknown start therefore invalidates the zone.
  zone.isvalid = std::all_of(zone.fFields.begin(), zone.fFields.end(), [](const TImpZoneField* field) {
    return field->Optional || field->fStart == 0 || (field->fStart > 0 && field->ghfound);
  });
}

void TImporter::RemoveZone(TImpZone& zone) {
  if (fObserver) fObserver->ZoneRemoved(*this, zone);
  zone.isvalid = false;
  // The fields lose their columns, so SearchHeaders and CheckZones skip them from now on.
  for (TImpZoneField* field : zone.fFields) field->fStart = 0;
  if (Logging()) Log("removing zone " + zone.fname, true);
  for (TImpZone* child : fTree.Children(zone)) RemoveZone(*child);
}

}  // namespace quarvel::importer
