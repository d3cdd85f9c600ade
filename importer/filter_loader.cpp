/*
 * Reads a filter file into the importer. The file is read whole and parsed with pugixml; a
 * document that is not well-formed, or that has several root elements, raises an error giving a
 * line and column. The loader then walks the tree through FilterElement, so that every attribute
 * it looks up and every element it reads is noted in the SeenElement record that Load returns.
 * Load reads every lookup table first, then each filter and zones section in document order. Order
 * still matters inside the walk: a zone's parent must come earlier in the document, and a newrec
 * condition can only name a field read before it.
 */
#include "importer/filter_loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "importer/column_spec.h"
#include "importer/filter_element.h"
#include "importer/importer_exception.h"
#include "importer/value.h"
#include "tools/text_functions.h"
#include "tools/utf8.h"

namespace quarvel::importer {

namespace {

using tools::AsciiLower;
using tools::StrToIntOrZero;

// A keyword of the filter file and the value it selects.
template <class E>
struct Keyword {
  std::string_view text;
  E value;
};

// The comparison is exact and case-sensitive and the first match wins; nullopt lets each caller
// choose between an error and a default.
template <class E>
std::optional<E> FindKeyword(std::span<const Keyword<E>> keywords, std::string_view text) {
  for (const auto& keyword : keywords) {
    if (keyword.text == text) return keyword.value;
  }
  return std::nullopt;
}

constexpr std::array<Keyword<impFieldType>, 5> kValueTypes{
    {{"string", iftString}, {"integer", iftInteger}, {"boolean", iftBoolean}, {"float", iftFloat}, {"date", iftDate}}};

constexpr std::array<Keyword<impEngine>, 2> kWorkbookEngines{{{"cx", eeCx}, {"xlsrw", eeXlsRW}}};
constexpr std::array<Keyword<impEngine>, 2> kTextEngines{{{"fileread", eeFileRead}, {"memorymap", eeMemoryMap}}};

// A value of the filter's type attribute: the kind of source, its engines and the engine by default.
struct SourceKind {
  std::string_view text;                        // the lowered type value
  impFileType fileType;                         // FileType it selects
  std::span<const Keyword<impEngine>> engines;  // engine values it accepts (lowered)
  impEngine defaultEngine;                      // Engine when the filter names none
};

// ReadFilter compares these texts with the lowered type attribute, and each kind restricts which
// engine keywords are accepted for it.
const std::array<SourceKind, 3> kSourceKinds{{
    {"xls", ftExcel, kWorkbookEngines, eeCx},
    {"csv", ftCSV, kTextEngines, eeMemoryMap},
    {"fix", ftFix, kTextEngines, eeMemoryMap},
}};

constexpr std::array<Keyword<impKeyType>, 3> kKeyTypes{
    {{"primary", ktPrimary}, {"unique", ktUnique}, {"fallback", ktFallback}}};

constexpr std::array<Keyword<impFailAction>, 5> kFailActions{{{"null", faNull},
                                                              {"empty", faEmpty},
                                                              {"ignorerec", faIgnoreRec},
                                                              {"ignoretab", faIgnoreTab},
                                                              {"fatalerror", faFatalError}}};

constexpr std::array<Keyword<impHelpersType>, 11> kHelperTypes{{{"lowercase", htLower},
                                                                {"uppercase", htUpper},
                                                                {"round2", htRound2},
                                                                {"round8", htRound8},
                                                                {"eval", htEval},
                                                                {"regex", htRegex},
                                                                {"regexeval", htRegexEval},
                                                                {"regexelse", htRegexElse},
                                                                {"userdefined", htUserDefined},
                                                                {"lookup", htLookup},
                                                                {"split", htSplit}}};

constexpr std::array<Keyword<impHelpersWhen>, 5> kHelperWhens{{{"afterheaderread", hwAfterHeaderRead},
                                                               {"afterread", hwAfterRead},
                                                               {"beforepost", hwBeforePost},
                                                               {"beforecheckactive", hwBeforeCheckActive},
                                                               {"userdefined", hwUserDefined}}};

constexpr std::array<Keyword<impNewrecOperator>, 2> kNewrecOperators{{{"and", nroAnd}, {"or", nroOr}}};

constexpr std::array<Keyword<impNewrecConditionType>, 5> kConditionTypes{
    {{"regex", nrctRegex}, {"always", nrctAlways}, {"never", nrctNever}, {"change", nrctChange}, {"empty", nrctEmpty}}};

// A zone of this level is a sheet switch zone and may hold fields of any level.
constexpr std::string_view kNoLevel = "none";

// Each name that some Children call in this file asks for.
constexpr std::array<std::string_view, 11> kElementNames{"lookups", "lookup", "entry",  "filter",    "zones", "zone",
                                                         "field",   "helper", "newrec", "condition", "onpost"};

// ---- the document ------------------------------------------------------------------------------

std::string OpenErrorText(int error) {
  // Maps the errno of a failed fopen to a French reason; any code not listed gets the generic one.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "fichier introuvable";
    case EACCES:
    case EPERM:
      return "accès refusé";
    default:
      return "ouverture impossible";
  }
}

std::string ReadFilterFile(const std::string& fileName) {
  std::error_code ignored;
  // Tested first so that a directory gets its own message. The error_code overload keeps a failed
  // status query from throwing, and the path then goes on to fopen.
  if (std::filesystem::is_directory(fileName, ignored)) {
    RaiseImporterError("Impossible de lire le fichier filtre \"{}\" : c'est un dossier", fileName);
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  // errno is read straight after fopen fails, before any other call can change it.
  if (!file) RaiseImporterError("Impossible de lire le fichier filtre \"{}\" : {}", fileName, OpenErrorText(errno));
  std::string content;
  std::array<char, 65536> buffer;
  // fread returns 0 both at the end of the file and on an error, so ferror below tells the two
  // apart.
  std::size_t count;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) content.append(buffer.data(), count);
  if (std::ferror(file.get())) {
    RaiseImporterError("Impossible de lire le fichier filtre \"{}\" : erreur de lecture", fileName);
  }
  return content;
}

// French reasons for pugixml's parse statuses.
constexpr std::array<std::pair<pugi::xml_parse_status, std::string_view>, 11> kParseErrors{{
    {pugi::status_unrecognized_tag, "balise non reconnue"},
    {pugi::status_bad_pi, "instruction de traitement incorrecte"},
    {pugi::status_bad_comment, "commentaire incorrect"},
    {pugi::status_bad_cdata, "section CDATA incorrecte"},
    {pugi::status_bad_doctype, "déclaration de type de document incorrecte"},
    {pugi::status_bad_pcdata, "texte incorrect"},
    {pugi::status_bad_start_element, "balise ouvrante incorrecte"},
    {pugi::status_bad_attribute, "attribut incorrect"},
    {pugi::status_bad_end_element, "balise fermante incorrecte"},
    {pugi::status_end_element_mismatch, "la balise fermante ne correspond pas à la balise ouverte"},
    {pugi::status_no_document_element, "aucun élément racine"},
}};

std::string_view ParseErrorText(pugi::xml_parse_status status) {
  for (const auto& [known, text] : kParseErrors) {
    if (known == status) return text;
  }
  // Any status missing from the table, status_ok included, gets this generic reason.
  return "document illisible";
}

// Line and column (from 1, in characters) of the byte at `offset`; a leading byte-order mark is no column.
std::pair<int, int> LineAndColumn(std::string_view content, std::size_t offset) {
  // An offset past the end, as can come from a parse error at end of input, counts as the end.
  offset = std::min(offset, content.size());
  int line = 1;
  std::size_t lineStart = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (content[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  int column = 1;
  for (std::size_t i = lineStart; i < offset; ++i) {
    // UTF-8 continuation bytes add no column, so "é" (2 bytes) counts as one character.
    if (!tools::IsContinuationByte(content[i])) ++column;
  }
  return {line, column};
}

[[noreturn]] void RaiseMalformed(const std::string& fileName, std::string_view content, std::ptrdiff_t offset,
                                 std::string_view reason) {
  const auto [line, column] = LineAndColumn(content, static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)));
  RaiseImporterError("Fichier filtre \"{}\" mal formé, ligne {}, colonne {} : {}", fileName, line, column, reason);
}

// Loads the document and returns the file's content; a file that cannot be read or is not
// well-formed XML ends the load.
std::string LoadDocument(pugi::xml_document& document, const std::string& fileName) {
  std::string content = ReadFilterFile(fileName);
  const pugi::xml_parse_result result = document.load_buffer(content.data(), content.size());
  // An out-of-memory failure has no meaningful position, so it is reported as a read failure
  // instead of a malformed file.
  if (result.status == pugi::status_out_of_memory) {
    RaiseImporterError("Impossible de lire le fichier filtre \"{}\" : mémoire insuffisante", fileName);
  }
  if (!result) RaiseMalformed(fileName, content, result.offset, ParseErrorText(result.status));
  // Only element siblings of the root count; comments and processing instructions after it are
  // accepted.
  for (pugi::xml_node node = document.document_element().next_sibling(); node; node = node.next_sibling()) {
    // The offset of an element is that of its name, just after its "<".
    if (node.type() == pugi::node_element) {
      // The offset of an element is that of its name, so -1 points the line and column at its "<".
      RaiseMalformed(fileName, content, node.offset_debug() - 1, "plusieurs éléments racine");
    }
  }
  return content;
}

// ---- values ------------------------------------------------------------------------------------

// The strict integer conversion: the whole text must denote an integer.
std::int64_t StrictInteger(std::string_view text) {
  const auto value = tools::TryStrToInt(text);
  // EConvertError rather than an importer error; "12a" or an empty text ends up here.
  if (!value) throw EConvertError(fmt::format("'{}' n'est pas une valeur entière correcte", text));
  return *value;
}

// The text of a lookup entry or of a forced or default value, converted to `type`. A field of type
// null holds no value.
TypedValue ConvertFilterValue(impFieldType type, std::string_view text) {
  switch (type) {
    case iftString:
      return std::string(text);
    case iftInteger:
      return StrictInteger(text);
    case iftFloat:
      return ParseFloatValue(text);
    case iftBoolean:
      return ParseBooleanValue(text);
    case iftDate:
      return ParseDateValue(text);
    // No value to convert: the empty TypedValue below is returned.
    case iftNull:
      break;
  }
  return {};
}

// A flag attribute: true when the integer it holds is above 0.
bool ReadFlag(pugi::xml_attribute attribute) { return StrToIntOrZero(attribute.value()) > 0; }

// The delimiter of delimited text: $NN for the character of decimal code NN, "tab", else the first
// character, "," for an empty value.
std::string ReadDelimiter(std::string_view value) {
  // "$59" gives the character of code 59, ";". "$00" has code 0 and "$9" is not 3 characters long,
  // so both fall through and give "$".
  if (value.size() == 3 && value[0] == '$') {
    const std::int32_t code = StrToIntOrZero(value.substr(1));
    if (code > 0) return std::string(1, static_cast<char>(code));
  }
  if (value == "tab") return "\t";
  if (value.empty()) return ",";
  // One whole UTF-8 character, so a value of "é;" gives "é" and never half of it.
  return std::string(value.substr(0, tools::CharSizeAt(value, 0)));
}

std::string_view ValueOf(pugi::xml_attribute attribute) { return attribute.value(); }

bool IsElement(pugi::xml_node node, std::string_view name) {
  return node.type() == pugi::node_element && name == node.name();
}

// The name of a zone element as the loader gives it to its zone.
std::string_view ZoneName(pugi::xml_node zone) {
  const pugi::xml_attribute name = zone.attribute("name");
  // The same fallback as ReadZone uses for an unnamed zone, so parent names match as the zones
  // would see them.
  return name ? std::string_view(name.value()) : std::string_view("*noname*");
}

// The parents met from the zone element `zone`, each parent being the first zone of the document that
// bears its name, when they come back to a zone already met: its name and those after it, joined by
// " → " ("A → B → A"). Empty when the chain ends: a zone without parent, or a name that no zone bears.
std::string ParentCycle(pugi::xml_node zone) {
  std::vector<pugi::xml_node> zones;
  // The zone's parent is a zones section and that section's parent is the root; every zones
  // section of the root is gathered.
  for (const pugi::xml_node section : zone.parent().parent().children()) {
    if (!IsElement(section, "zones")) continue;
    for (const pugi::xml_node candidate : section.children()) {
      if (IsElement(candidate, "zone")) zones.push_back(candidate);
    }
  }
  std::vector<pugi::xml_node> chain{zone};
  // Trace: A has parent B and B has parent A. The chain [A] gets B, then A's next parent A is
  // found at the head, giving "A → B → A".
  for (;;) {
    const pugi::xml_attribute parent = chain.back().attribute("parent");
    if (!parent) return {};
    const auto named = std::find_if(zones.begin(), zones.end(),
                                    [&](pugi::xml_node candidate) { return ZoneName(candidate) == parent.value(); });
    if (named == zones.end()) return {};
    // Nodes are compared as nodes, so two zones sharing a name are still told apart.
    const auto met = std::find(chain.begin(), chain.end(), *named);
    if (met != chain.end()) {
      std::string text;
      for (auto link = met; link != chain.end(); ++link) text += std::string(ZoneName(*link)) + " → ";
      return text + std::string(ZoneName(*met));
    }
    chain.push_back(*named);
  }
}

}  // namespace

// ---- document walk -----------------------------------------------------------------------------

// document -> root { lookups | filter | zones | other }
// Lookup tables are read in a first pass, so that helpers find them wherever the lookups element is.
SeenElement FilterLoader::Load(const std::string& fileName) {
  pugi::xml_document document;
  const std::string content = LoadDocument(document, fileName);
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\n') fLineStarts.push_back(i + 1);
  }
  fImporter.fFilterFileName = fileName;
  SeenElement seen = RecordElement(document.document_element(), fLineStarts);
  // The root is marked read here because no Children call reaches it.
  seen.read = true;
  const FilterElement root(document.document_element(), seen, fLineStarts);
  // Runs before any zone is read, so ReadField finds the names it declares.
  if (fImporter.fUndeclaredNames != UndeclaredNames::Refuse) DeclareUndeclared(root);
  // A first pass over the lookups, so a helper finds its table even when the lookups section comes
  // after the zones.
  for (const FilterElement& lookups : root.Children({"lookups"})) {
    for (const FilterElement& lookup : lookups.Children({"lookup"})) ReadLookup(lookup);
  }
  // Filter and zones sections are read in document order, and any number of each is accepted.
  for (const FilterElement& section : root.Children({"filter", "zones"})) {
    if (section.Name() == "filter") {
      ReadFilter(section);
    } else {
      for (const FilterElement& zone : section.Children({"zone"})) ReadZone(zone);
    }
  }
  // The record of every element and attribute looked up, ready for CheckFilter.
  return seen;
}

// Every field of the zones is declared before the zones are read, as a text field of its zone's
// level. The fields of the zones of the level "none", which may hold fields of any level, come last,
// so that a sheet switch zone ahead of the others does not choose their level. The attributes are
// read past the record: the readers of the zones and fields note them in their own order.
void FilterLoader::DeclareUndeclared(const FilterElement& root) {
  // Pass false covers every level but "none", pass true covers "none"; a field already declared in
  // the first pass keeps its level in the second.
  for (const bool noneLevel : {false, true}) {
    for (const FilterElement& zones : root.Children({"zones"})) {
      for (const FilterElement& zone : zones.Children({"zone"})) {
        const pugi::xml_attribute levelName = zone.Node().attribute("level");
        // A zone without a level is skipped here; ReadZone raises the error for it.
        if (!levelName || (ValueOf(levelName) == kNoLevel) != noneLevel) continue;
        TImpLevel* level = FindLevel(fImporter, levelName.value());
        // Only this mode creates a missing level; the other non-refusing mode declares fields for
        // known levels only.
        if (level == nullptr && fImporter.fUndeclaredNames == UndeclaredNames::DeclareLevelsAndFields) {
          level = fImporter.AddLevel(nullptr, levelName.value());
        }
        // A zone whose level is still unknown gets no fields; ReadZone later rejects the level.
        if (level == nullptr) continue;
        for (const FilterElement& field : zone.Children({"field"})) {
          const pugi::xml_attribute name = field.Node().attribute("name");
          // Compared lowered, so "Code" and "code" name one definition. A declared field keeps its
          // type and level, and only unknown names become text fields.
          if (name && !FindFieldDef(AsciiLower(name.value()))) {
            fImporter.AddFieldDef(level, name.value(), iftString, nullptr, 0);
          }
        }
      }
    }
  }
}

// lookup -> name valuetype { entry(key value) }
void FilterLoader::ReadLookup(const FilterElement& element) {
  // The table is added before its checks; any failed check raises and ends the load anyway.
  TImpLookupTable& table = *fImporter.LookupTables.emplace_back(std::make_unique<TImpLookupTable>());
  const pugi::xml_attribute name = element.Attribute("name");
  if (!name) RaiseImporterError("Chaque lookup doit avoir un \"name\"");
  table.FName = name.value();
  const pugi::xml_attribute valueType = element.Attribute("valuetype");
  if (!valueType) RaiseImporterError("Le lookup \"{}\" n'a pas de \"valuetype\"", table.FName);
  // valuetype is matched as written, so "Integer" is unknown while the filter type below is
  // lowered first.
  const auto type = FindKeyword<impFieldType>(kValueTypes, ValueOf(valueType));
  if (!type) RaiseImporterError("valuetype \"{}\" inconnue pour le lookup {}", ValueOf(valueType), table.FName);
  table.fValueType = *type;
  for (const FilterElement& entry : element.Children({"entry"})) {
    const pugi::xml_attribute key = entry.Attribute("key");
    if (!key) RaiseImporterError("Lookup {} : une entrée n'a pas de \"key\"", table.FName);
    const pugi::xml_attribute value = entry.Attribute("value");
    if (!value) RaiseImporterError("Lookup {} : une entrée n'a pas de \"value\"", table.FName);
    // Each value is converted to the table's type now, so "12a" in an integer table ends the load
    // with EConvertError.
    table.SetValue(ValueOf(key), ConvertFilterValue(table.fValueType, ValueOf(value)));
  }
}

// filter -> type [engine] [delim] [maxheader] [signature]
void FilterLoader::ReadFilter(const FilterElement& element) {
  const pugi::xml_attribute type = element.Attribute("type");
  if (!type) RaiseImporterError("Type de fichier non défini : <filter type=\"???\">");
  // Lowered, so type="CSV" selects the same kind as "csv".
  const std::string kindText = AsciiLower(type.value());
  const SourceKind* kind = nullptr;
  for (const SourceKind& candidate : kSourceKinds) {
    if (candidate.text == kindText) kind = &candidate;
  }
  if (!kind) RaiseImporterError("Type de fichier inconnu : {}", kindText);
  fImporter.FileType = kind->fileType;
  // An engine attribute switches the engine only when it names one of this kind's engines; without
  // the attribute, the kind's default engine is set.
  if (const pugi::xml_attribute engine = element.Attribute("engine")) {
    // An engine that does not belong to this kind of source leaves the engine as it was.
    if (const auto chosen = FindKeyword(kind->engines, AsciiLower(engine.value()))) fImporter.Engine = *chosen;
  } else {
    fImporter.Engine = kind->defaultEngine;
  }
  // Looked up for every kind, so it is noted as known even on a workbook filter, which ignores it.
  const pugi::xml_attribute delim = element.Attribute("delim");
  if (kind->fileType == ftCSV) {
    if (!delim) RaiseImporterError("Pas de délimiteur indiqué pour un import CSV");
    fImporter.csvDelim = ReadDelimiter(ValueOf(delim));
  }
  if (const pugi::xml_attribute maxHeader = element.Attribute("maxheader")) {
    // The value goes through StrToIntOrZero with no further check.
    fImporter.MaxHeader = StrToIntOrZero(maxHeader.value());
  }
  if (const pugi::xml_attribute signature = element.Attribute("signature")) fImporter.Signature = signature.value();
}

// zone -> [name] level [type] [ghregex] [col] [isactivecol isactiveregex] [parent] { field | newrec | onpost }
void FilterLoader::ReadZone(const FilterElement& element) {
  // The zone is appended before its parent is looked up, so FindEarlierZone can stop at it and
  // only sees zones read before it.
  TImpZone& zone = *fImporter.Zones.emplace_back(std::make_unique<TImpZone>());
  const pugi::xml_attribute name = element.Attribute("name");
  zone.fname = name ? name.value() : "*noname*";
  zone.fFilterPlace = PlaceOf(element, name ? fmt::format("<zone name=\"{}\">", zone.fname) : "<zone>");

  const pugi::xml_attribute level = element.Attribute("level");
  if (!level) RaiseImporterError("Zone sans attribut \"level\" : {}", zone.fname);
  // The level must already exist, having been declared or created by DeclareUndeclared.
  zone.fLevel = FindLevel(fImporter, ValueOf(level));
  if (!zone.fLevel) RaiseImporterError("Niveau incorrect pour la zone {} : {}", zone.fname, ValueOf(level));
  zone.fLevel->AtLeastOneZoneForThisLevel = true;

  const pugi::xml_attribute type = element.Attribute("type");
  // Only a zone of level "none" needs a type, and "sheetswitch" is its one accepted value; on
  // other zones the type is noted but unused.
  if (zone.fLevel->fname == kNoLevel) {
    if (!type) RaiseImporterError("Manque le \"type\" pour la zone 0 {}", zone.fname);
    if (ValueOf(type) != "sheetswitch")
      RaiseImporterError("Type de zone \"{}\" inconnu, zone {}", ValueOf(type), zone.fname);
    zone.fZoneType = ztSheetSwitch;
  }

  if (const pugi::xml_attribute ghregex = element.Attribute("ghregex")) zone.fghregex = ghregex.value();

  if (const pugi::xml_attribute col = element.Attribute("col")) {
    zone.fCol = col.value();
    // The third member tells ParseColumnSpec whether the zone has a ghregex.
    const ColumnSpecContext context{zone.fname, {}, !zone.fghregex.empty()};
    // An empty col keeps its text but leaves fStart as it was.
    if (!zone.fCol.empty()) zone.fStart = ParseColumnSpec(zone.fCol, ColumnSpecPlace::ZoneCol, context).start;
  }

  const pugi::xml_attribute isActiveCol = element.Attribute("isactivecol");
  const pugi::xml_attribute isActiveRegex = element.Attribute("isactiveregex");
  // isactiveregex is required only with isactivecol; on its own it is noted as looked up and
  // ignored.
  if (isActiveCol) {
    zone.fIsActiveCol = isActiveCol.value();
    if (!zone.fIsActiveCol.empty()) {
      const ColumnSpec column =
          ParseColumnSpec(zone.fIsActiveCol, ColumnSpecPlace::ZoneIsActiveCol, {zone.fname, {}, false});
      zone.fIsActiveStart = column.start;
      zone.fIsActiveLength = column.length;
    }
    if (!isActiveRegex) RaiseImporterError("Il manque isactiveregex=\"\" pour la zone {}", zone.fname);
    zone.fIsActiveRegex = isActiveRegex.value();
  }

  if (const pugi::xml_attribute parent = element.Attribute("parent")) {
    // Only a zone read earlier can be the parent, so naming a later zone or the zone itself fails
    // here.
    zone.fParent = FindEarlierZone(ValueOf(parent), zone);
    if (!zone.fParent) {
      // The cycle is searched only after the look-up fails, to give a chain such as "A → B → A"
      // instead of a bare "not found".
      if (const std::string cycle = ParentCycle(element.Node()); !cycle.empty()) {
        RaiseImporterError("cycle de zones parentes : {}", cycle);
      }
      RaiseImporterError("parent non trouvée pour la zone {}", zone.fname);
    }
  }

  // Children are read in document order, which is what lets a newrec condition see the fields
  // above it.
  for (const FilterElement& child : element.Children({"field", "newrec", "onpost"})) {
    if (child.Name() == "field") {
      ReadField(zone, child);
    } else if (child.Name() == "newrec") {
      ReadNewrec(zone, child);
    } else {
      ReadOnPost(zone, child);
    }
  }
  // Checked after all children, so the conditions of several newrec elements all count.
  if (zone.fNewrecConditions.empty()) RaiseImporterError("Il manque une newrec condition pour la zone {}", zone.fname);
}

// field -> name [ghregex] col [isactivecol isactiveregex] [readasstring] [sticky] [forcedvalue]
//          [defaultvalue] [optional] [keytype [codetype]] [checktype [checkregex] [onfail [onfailmessage]]]
//          { helper }
// The attributes are read in this order whatever their order in the element.
void FilterLoader::ReadField(TImpZone& zone, const FilterElement& element) {
  TImpZoneField& field = *fImporter.ZoneFields.emplace_back(std::make_unique<TImpZoneField>());
  zone.fFields.push_back(&field);
  // Stored in ZoneFields and linked both ways before any check, so the field is already in the
  // zone's list when newrec conditions search it.
  field.fZone = &zone;

  const pugi::xml_attribute name = element.Attribute("name");
  // The place is set before the name is checked, so even a nameless field has one.
  field.fFilterPlace = PlaceOf(element, name ? fmt::format("<field name=\"{}\">", name.value()) : "<field>");
  if (!name) RaiseImporterError("Champ sans nom dans la zone {}", zone.fname);
  const std::string lowered = AsciiLower(name.value());
  TImpFieldDef* def = FindFieldDef(lowered);
  if (!def) RaiseImporterError("Champ {} inconnu (zone {})", lowered, zone.fname);
  // A zone of the level "none" switches sheets and may hold fields of any level.
  if (def->flevel != zone.fLevel && zone.fLevel->fname != kNoLevel) {
    RaiseImporterError("Niveau incorrect pour le champ {} dans la zone {}", lowered, zone.fname);
  }
  field.fFieldDef = def;

  if (const pugi::xml_attribute ghregex = element.Attribute("ghregex")) field.fghregex = ghregex.value();

  const pugi::xml_attribute col = element.Attribute("col");
  // col must be present, but an empty value is accepted and leaves the start and length unset.
  if (!col) RaiseImporterError("Il manque \"col=...\" zone {}, champ {}", zone.fname, def->fname);
  field.fCol = col.value();
  if (!field.fCol.empty()) {
    const ColumnSpec column =
        ParseColumnSpec(field.fCol, ColumnSpecPlace::FieldCol, {zone.fname, def->fname, !field.fghregex.empty()});
    field.fOriginalStart = column.start;
    field.fLength = column.length;
  }

  const pugi::xml_attribute isActiveCol = element.Attribute("isactivecol");
  const pugi::xml_attribute isActiveRegex = element.Attribute("isactiveregex");
  if (isActiveCol) {
    field.fIsActiveCol = isActiveCol.value();
    if (!field.fIsActiveCol.empty()) {
      const ColumnSpec column = ParseColumnSpec(field.fIsActiveCol, ColumnSpecPlace::FieldIsActiveCol,
                                              {zone.fname, def->fname, !field.fghregex.empty()});
      field.fIsActiveStart = column.start;
      field.fIsActiveLength = column.length;
    }
    if (!isActiveRegex) RaiseImporterError("Il manque isactiveregex=\"\", champ {}.{}", zone.fname, def->fname);
    field.fIsActiveRegex = isActiveRegex.value();
  }

  // readasstring has to be read before forcedvalue and defaultvalue, because the lambda below
  // tests it.
  if (const pugi::xml_attribute a = element.Attribute("readasstring")) field.ReadAsString = ReadFlag(a);
  if (const pugi::xml_attribute a = element.Attribute("sticky")) field.fIsSticky = ReadFlag(a);

  // A field read as text keeps its forced and default values as text.
  const auto fieldValue = [&](pugi::xml_attribute a) -> TypedValue {
    // Otherwise the text is converted to the definition's type; for an integer field, "abc" raises
    // EConvertError.
    return field.ReadAsString ? TypedValue{std::string(a.value())} : ConvertFilterValue(def->ftype, ValueOf(a));
  };
  if (const pugi::xml_attribute a = element.Attribute("forcedvalue")) field.forcedvalue = fieldValue(a);
  if (const pugi::xml_attribute a = element.Attribute("defaultvalue")) field.defaultvalue = fieldValue(a);

  if (const pugi::xml_attribute a = element.Attribute("optional")) field.Optional = ReadFlag(a);

  const pugi::xml_attribute keyType = element.Attribute("keytype");
  // codetype is looked up even without keytype, but it is only stored when keytype is present.
  const pugi::xml_attribute codeType = element.Attribute("codetype");
  if (keyType) {
    const auto key = FindKeyword<impKeyType>(kKeyTypes, ValueOf(keyType));
    if (!key) {
      RaiseImporterError("Invalid KeyType \"{}\" (valid are \"primary\", \"unique\" and \"fallback\") : {}.{}",
                         ValueOf(keyType), zone.fname, def->fname);
    }
    // Stored on the definition, so the key type holds for every zone that uses this field.
    def->KeyType = *key;
    if (codeType) def->fCodeType = codeType.value();
  }

  // All four are looked up before any test, so each is noted as known whatever the check type.
  const pugi::xml_attribute checkType = element.Attribute("checktype");
  const pugi::xml_attribute checkRegex = element.Attribute("checkregex");
  const pugi::xml_attribute onFail = element.Attribute("onfail");
  const pugi::xml_attribute onFailMessage = element.Attribute("onfailmessage");
  // A checktype other than "regex" or "change" leaves fCheckType as it was, yet onfail is still
  // read.
  if (checkType) {
    if (ValueOf(checkType) == "regex") {
      field.fCheckType = ctRegex;
      if (!checkRegex) RaiseImporterError("Il manque \"checkregex\" pour le champ {}.{}", zone.fname, def->fname);
      field.fCheckRegex = checkRegex.value();
    } else if (ValueOf(checkType) == "change") {
      field.fCheckType = ctChange;
    }
    if (onFail) {
      const auto action = FindKeyword<impFailAction>(kFailActions, ValueOf(onFail));
      if (!action)
        RaiseImporterError("OnFail : action iconnue {}, champ {}.{}", ValueOf(onFail), zone.fname, def->fname);
      field.fOnFail = *action;
      // The message is kept only for a fatal error; with any other action it is ignored.
      if (onFailMessage && *action == faFatalError) field.fOnFailMessage = onFailMessage.value();
    }
  }

  // Names the field as "zone.field" in the helpers' error messages.
  const std::string context = zone.fname + "." + def->fname;
  for (const FilterElement& child : element.Children({"helper"})) ReadHelper(field.fHelpers, child, context);
}

// helper -> type [find replace [else]] [udname] [lookup] [splitchars count] when
// Only the attributes that the type needs are used.
void FilterLoader::ReadHelper(std::vector<std::unique_ptr<TImpHelper>>& helpers, const FilterElement& element,
                              const std::string& context) {
  TImpHelper& helper = *helpers.emplace_back(std::make_unique<TImpHelper>());
  const pugi::xml_attribute type = element.Attribute("type");
  helper.fFilterPlace = PlaceOf(element, type ? fmt::format("<helper type=\"{}\">", type.value()) : "<helper>");
  if (!type) RaiseImporterError("Helper sans \"type\" pour {}", context);
  const std::string_view typeText = ValueOf(type);
  const auto kind = FindKeyword<impHelpersType>(kHelperTypes, typeText);
  if (!kind) RaiseImporterError("Type de helper inconnu \"{}\" pour {}", typeText, context);
  helper.fType = *kind;
  // Every optional attribute is looked up before the switch, so each one is noted as known even
  // when this type ignores it.
  const pugi::xml_attribute find = element.Attribute("find");
  const pugi::xml_attribute replace = element.Attribute("replace");
  const pugi::xml_attribute replaceElse = element.Attribute("else");
  const pugi::xml_attribute udName = element.Attribute("udname");
  const pugi::xml_attribute lookup = element.Attribute("lookup");
  const pugi::xml_attribute splitChars = element.Attribute("splitchars");
  const pugi::xml_attribute count = element.Attribute("count");

  switch (helper.fType) {
    case htRegex:
    case htRegexEval:
    case htRegexElse: {
      if (!find) RaiseImporterError("Helper {} sans attribut \"find\" : {}", typeText, context);
      helper.fFind = find.value();
      if (!replace) RaiseImporterError("Helper {} sans attribut \"replace\" : {}", typeText, context);
      helper.fReplace = replace.value();
      if (helper.fType == htRegexElse) {
        if (!replaceElse) RaiseImporterError("Helper {} sans attribut \"else\" : {}", typeText, context);
        helper.fReplaceElse = replaceElse.value();
      }
      break;
    }
    case htUserDefined: {
      if (!udName) RaiseImporterError("Helper userdefined sans attribut \"udname\" : {}", context);
      helper.fUDName = udName.value();
      break;
    }
    case htLookup: {
      if (!lookup) RaiseImporterError("Helper lookup sans attribut \"lookup\" : {}", context);
      // Lookups were all read in the first pass of Load, so the table is found wherever its
      // element is.
      helper.fLookup = FindLookupTable(ValueOf(lookup));
      if (!helper.fLookup) {
        RaiseImporterError("Helper lookup {} : table de lookup {} non trouvée", context, ValueOf(lookup));
      }
      break;
    }
    case htSplit: {
      if (!splitChars) RaiseImporterError("Manque l'attribut \"splitchars\" pour le helper \"split\" pour {}", context);
      helper.fSplitChars = splitChars.value();
      if (!count) RaiseImporterError("Manque l'attribut \"count\" pour le helper \"split\" pour {}", context);
      // The count goes through StrToIntOrZero with no range check.
      helper.fSplitCount = StrToIntOrZero(count.value());
      break;
    }
    default:
      break;
  }

  // when is required for every helper type.
  const pugi::xml_attribute when = element.Attribute("when");
  if (!when) RaiseImporterError("Helper sans \"when\" pour {}", context);
  // An unknown moment is no error: the helper then never runs.
  helper.fWhen = FindKeyword<impHelpersWhen>(kHelperWhens, ValueOf(when)).value_or(hwNone);
}

// newrec -> [operator] { condition(type [regex] [field]) }
// Several newrec elements of a zone add up their conditions; the last one sets the operator.
void FilterLoader::ReadNewrec(TImpZone& zone, const FilterElement& element) {
  // Reset for each newrec, so a later newrec without an operator brings the zone back to "and"
  // even after an earlier "or".
  zone.fNewrecOperator = nroAnd;
  if (const pugi::xml_attribute op = element.Attribute("operator")) {
    const auto chosen = FindKeyword<impNewrecOperator>(kNewrecOperators, ValueOf(op));
    if (!chosen) RaiseImporterError("newrec operator doit être \"and\" ou \"or\", zone {}", zone.fname);
    zone.fNewrecOperator = *chosen;
  }
  for (const FilterElement& child : element.Children({"condition"})) {
    // Conditions are appended to the zone's list, adding up across its newrec elements.
    TImpNewrecCondition& condition = *zone.fNewrecConditions.emplace_back(std::make_unique<TImpNewrecCondition>());
    const pugi::xml_attribute type = child.Attribute("type");
    condition.fFilterPlace =
        PlaceOf(child, type ? fmt::format("<condition type=\"{}\">", type.value()) : "<condition>");
    if (!type) RaiseImporterError("Il manque un attribut \"type\" à une newrec condition, zone {}", zone.fname);
    const auto kind = FindKeyword<impNewrecConditionType>(kConditionTypes, ValueOf(type));
    if (!kind) RaiseImporterError("type inconnu pour la newrec condition, zone {}", zone.fname);
    condition.fType = *kind;
    const pugi::xml_attribute regex = child.Attribute("regex");
    const pugi::xml_attribute fieldName = child.Attribute("field");
    if (condition.fType == nrctRegex) {
      if (!regex) RaiseImporterError("Il manque l'attribut \"regex\" pour la newrec condition, zone {}", zone.fname);
      condition.fregex = regex.value();
    }
    // always and never read no field, so a field attribute on them is noted but unused.
    if (condition.fType == nrctRegex || condition.fType == nrctChange || condition.fType == nrctEmpty) {
      if (!fieldName) {
        RaiseImporterError("Il manque un attribut \"field\" à une newrec condition, zone {}", zone.fname);
      }
      // The last of the zone's fields read so far that bears the name.
      const std::string lowered = AsciiLower(fieldName.value());
      // Only the fields read above this newrec are searched; with duplicates, the last one wins.
      for (TImpZoneField* field : zone.fFields) {
        if (field->fFieldDef->fname == lowered) condition.fField = field;
      }
      if (!condition.fField) RaiseImporterError("Champ inconnu pour Newrec condition, zone {}", zone.fname);
    }
  }
}

// onpost -> text | CDATA | nothing
// The script is compiled now, before the zone's other checks; the last onpost of a zone is the one
// that counts.
void FilterLoader::ReadOnPost(TImpZone& zone, const FilterElement& element) {
  std::size_t count = 0;
  bool textOnly = true;
  // An empty element has no children and passes; a comment or element child fails textOnly.
  for (const pugi::xml_node child : element.Node().children()) {
    ++count;
    textOnly = textOnly && (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata);
  }
  // Two children, such as text then a CDATA section, are refused just as a child element is.
  if (count > 1 || !textOnly) {
    RaiseImporterError("Le script onpost de la zone {} doit être un texte seul (texte ou CDATA)", zone.fname);
  }
  // The previous onpost's program is released before the new one is compiled.
  zone.Prog.reset();
  // pugixml's child_value gives the first text or CDATA child, or "" for an empty element, so an
  // empty onpost compiles an empty script.
  zone.Prog = fImporter.fScripts.Compile(zone, element.Node().child_value());
}

// ---- names -------------------------------------------------------------------------------------

TImpFieldDef* FilterLoader::FindFieldDef(std::string_view loweredName) const {
  // Compared as given: callers pass names lowered with AsciiLower.
  for (const auto& def : fImporter.FieldDefs) {
    if (def->fname == loweredName) return def.get();
  }
  return nullptr;
}

// The first zone read before `zone` that bears `name`; a zone cannot be its own parent.
TImpZone* FilterLoader::FindEarlierZone(std::string_view name, const TImpZone& zone) const {
  for (const auto& candidate : fImporter.Zones) {
    // Stopping at the zone itself limits the search to zones read before it, which rules out
    // self-parenting and forward references.
    if (candidate.get() == &zone) break;
    if (candidate->fname == name) return candidate.get();
  }
  return nullptr;
}

TFilterPlace FilterLoader::PlaceOf(const FilterElement& element, std::string text) {
  // The line comes from the element's record, so errors raised later can point to the filter file.
  return {element.Line(), std::move(text)};
}

TImpLookupTable* FilterLoader::FindLookupTable(std::string_view name) const {
  // With duplicate names, the first table read wins.
  for (const auto& table : fImporter.LookupTables) {
    if (table->FName == name) return table.get();
  }
  return nullptr;
}

std::span<const std::string_view> FilterElementNames() { return kElementNames; }

}  // namespace quarvel::importer
