#include "importer/filter_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "importer/column_spec.h"
#include "importer/importer_exception.h"
#include "importer/regex.h"
#include "tools/text_functions.h"

namespace quarvel::importer {

namespace {

using tools::AsciiLower;

// An element that the loader reads: the attributes it knows and the children it reads.
struct ElementRule {
  std::string_view name;
  std::span<const std::string_view> attributes;
  std::span<const std::string_view> children;
};

constexpr std::array<std::string_view, 0> kNone{};
constexpr std::array<std::string_view, 3> kRootChildren{"lookups", "filter", "zones"};
constexpr std::array<std::string_view, 1> kLookupsChildren{"lookup"};
constexpr std::array<std::string_view, 2> kLookupAttributes{"name", "valuetype"};
constexpr std::array<std::string_view, 1> kLookupChildren{"entry"};
constexpr std::array<std::string_view, 2> kEntryAttributes{"key", "value"};
constexpr std::array<std::string_view, 5> kFilterAttributes{"type", "engine", "delim", "maxheader", "signature"};
constexpr std::array<std::string_view, 1> kZonesChildren{"zone"};
constexpr std::array<std::string_view, 8> kZoneAttributes{"name",        "level",         "type",  "ghregex", "col",
                                                          "isactivecol", "isactiveregex", "parent"};
constexpr std::array<std::string_view, 3> kZoneChildren{"field", "newrec", "onpost"};
constexpr std::array<std::string_view, 16> kFieldAttributes{
    "name",       "ghregex", "col",      "isactivecol",  "isactiveregex", "readasstring", "sticky",    "forcedvalue",
    "defaultvalue", "optional", "keytype", "codetype", "checktype",     "checkregex",   "onfail", "onfailmessage"};
constexpr std::array<std::string_view, 1> kFieldChildren{"helper"};
constexpr std::array<std::string_view, 9> kHelperAttributes{"type",   "find",       "replace", "else", "udname",
                                                            "lookup", "splitchars", "count",   "when"};
constexpr std::array<std::string_view, 1> kNewrecAttributes{"operator"};
constexpr std::array<std::string_view, 1> kNewrecChildren{"condition"};
constexpr std::array<std::string_view, 3> kConditionAttributes{"type", "regex", "field"};

constexpr std::array<ElementRule, 11> kRules{{
    {"lookups", kNone, kLookupsChildren},
    {"lookup", kLookupAttributes, kLookupChildren},
    {"entry", kEntryAttributes, kNone},
    {"filter", kFilterAttributes, kNone},
    {"zones", kNone, kZonesChildren},
    {"zone", kZoneAttributes, kZoneChildren},
    {"field", kFieldAttributes, kFieldChildren},
    {"helper", kHelperAttributes, kNone},
    {"newrec", kNewrecAttributes, kNewrecChildren},
    {"condition", kConditionAttributes, kNone},
    {"onpost", kNone, kNone},
}};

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

const ElementRule* RuleFor(std::string_view name) {
  for (const ElementRule& rule : kRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

bool Contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Edit distance of two short names (insertions, deletions, substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name that `name` most likely misspells, if one is close enough.
std::optional<std::string_view> Suggestion(std::string_view name, std::span<const std::string_view> known) {
  const std::string lowered = AsciiLower(name);
  std::optional<std::string_view> best;
  std::size_t bestDistance = 3;
  for (const std::string_view candidate : known) {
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
  if (Contains(kTrueWords, lowered)) return "écrire 1";
  if (Contains(kFalseWords, lowered)) return "écrire 0";
  return "écrire 1 (vrai) ou 0 (faux)";
}

// A pattern as the run gives it to the engine: without the "!" that negates a cell test.
std::string_view CellTestExpression(std::string_view pattern) {
  return pattern.starts_with('!') ? pattern.substr(1) : pattern;
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) RaiseImporterError("Impossible de lire le fichier filtre \"{}\"", fileName);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks one filter document and gathers the findings.
class FilterLint {
 public:
  FilterLint(std::string_view content, const AnalysisDeclarations* analysis) : analysis_(analysis) {
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\n') lineStarts_.push_back(i + 1);
    }
  }

  std::vector<FilterFinding> Run(pugi::xml_node root) {
    CheckChildren(root, kRootChildren, true);
    pugi::xml_node firstZones;
    bool hasFilter = false;
    bool hasZone = false;
    for (const pugi::xml_node section : root.children()) {
      if (!IsElement(section)) continue;
      const std::string_view name = section.name();
      if (name == "lookups") {
        CheckElement(section);
        for (const pugi::xml_node lookup : ElementChildren(section, "lookup")) CheckLookup(lookup);
      } else if (name == "filter") {
        hasFilter = true;
        CheckFilterElement(section);
      } else if (name == "zones") {
        if (!firstZones) firstZones = section;
        CheckElement(section);
        for (const pugi::xml_node zone : ElementChildren(section, "zone")) {
          hasZone = true;
          CheckZone(zone);
        }
      }
    }
    if (!hasFilter) {
      Add(root, "aucun élément <filter> : le type de fichier reste xls, le type par défaut");
    }
    if (!hasZone) Add(firstZones ? firstZones : root, "aucune zone : aucun enregistrement ne sera produit");
    CheckLookupsUsed();
    if (analysis_ != nullptr) CheckRequiredFields(firstZones ? firstZones : root);

    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const FilterFinding& a, const FilterFinding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

 private:
  static bool IsElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

  static std::vector<pugi::xml_node> ElementChildren(pugi::xml_node parent, std::string_view name) {
    std::vector<pugi::xml_node> children;
    for (const pugi::xml_node child : parent.children()) {
      if (IsElement(child) && name == child.name()) children.push_back(child);
    }
    return children;
  }

  int LineOf(pugi::xml_node node) const {
    const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
    return 1 + static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
  }

  void Add(pugi::xml_node node, std::string message) { findings_.push_back({LineOf(node), std::move(message)}); }

  // Unknown attributes and children that the loader skips.
  void CheckElement(pugi::xml_node element) {
    const ElementRule* rule = RuleFor(element.name());
    if (rule == nullptr) return;
    for (const pugi::xml_attribute attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      if (Contains(rule->attributes, name)) continue;
      std::string message = fmt::format("attribut inconnu {} sur <{}>, ignoré", name, rule->name);
      if (const auto guess = Suggestion(name, rule->attributes)) message += fmt::format(" ({} ?)", *guess);
      Add(element, std::move(message));
    }
    CheckChildren(element, rule->children, false);
  }

  // Children elements that the loader skips: at the root only those that belong elsewhere, since a
  // document may carry elements of its own there.
  void CheckChildren(pugi::xml_node element, std::span<const std::string_view> read, bool atRoot) {
    for (const pugi::xml_node child : element.children()) {
      if (!IsElement(child) || Contains(read, child.name())) continue;
      const bool known = RuleFor(child.name()) != nullptr;
      if (known) {
        Add(child, fmt::format("élément <{}> à une place où il n'est pas lu (dans <{}>), ignoré", child.name(),
                               element.name()));
      } else if (!atRoot) {
        Add(child, fmt::format("élément inconnu <{}> dans <{}>, ignoré", child.name(), element.name()));
      }
    }
  }

  void CheckLookup(pugi::xml_node lookup) {
    CheckElement(lookup);
    for (const pugi::xml_node entry : ElementChildren(lookup, "entry")) CheckElement(entry);
    lookups_.push_back(lookup);
  }

  void CheckFilterElement(pugi::xml_node filter) {
    CheckElement(filter);
    if (const pugi::xml_attribute maxHeader = filter.attribute("maxheader")) {
      if (!tools::TryStrToInt(maxHeader.value())) {
        Add(filter, fmt::format("maxheader=\"{}\" n'est pas un nombre : il se lit 0, la recherche des en-têtes "
                                "n'a plus de limite",
                                maxHeader.value()));
      }
    }
  }

  void CheckZone(pugi::xml_node zone) {
    CheckElement(zone);
    const std::string zoneName = zone.attribute("name") ? zone.attribute("name").value() : "*noname*";
    const std::string_view level = zone.attribute("level").value();
    const bool noneLevel = level == "none";
    const std::string where = fmt::format("zone {}", zoneName);

    if (!noneLevel) {
      const pugi::xml_attribute col = zone.attribute("col");
      if (!col || col.value()[0] == '\0') {
        Add(zone, fmt::format("{} : pas de col, la zone ne sera jamais valide", where));
      } else {
        CheckColumn(zone, where, "col", col.value(), ColumnSpecPlace::ZoneCol);
      }
    }
    if (const pugi::xml_attribute col = zone.attribute("isactivecol")) {
      CheckActiveColumn(zone, where, col.value(), ColumnSpecPlace::ZoneIsActiveCol);
    }
    if (zone.attribute("isactiveregex") && !zone.attribute("isactivecol")) {
      Add(zone, fmt::format("{} : isactiveregex sans isactivecol, ignoré", where));
    }
    if (const pugi::xml_attribute ghregex = zone.attribute("ghregex")) {
      CheckPattern(zone, where, "ghregex", CellTestExpression(ghregex.value()));
    }
    if (zone.attribute("isactivecol")) {
      CheckPattern(zone, where, "isactiveregex", CellTestExpression(zone.attribute("isactiveregex").value()));
    }

    const std::vector<pugi::xml_node> fields = ElementChildren(zone, "field");
    if (fields.empty()) Add(zone, fmt::format("{} : aucun champ", where));
    for (const pugi::xml_node field : fields) CheckField(field, zoneName, level);
    for (const pugi::xml_node newrec : ElementChildren(zone, "newrec")) {
      CheckElement(newrec);
      for (const pugi::xml_node condition : ElementChildren(newrec, "condition")) {
        CheckElement(condition);
        if (std::string_view(condition.attribute("type").value()) == "regex") {
          CheckPattern(condition, where, "condition regex", CellTestExpression(condition.attribute("regex").value()));
        }
      }
    }
    for (const pugi::xml_node onPost : ElementChildren(zone, "onpost")) CheckElement(onPost);
  }

  void CheckField(pugi::xml_node field, const std::string& zoneName, std::string_view level) {
    CheckElement(field);
    const std::string fieldName = AsciiLower(field.attribute("name").value());
    const std::string where = fmt::format("champ {}.{}", zoneName, fieldName);
    readFields_.push_back({std::string(level), fieldName});

    const std::string_view col = field.attribute("col").value();
    if (col.empty()) {
      Add(field, fmt::format("{} : col=\"\" ne désigne aucune colonne, le champ ne sera jamais lu", where));
    } else {
      CheckColumn(field, where, "col", col, ColumnSpecPlace::FieldCol);
    }
    if (const pugi::xml_attribute active = field.attribute("isactivecol")) {
      CheckActiveColumn(field, where, active.value(), ColumnSpecPlace::FieldIsActiveCol);
    }
    CheckIgnoredFieldAttributes(field, where);
    CheckFlags(field, where);
    CheckFieldPatterns(field, where);

    if (analysis_ != nullptr && !AnalysisHasField(fieldName)) {
      Add(field, fmt::format("{} : {} ne déclare pas le champ {}, l'analyse refusera ce filtre", where,
                             analysis_->name, fieldName));
    }
    for (const pugi::xml_node helper : ElementChildren(field, "helper")) CheckHelper(helper, where);
  }

  // Attributes that the loader reads only together with another one.
  void CheckIgnoredFieldAttributes(pugi::xml_node field, const std::string& where) {
    const std::string_view checkType = field.attribute("checktype").value();
    const bool hasCheckType = static_cast<bool>(field.attribute("checktype"));
    if (field.attribute("isactiveregex") && !field.attribute("isactivecol")) {
      Add(field, fmt::format("{} : isactiveregex sans isactivecol, ignoré", where));
    }
    if (field.attribute("checkregex") && checkType != "regex") {
      Add(field, fmt::format("{} : checkregex sans checktype=\"regex\", ignoré", where));
    }
    if (hasCheckType && checkType != "regex" && checkType != "change") {
      Add(field, fmt::format("{} : checktype=\"{}\" n'est ni regex ni change, aucun contrôle n'est fait", where,
                             checkType));
    }
    if (field.attribute("onfail") && !hasCheckType) {
      Add(field, fmt::format("{} : onfail sans checktype, ignoré", where));
    }
    if (field.attribute("onfailmessage") && std::string_view(field.attribute("onfail").value()) != "fatalerror") {
      Add(field, fmt::format("{} : onfailmessage n'est écrit qu'avec onfail=\"fatalerror\", ignoré", where));
    }
    if (field.attribute("codetype") && !field.attribute("keytype")) {
      Add(field, fmt::format("{} : codetype sans keytype, ignoré", where));
    }
  }

  // A flag whose value is no integer reads as false, whatever word it is.
  void CheckFlags(pugi::xml_node field, const std::string& where) {
    for (const std::string_view flag : kFieldFlags) {
      const pugi::xml_attribute attribute = field.attribute(flag.data());
      if (attribute && !tools::TryStrToInt(attribute.value())) {
        Add(field, fmt::format("{} : {}=\"{}\" vaut faux : {}", where, flag, attribute.value(),
                               FlagAdvice(attribute.value())));
      }
    }
  }

  // The patterns of a field that the run uses.
  void CheckFieldPatterns(pugi::xml_node field, const std::string& where) {
    if (const pugi::xml_attribute ghregex = field.attribute("ghregex")) {
      CheckPattern(field, where, "ghregex", CellTestExpression(ghregex.value()));
    }
    if (field.attribute("isactivecol")) {
      CheckPattern(field, where, "isactiveregex", CellTestExpression(field.attribute("isactiveregex").value()));
    }
    if (std::string_view(field.attribute("checktype").value()) == "regex") {
      const std::string_view check = field.attribute("checkregex").value();
      CheckPattern(field, where, "checkregex", check.size() > 1 ? CellTestExpression(check) : check);
    }
  }

  // A pattern that the engine refuses: the run would stop on it where it is first used.
  void CheckPattern(pugi::xml_node element, const std::string& where, std::string_view attribute,
                    std::string_view expression) {
    try {
      regex_.Search(expression, "");
    } catch (const EImporterException& e) {
      Add(element, fmt::format("{}, {} : {}", where, attribute, e.what()));
    }
  }

  void CheckHelper(pugi::xml_node helper, const std::string& where) {
    CheckElement(helper);
    const std::string_view type = helper.attribute("type").value();
    const std::string_view when = helper.attribute("when").value();
    if (Contains(kPatternHelpers, type)) {
      CheckPattern(helper, where, fmt::format("helper {} find", type), helper.attribute("find").value());
    }
    if (type == "split" && helper.attribute("count") && !tools::TryStrToInt(helper.attribute("count").value())) {
      Add(helper, fmt::format("{} : helper split count=\"{}\" n'est pas un nombre : il se lit 0, le helper donne "
                              "toujours un texte vide",
                              where, helper.attribute("count").value()));
    }
    if (type == "lookup") usedLookups_.emplace_back(helper.attribute("lookup").value());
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
  void CheckActiveColumn(pugi::xml_node element, const std::string& where, std::string_view value,
                         ColumnSpecPlace place) {
    if (value.empty()) {
      Add(element, fmt::format("{} : isactivecol=\"\" se lit comme la colonne 0, aucune colonne n'est lue", where));
    } else {
      CheckColumn(element, where, "isactivecol", value, place);
    }
  }

  // A column notation that reads as column 0, or whose length reads as 0 or less.
  void CheckColumn(pugi::xml_node element, const std::string& where, std::string_view attribute,
                   std::string_view value, ColumnSpecPlace place) {
    if (value == "auto" || (place == ColumnSpecPlace::FieldCol && value.starts_with('+'))) return;
    ColumnSpec column;
    try {
      column = ParseColumnSpec(value, place, {"", "", true});
    } catch (const EImporterException&) {
      return;  // the loader rejects it with its own message
    }
    if (column.start == 0) {
      Add(element, fmt::format("{} : {}=\"{}\" se lit comme la colonne 0, aucune colonne n'est lue", where,
                               attribute, value));
      return;
    }
    if (place == ColumnSpecPlace::ZoneCol) return;
    const std::size_t separator = value.find_first_of(value.find('-') != std::string_view::npos ? "-" : ",");
    const bool lengthWritten = separator != std::string_view::npos && separator + 1 < value.size();
    if (lengthWritten && column.length <= 0) {
      Add(element, fmt::format("{} : {}=\"{}\" se lit avec la longueur {}", where, attribute, value, column.length));
    }
  }

  void CheckLookupsUsed() {
    for (const pugi::xml_node lookup : lookups_) {
      const std::string_view name = lookup.attribute("name").value();
      if (std::find(usedLookups_.begin(), usedLookups_.end(), name) == usedLookups_.end()) {
        Add(lookup, fmt::format("le lookup {} n'est utilisé par aucun helper", name));
      }
    }
  }

  bool AnalysisHasField(std::string_view name) const {
    return std::any_of(analysis_->fields.begin(), analysis_->fields.end(),
                       [&](const AnalysisField& field) { return field.name == name; });
  }

  void CheckRequiredFields(pugi::xml_node where) {
    for (const AnalysisField& needed : analysis_->fields) {
      if (!needed.required) continue;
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
  std::vector<std::size_t> lineStarts_;                        // offsets where lines 2, 3... begin
  std::vector<FilterFinding> findings_;                        // what was found so far
  std::vector<pugi::xml_node> lookups_;                        // every lookup element
  std::vector<std::string> usedLookups_;                       // lookup names that helpers use
  std::vector<std::pair<std::string, std::string>> readFields_;  // (zone level, field name) of every field
};

}  // namespace

std::vector<FilterFinding> CheckFilter(const std::string& fileName, const AnalysisDeclarations* analysis) {
  const std::string content = ReadWholeFile(fileName);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (!parsed) RaiseImporterError("Fichier filtre \"{}\" mal formé : {}", fileName, parsed.description());
  return FilterLint(content, analysis).Run(document.document_element());
}

}  // namespace quarvel::importer
