/*
 * Walks the tree that the loader recorded for one filter document (elements, their attributes,
 * which attributes it looked up and which children it read) and turns what it would ignore or read
 * surprisingly into findings of a line and a message. Run visits the lookups, filter and zones
 * sections in document order, descending from each zone into its fields, helpers and newrec
 * conditions. Patterns are compiled by a RegexEngine and column notations are parsed by
 * ParseColumnSpec, as the run would do. While walking it fills lookups_, usedLookups_ and
 * readFields_, which the checks after the walk compare, so those checks must come last.
 */
#include "importer/filter_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "importer/column_spec.h"
#include "importer/filter_loader.h"
#include "importer/importer_exception.h"
#include "importer/regex.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

namespace {

using tools::AsciiLower;

// The flags of a field, which the loader reads as integers: true above 0.
constexpr std::array<std::string_view, 3> kFieldFlags{"readasstring", "sticky", "optional"};
// Words that mean a flag's true or false, in any letter case.
constexpr std::array<std::string_view, 7> kTrueWords{"true", "vrai", "yes", "oui", "on", "y", "o"};
constexpr std::array<std::string_view, 6> kFalseWords{"false", "faux", "no", "non", "off", "n"};

// The helper types whose find is a pattern.
constexpr std::array<std::string_view, 3> kPatternHelpers{"regex", "regexeval", "regexelse"};

// The phases in which the run applies helpers; "userdefined" is a phase the run never asks for.
constexpr std::array<std::string_view, 4> kRunPhases{"afterheaderread", "afterread", "beforepost",
                                                     "beforecheckactive"};

bool Contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Edit distance of two short names (insertions, deletions, substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
  // Single-row Levenshtein: before row i, row[j] is the distance from the first i-1 letters of a
  // to the first j letters of b, and diagonal holds the previous row's value at j-1. For example
  // "sticy" against "sticky" gives 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three terms are a deletion, an insertion, and a substitution that costs 0 when the
      // letters match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name that `name` most likely misspells, if one is close enough.
std::optional<std::string_view> Suggestion(std::string_view name, const std::vector<std::string>& known) {
  const std::string lowered = AsciiLower(name);
  std::optional<std::string_view> best;
  // Starting at 3 accepts only distances 0 to 2. The test distance < candidate.size() stops a
  // short name being offered for unrelated text: "ab" against "on" is 2 and is rejected. Strict <
  // keeps the first of equally close candidates.
  std::size_t bestDistance = 3;
  for (const std::string& candidate : known) {
    const std::size_t distance = Distance(lowered, candidate);
    if (distance < bestDistance && distance < candidate.size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// What to write instead of a flag value that is not an integer: the value its word means.
std::string_view FlagAdvice(std::string_view value) {
  const std::string lowered = AsciiLower(value);
  // The word is lowered before the lookup, so "Oui" or "YES" gives "écrire 1" and "Non" gives
  // "écrire 0".
  if (Contains(kTrueWords, lowered)) return "écrire 1";
  if (Contains(kFalseWords, lowered)) return "écrire 0";
  return "écrire 1 (vrai) ou 0 (faux)";
}

// A pattern as the run gives it to the engine: without the "!" that negates a cell test.
std::string_view CellTestExpression(std::string_view pattern) {
  // Only one leading "!" is removed, so "!!x" is compiled as "!x".
  return pattern.starts_with('!') ? pattern.substr(1) : pattern;
}

// Walks what the loader saw of one filter document and gathers the findings.
class FilterLint {
 public:
  explicit FilterLint(const AnalysisDeclarations* analysis) : analysis_(analysis) {}

  // At the root, unknown children are tolerated and only misplaced filter elements are reported.
  // Sections the loader did not read are not walked at all.
  std::vector<FilterFinding> Run(const SeenElement& root) {
    CheckChildren(root, true);
    const SeenElement* firstZones = nullptr;
    bool hasFilter = false;
    bool hasZone = false;
    for (const SeenElement& section : root.children) {
      if (!section.read) continue;
      if (section.name == "lookups") {
        CheckElement(section);
        for (const SeenElement* lookup : section.Children("lookup")) CheckLookup(*lookup);
      } else if (section.name == "filter") {
        hasFilter = true;
        CheckFilterElement(section);
      } else if (section.name == "zones") {
        // Only the first zones element is kept, and it anchors the findings about no zone and
        // missing required fields. Without one, those findings go on the root.
        if (firstZones == nullptr) firstZones = &section;
        CheckElement(section);
        for (const SeenElement* zone : section.Children("zone")) {
          hasZone = true;
          CheckZone(*zone);
        }
      }
    }
    if (!hasFilter) {
      Add(root, "aucun élément <filter> : le type de fichier reste xls, le type par défaut");
    }
    if (!hasZone) Add(firstZones ? *firstZones : root, "aucune zone : aucun enregistrement ne sera produit");
    CheckLookupsUsed();
    if (analysis_ != nullptr) CheckRequiredFields(firstZones ? *firstZones : root);

    // The checks after the walk add their findings out of line order. The stable sort orders every
    // finding by line and keeps findings on the same line in the order they were found.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const FilterFinding& a, const FilterFinding& b) { return a.line < b.line; });
    // findings_ is moved out, so each FilterLint is used for one Run; CheckFilter builds a new one
    // for each call.
    return std::move(findings_);
  }

 private:
  void Add(const SeenElement& element, std::string message) {
    findings_.push_back({element.line, std::move(message)});
  }

  // The attributes that the loader never looked up, and the children it skipped.
  void CheckElement(const SeenElement& element) {
    for (const SeenAttribute& attribute : element.attributes) {
      // An attribute counts as known when the loader asked the element for it. Any other attribute
      // is reported with the closest looked-up name, if one is within the distance Suggestion
      // allows.
      if (element.LookedUp(attribute.name)) continue;
      std::string message = fmt::format("attribut inconnu {} sur <{}>, ignoré", attribute.name, element.name);
      if (const auto guess = Suggestion(attribute.name, element.lookedUp)) message += fmt::format(" ({} ?)", *guess);
      Add(element, std::move(message));
    }
    CheckChildren(element, false);
  }

  // Children elements that the loader skips: at the root only those that belong elsewhere, since a
  // document may carry elements of its own there.
  void CheckChildren(const SeenElement& element, bool atRoot) {
    for (const SeenElement& child : element.children) {
      if (child.read) continue;
      // A child with a name the loader knows but did not read is in the wrong place, and this is
      // reported at every level. Other unread names are reported only below the root.
      if (Contains(FilterElementNames(), child.name)) {
        Add(child, fmt::format("élément <{}> à une place où il n'est pas lu (dans <{}>), ignoré", child.name,
                               element.name));
      } else if (!atRoot) {
        Add(child, fmt::format("élément inconnu <{}> dans <{}>, ignoré", child.name, element.name));
      }
    }
  }

  void CheckLookup(const SeenElement& lookup) {
    CheckElement(lookup);
    for (const SeenElement* entry : lookup.Children("entry")) CheckElement(*entry);
    // Lookups are only gathered here. Whether helpers use them is judged by CheckLookupsUsed after
    // every zone is walked, since helpers may come after the lookups in the document.
    lookups_.push_back(&lookup);
  }

  void CheckFilterElement(const SeenElement& filter) {
    CheckElement(filter);
    if (const SeenAttribute* maxHeader = filter.Attribute("maxheader")) {
      if (!tools::TryStrToInt(maxHeader->value)) {
        Add(filter, fmt::format("maxheader=\"{}\" n'est pas un nombre : il se lit 0, la recherche des en-têtes "
                                "n'a plus de limite",
                                maxHeader->value));
      }
    }
  }

  void CheckZone(const SeenElement& zone) {
    CheckElement(zone);
    // "*noname*" stands in the messages when the zone has no name attribute.
    const std::string zoneName = zone.Attribute("name") ? std::string(zone.Value("name")) : "*noname*";
    const std::string_view level = zone.Value("level");
    const bool noneLevel = level == "none";
    const std::string where = fmt::format("zone {}", zoneName);

    // A zone of level "none" gets no col check.
    if (!noneLevel) {
      const SeenAttribute* col = zone.Attribute("col");
      // An empty col value is reported like an absent one.
      if (!col || col->value[0] == '\0') {
        Add(zone, fmt::format("{} : pas de col, la zone ne sera jamais valide", where));
      } else {
        CheckColumn(zone, where, "col", col->value, ColumnSpecPlace::ZoneCol);
      }
    }
    if (const SeenAttribute* col = zone.Attribute("isactivecol")) {
      CheckActiveColumn(zone, where, col->value, ColumnSpecPlace::ZoneIsActiveCol);
    }
    if (zone.Attribute("isactiveregex") && !zone.Attribute("isactivecol")) {
      Add(zone, fmt::format("{} : isactiveregex sans isactivecol, ignoré", where));
    }
    if (const SeenAttribute* ghregex = zone.Attribute("ghregex")) {
      CheckPattern(zone, where, "ghregex", CellTestExpression(ghregex->value));
    }
    // isactiveregex is compiled only when isactivecol is present, because without it the attribute
    // is reported as ignored just above.
    if (zone.Attribute("isactivecol")) {
      CheckPattern(zone, where, "isactiveregex", CellTestExpression(zone.Value("isactiveregex")));
    }

    const std::vector<const SeenElement*> fields = zone.Children("field");
    if (fields.empty()) Add(zone, fmt::format("{} : aucun champ", where));
    // The zone's level travels with each field so that CheckRequiredFields can match level and
    // name together.
    for (const SeenElement* field : fields) CheckField(*field, zoneName, level);
    for (const SeenElement* newrec : zone.Children("newrec")) {
      CheckElement(*newrec);
      for (const SeenElement* condition : newrec->Children("condition")) {
        CheckElement(*condition);
        if (condition->Value("type") == "regex") {
          CheckPattern(*condition, where, "condition regex", CellTestExpression(condition->Value("regex")));
        }
      }
    }
    for (const SeenElement* onPost : zone.Children("onpost")) CheckElement(*onPost);
  }

  void CheckField(const SeenElement& field, const std::string& zoneName, std::string_view level) {
    CheckElement(field);
    // The name is lowered before it is recorded and compared with the analysis's field names.
    const std::string fieldName = AsciiLower(field.Value("name"));
    const std::string where = fmt::format("champ {}.{}", zoneName, fieldName);
    // Every field is recorded, whatever its col, since CheckRequiredFields asks only whether some
    // zone of that level names the field.
    readFields_.push_back({std::string(level), fieldName});

    const std::string_view col = field.Value("col");
    if (col.empty()) {
      Add(field, fmt::format("{} : col=\"\" ne désigne aucune colonne, le champ ne sera jamais lu", where));
    } else {
      CheckColumn(field, where, "col", col, ColumnSpecPlace::FieldCol);
    }
    if (const SeenAttribute* active = field.Attribute("isactivecol")) {
      CheckActiveColumn(field, where, active->value, ColumnSpecPlace::FieldIsActiveCol);
    }
    CheckIgnoredFieldAttributes(field, where);
    CheckFlags(field, where);
    CheckFieldPatterns(field, where);

    if (analysis_ != nullptr && !AnalysisHasField(fieldName)) {
      Add(field, fmt::format("{} : {} ne déclare pas le champ {}, l'analyse refusera ce filtre", where,
                             analysis_->name, fieldName));
    }
    for (const SeenElement* helper : field.Children("helper")) CheckHelper(*helper, where);
  }

  // Attributes that the loader reads only together with another one.
  void CheckIgnoredFieldAttributes(const SeenElement& field, const std::string& where) {
    const std::string_view checkType = field.Value("checktype");
    const bool hasCheckType = field.Attribute("checktype") != nullptr;
    if (field.Attribute("isactiveregex") && !field.Attribute("isactivecol")) {
      Add(field, fmt::format("{} : isactiveregex sans isactivecol, ignoré", where));
    }
    if (field.Attribute("checkregex") && checkType != "regex") {
      Add(field, fmt::format("{} : checkregex sans checktype=\"regex\", ignoré", where));
    }
    // With any checktype other than regex or change, the field is read but never checked.
    if (hasCheckType && checkType != "regex" && checkType != "change") {
      Add(field, fmt::format("{} : checktype=\"{}\" n'est ni regex ni change, aucun contrôle n'est fait", where,
                             checkType));
    }
    if (field.Attribute("onfail") && !hasCheckType) {
      Add(field, fmt::format("{} : onfail sans checktype, ignoré", where));
    }
    if (field.Attribute("onfailmessage") && field.Value("onfail") != "fatalerror") {
      Add(field, fmt::format("{} : onfailmessage n'est écrit qu'avec onfail=\"fatalerror\", ignoré", where));
    }
    if (field.Attribute("codetype") && !field.Attribute("keytype")) {
      Add(field, fmt::format("{} : codetype sans keytype, ignoré", where));
    }
  }

  // A flag whose value is no integer reads as false, whatever word it is.
  void CheckFlags(const SeenElement& field, const std::string& where) {
    for (const std::string_view flag : kFieldFlags) {
      const SeenAttribute* attribute = field.Attribute(flag);
      if (attribute && !tools::TryStrToInt(attribute->value)) {
        Add(field, fmt::format("{} : {}=\"{}\" vaut faux : {}", where, flag, attribute->value,
                               FlagAdvice(attribute->value)));
      }
    }
  }

  // The patterns of a field that the run uses.
  void CheckFieldPatterns(const SeenElement& field, const std::string& where) {
    if (const SeenAttribute* ghregex = field.Attribute("ghregex")) {
      CheckPattern(field, where, "ghregex", CellTestExpression(ghregex->value));
    }
    if (field.Attribute("isactivecol")) {
      CheckPattern(field, where, "isactiveregex", CellTestExpression(field.Value("isactiveregex")));
    }
    if (field.Value("checktype") == "regex") {
      const std::string_view check = field.Value("checkregex");
      // A one-character checkregex is compiled as written, so a lone "!" is not stripped to an
      // empty pattern.
      CheckPattern(field, where, "checkregex", check.size() > 1 ? CellTestExpression(check) : check);
    }
  }

  // A pattern that the engine refuses: the run would stop on it where it is first used.
  void CheckPattern(const SeenElement& element, const std::string& where, std::string_view attribute,
                    std::string_view expression) {
    try {
      // Searching empty text forces the compile. An EImporterException from the engine means it
      // refuses the pattern, and its message goes into the finding.
      regex_.Search(expression, "");
    } catch (const EImporterException& e) {
      Add(element, fmt::format("{}, {} : {}", where, attribute, e.what()));
    }
  }

  void CheckHelper(const SeenElement& helper, const std::string& where) {
    CheckElement(helper);
    const std::string_view type = helper.Value("type");
    const std::string_view when = helper.Value("when");
    if (Contains(kPatternHelpers, type)) {
      CheckPattern(helper, where, fmt::format("helper {} find", type), helper.Value("find"));
    }
    // A non-numeric count is reported only for split helpers.
    if (type == "split" && helper.Attribute("count") && !tools::TryStrToInt(helper.Value("count"))) {
      Add(helper, fmt::format("{} : helper split count=\"{}\" n'est pas un nombre : il se lit 0, le helper donne "
                              "toujours un texte vide",
                              where, helper.Value("count")));
    }
    // The name is kept even when empty, for the unused-lookup check.
    if (type == "lookup") usedLookups_.emplace_back(helper.Value("lookup"));
    // "userdefined" gets its own message because it is a real phase that the run never requests.
    // Any other value outside kRunPhases is reported as unknown.
    if (when == "userdefined") {
      Add(helper, fmt::format("{} : helper {} when=\"userdefined\" : l'import ne demande jamais cette phase, "
                              "il ne s'appliquera jamais",
                              where, type));
    } else if (!Contains(kRunPhases, when)) {
      Add(helper, fmt::format("{} : helper {} when=\"{}\" n'est pas une phase connue, il ne s'appliquera jamais",
                              where, type, when));
    }
  }

  // An isactivecol; an empty value leaves the activity cell at column 0.
  void CheckActiveColumn(const SeenElement& element, const std::string& where, std::string_view value,
                         ColumnSpecPlace place) {
    if (value.empty()) {
      Add(element, fmt::format("{} : isactivecol=\"\" se lit comme la colonne 0, aucune colonne n'est lue", where));
    } else {
      CheckColumn(element, where, "isactivecol", value, place);
    }
  }

  // A column notation that reads as column 0, or whose length reads as 0 or less.
  void CheckColumn(const SeenElement& element, const std::string& where, std::string_view attribute,
                   std::string_view value, ColumnSpecPlace place) {
    // "auto" and a field's +N are resolved only during the run, so there is nothing to check here.
    // The context claims a ghregex and names nothing, so "auto" rules are not raised here.
    if (value == "auto" || (place == ColumnSpecPlace::FieldCol && value.starts_with('+'))) return;
    ColumnSpec column;
    try {
      column = ParseColumnSpec(value, place, {"", "", true});
    } catch (const EImporterException&) {
      return;  // the loader rejects it with its own message
    }
    // For example col="0" parses to start 0, and no column is read.
    if (column.start == 0) {
      Add(element, fmt::format("{} : {}=\"{}\" se lit comme la colonne 0, aucune colonne n'est lue", where,
                               attribute, value));
      return;
    }
    // A zone's col keeps only its start, so it has no length to check.
    if (place == ColumnSpecPlace::ZoneCol) return;
    // The dash is taken first when present, as ParseColumnSpec does. For example "5-3" has a
    // written length and parses to length 3 - 5 + 1 = -1, so it is reported. "5-" has no length
    // written and gets no finding.
    const std::size_t separator = value.find_first_of(value.find('-') != std::string_view::npos ? "-" : ",");
    const bool lengthWritten = separator != std::string_view::npos && separator + 1 < value.size();
    if (lengthWritten && column.length <= 0) {
      Add(element, fmt::format("{} : {}=\"{}\" se lit avec la longueur {}", where, attribute, value, column.length));
    }
  }

  void CheckLookupsUsed() {
    for (const SeenElement* lookup : lookups_) {
      const std::string_view name = lookup->Value("name");
      // Lookup names must match exactly.
      if (std::find(usedLookups_.begin(), usedLookups_.end(), name) == usedLookups_.end()) {
        Add(*lookup, fmt::format("le lookup {} n'est utilisé par aucun helper", name));
      }
    }
  }

  bool AnalysisHasField(std::string_view name) const {
    return std::any_of(analysis_->fields.begin(), analysis_->fields.end(),
                       [&](const AnalysisField& field) { return field.name == name; });
  }

  void CheckRequiredFields(const SeenElement& where) {
    for (const AnalysisField& needed : analysis_->fields) {
      if (!needed.required) continue;
      // A required field counts as read only when some field of a zone with the same level carries
      // the same name.
      const bool read = std::any_of(readFields_.begin(), readFields_.end(), [&](const auto& field) {
        return field.first == needed.level && field.second == needed.name;
      });
      if (!read) {
        Add(where, fmt::format("aucune zone de niveau {} ne lit le champ {}, dont {} a besoin", needed.level,
                               needed.name, analysis_->name));
      }
    }
  }

  const AnalysisDeclarations* analysis_;
  RegexEngine regex_;                                          // compiles the patterns as the run would
  std::vector<FilterFinding> findings_;                        // what was found so far
  std::vector<const SeenElement*> lookups_;                    // every lookup element
  std::vector<std::string> usedLookups_;                       // lookup names that helpers use
  std::vector<std::pair<std::string, std::string>> readFields_;  // (zone level, field name) of every field
};

}  // namespace

// analysis may be null. Then the checks of declared and required analysis fields are skipped.
std::vector<FilterFinding> CheckFilter(const SeenElement& seen, const AnalysisDeclarations* analysis) {
  return FilterLint(analysis).Run(seen);
}

}  // namespace quarvel::importer
