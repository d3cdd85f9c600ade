// The two spreadsheet engines' views of a workbook: each row of each engine's table of cell kinds,
// the percentage rules, the last line and last column of each engine, and a workbook loaded with a
// text engine. The cells come from fixtures made by real writers (scripts/make-xlsx-fixtures.py).
#include <gtest/gtest.h>

#include "importer/importer_exception.h"
#include "importer/sources/workbook_source.h"

namespace quarvel::importer {
namespace {

const FormatSettings kSettings;                      // decimal separator ",", dates dd/mm/yyyy
const TypedValue kDefault = std::string("défaut");  // what a reader that leaves the result keeps
const TypedValue kNull;

std::string Fixture(const std::string& name) { return std::string(QUARVEL_FIXTURES_DIR) + "/xlsx/" + name; }

TypedValue Text(const char* text) { return std::string(text); }

// What the five readers give for one cell.
struct Readings {
  TypedValue asString, asFloat, asInteger, asDate, asBoolean;
};

Readings Read(Source& source, std::int64_t line, int C) {
  Readings r{kDefault, kDefault, kDefault, kDefault, kDefault};
  source.CellAsString(line, C, 0, r.asString);
  source.CellAsFloat(line, C, 0, r.asFloat);
  source.CellAsInteger(line, C, 0, r.asInteger);
  source.CellAsDate(line, C, 0, r.asDate);
  source.CellAsBoolean(line, C, 0, r.asBoolean);
  return r;
}

void ExpectReadings(const Readings& actual, const Readings& expected) {
  EXPECT_EQ(actual.asString, expected.asString) << "CellAsString";
  EXPECT_EQ(actual.asFloat, expected.asFloat) << "CellAsFloat";
  EXPECT_EQ(actual.asInteger, expected.asInteger) << "CellAsInteger";
  EXPECT_EQ(actual.asDate, expected.asDate) << "CellAsDate";
  EXPECT_EQ(actual.asBoolean, expected.asBoolean) << "CellAsBoolean";
}

// The line of sheet "Cellules" whose column A names the case.
std::int64_t LineOf(Source& source, const std::string& name) {
  for (std::int64_t line = 0; line <= source.MaxLigne(); ++line) {
    TypedValue label;
    source.CellAsString(line, 1, 0, label);
    if (label == TypedValue(name)) return line;
  }
  ADD_FAILURE() << "no case " << name;
  return -1;
}

// One cell of a fixture and what an engine's readers give for it.
struct Case {
  const char* name;   // the case: its row name in cells.xlsx, or "file:line:C" for another fixture
  const char* kind;   // the engine's kind of the cell, as the table names it
  Readings expected;
};

// Runs the cases against fixture cells through `engine`, checking the kind the engine gives too.
template <typename KindOf>
void RunCases(impEngine engine, const std::vector<Case>& cases, KindOf kindName) {
  const std::unique_ptr<Source> cells = OpenWorkbookSource(Fixture("cells.xlsx"), engine, kSettings);
  const std::unique_ptr<Source> errors = OpenWorkbookSource(Fixture("gnumeric.xlsx"), engine, kSettings);
  cells->SelectTab(0);
  errors->SelectTab(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    Source& source = name == "erreur" ? *errors : *cells;
    const std::int64_t line = name == "erreur" ? 0 : LineOf(source, name);
    const auto& view = dynamic_cast<const WorkbookSource&>(source);
    EXPECT_EQ(kindName(view.workbook(), view.workbook().sheets[0].Find(line, 1)), c.kind);
    ExpectReadings(Read(source, line, 2), c.expected);
  }
}

const char* XlsRwKindName(const Workbook& workbook, const Cell* cell) {
  switch (XlsRwKindOf(workbook, cell)) {
    case XlsRwCellKind::NoCell: return "no cell";
    case XlsRwCellKind::Blank: return "blank";
    case XlsRwCellKind::Boolean: return "boolean";
    case XlsRwCellKind::Error: return "error";
    case XlsRwCellKind::Text: return "text";
    case XlsRwCellKind::Number: return "number";
    case XlsRwCellKind::NumberFormula: return "number formula";
    case XlsRwCellKind::TextFormula: return "text formula";
    case XlsRwCellKind::BooleanFormula: return "boolean formula";
    case XlsRwCellKind::ErrorFormula: return "error formula";
  }
  return "?";
}

const char* CxKindName(const Workbook& workbook, const Cell* cell) {
  switch (CxKindOf(workbook, cell)) {
    case CxCellKind::NoCell: return "no cell";
    case CxCellKind::Blank: return "blank";
    case CxCellKind::Boolean: return "boolean";
    case CxCellKind::Error: return "error";
    case CxCellKind::Currency: return "currency";
    case CxCellKind::Number: return "number";
    case CxCellKind::DateTime: return "date-time";
    case CxCellKind::Integer: return "integer";
    case CxCellKind::Text: return "text";
    case CxCellKind::Formula: return "formula";
  }
  return "?";
}

TEST(XlsRwWorkbookSource, ReadsEachKindByItsRowOfTheTable) {
  const DateValue jan31{42035};
  RunCases(eeXlsRW,
           {
               {"aucune", "no cell", {kNull, kNull, kNull, kNull, false}},
               {"vide", "blank", {Text(""), kNull, kNull, kNull, false}},
               {"booléen", "boolean", {Text("TRUE"), kNull, kNull, kNull, true}},
               {"erreur", "error", {Text("#DIV/0!"), kNull, kNull, kNull, false}},
               // A text: an integer field reads the text as a floating number, not cut.
               {"texte décimal", "text", {Text("12,5"), 12.5, 12.5, kNull, false}},
               {"texte date", "text", {Text("31/01/2015"), kNull, kNull, jan31, false}},
               {"texte booléen", "text", {Text("Oui"), kNull, kNull, kNull, true}},
               // A number: cut toward zero as a floating value; a date field reads the serial.
               {"nombre", "number", {Text("-2,7"), -2.7, -2.0, -2.7, false}},
               {"pourcentage code", "number", {Text("0,15"), 15.0, 0.0, 0.15, false}},
               {"pourcentage 10", "number", {Text("0,25"), 25.0, 0.0, 0.25, false}},
               {"date", "number", {Text("31/01/2015"), 42035.0, 42035.0, 42035.0, false}},
               // A number formula: integer and date fields read its text form.
               {"formule nombre", "number formula", {Text("2,5"), 2.5, 2.5, kNull, false}},
               {"formule pourcentage", "number formula", {Text("0,25"), 25.0, 0.25, kNull, false}},
               {"formule date", "number formula", {Text("31/01/2015"), 42035.0, kNull, jan31, false}},
               // A text formula: nothing for integer and date fields.
               {"formule texte nombre", "text formula", {Text("2,5"), 2.5, kNull, kNull, false}},
               {"formule texte", "text formula", {Text("ab"), kNull, kNull, kNull, false}},
               {"formule booléen", "boolean formula", {Text("TRUE"), kNull, kNull, kNull, true}},
               {"formule erreur", "error formula", {Text("#DIV/0!"), kNull, kNull, kNull, false}},
           },
           XlsRwKindName);
}

TEST(CxWorkbookSource, ReadsEachKindByItsRowOfTheTable) {
  const DateValue jan31{42035};
  RunCases(eeCx,
           {
               {"aucune", "no cell", {kNull, kNull, kNull, kNull, false}},
               {"vide", "blank", {Text(""), kDefault, kDefault, kDefault, kDefault}},
               {"booléen", "boolean", {Text("TRUE"), kDefault, kDefault, kDefault, true}},
               {"erreur", "error", {Text("#DIV/0!"), kDefault, kDefault, kDefault, kDefault}},
               {"monnaie", "currency", {Text("12,5"), kDefault, kDefault, kDefault, kDefault}},
               {"monnaie 7", "currency", {Text("3,25"), kDefault, kDefault, kDefault, kDefault}},
               // A number: cut toward zero as an integer value.
               {"nombre", "number", {Text("-2,7"), -2.7, std::int64_t{-2}, -2.7, kDefault}},
               {"pourcentage code", "number", {Text("0,15"), 15.0, std::int64_t{0}, 0.15, kDefault}},
               {"pourcentage 9", "number", {Text("0,5"), 50.0, std::int64_t{0}, 0.5, kDefault}},
               {"entier fractionnaire", "number", {Text("42,5"), 42.5, std::int64_t{42}, 42.5, kDefault}},
               {"lettres entre guillemets", "number", {Text("3"), 3.0, std::int64_t{3}, 3.0, kDefault}},
               {"date", "date-time", {Text("31/01/2015"), kDefault, kDefault, jan31, kDefault}},
               {"heure", "date-time", {Text("30/12/1899 18:00:00"), kDefault, kDefault, DateValue{0.75}, kDefault}},
               {"date 14", "date-time", {Text("31/01/2015 12:00:00"), kDefault, kDefault, DateValue{42035.5}, kDefault}},
               {"entier", "integer", {Text("42"), kDefault, std::int64_t{42}, kDefault, kDefault}},
               // A text: an integer field reads it as an integer, so 12,5 gives nothing.
               {"texte décimal", "text", {Text("12,5"), 12.5, kNull, kNull, false}},
               {"texte date", "text", {Text("31/01/2015"), kNull, kNull, jan31, false}},
               {"texte booléen", "text", {Text("Oui"), kNull, kNull, kNull, true}},
               // A formula: its result's own typed value for a float field, nothing else.
               {"formule nombre", "formula", {Text("2,5"), 2.5, kDefault, kDefault, kDefault}},
               {"formule pourcentage", "formula", {Text("0,25"), 25.0, kDefault, kDefault, kDefault}},
               {"formule date", "formula", {Text("31/01/2015"), jan31, kDefault, kDefault, kDefault}},
               {"formule texte", "formula", {Text("ab"), Text("ab"), kDefault, kDefault, kDefault}},
               {"formule booléen", "formula", {Text("TRUE"), true, kDefault, kDefault, kDefault}},
               {"formule erreur", "formula", {Text("#DIV/0!"), kNull, kDefault, kDefault, kDefault}},
           },
           CxKindName);
}

TEST(WorkbookSource, ListsSheetsWithEachEnginesLastLineAndColumn) {
  struct Case {
    impEngine engine;
    const char* name;
    std::int64_t lastLineOfLignes;  // sheet "Lignes": a cell on row 3, a row declared on row 10
    int lastColumnOfLignes;         // its cells reach column D
  };
  const Case cases[] = {
      {eeXlsRW, "xlsrw", 9, 4},
      {eeCx, "cx", 9, 4},
      {eeFileRead, "fileread", 9, 0},
      {eeMemoryMap, "memorymap", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Source> source = OpenWorkbookSource(Fixture("cells.xlsx"), c.engine, kSettings);
    ASSERT_EQ(source->TabCount(), 2);
    EXPECT_EQ(source->TabName(0), "Cellules");
    EXPECT_EQ(source->TabName(1), "Lignes");
    source->SelectTab(1);
    EXPECT_EQ(source->MaxLigne(), c.lastLineOfLignes);
    EXPECT_EQ(source->LastColumn(0), c.lastColumnOfLignes);
  }

  const std::unique_ptr<Source> sheets = OpenWorkbookSource(Fixture("sheets.xlsx"), eeCx, kSettings);
  ASSERT_EQ(sheets->TabCount(), 3);
  EXPECT_EQ(sheets->TabName(0), "Relevé 2015");
  EXPECT_EQ(sheets->TabName(2), "Dernier");
  sheets->SelectTab(0);
  EXPECT_EQ(sheets->MaxLigne(), 4);
  EXPECT_EQ(sheets->LastColumn(0), 4);
  sheets->SelectTab(1);
  EXPECT_EQ(sheets->MaxLigne(), -1);
  EXPECT_EQ(sheets->LastColumn(0), 0);
}

TEST(WorkbookSource, UsedAreaOfTheFirstEngineCoversTheDeclaredDimension) {
  // A sheet that declares A1:F9 while its cells stop at B2: the first engine's used area is the
  // declared one, the second engine's last line and column are those of its cells.
  WorkbookBuilder builder;
  builder.AddSheet("Feuil1");
  builder.SetDimension(8, 5);
  builder.AddNumber(1, 1, 1, 0);
  const Workbook workbook = builder.Finish();
  XlsRwWorkbookSource first(workbook, kSettings);
  CxWorkbookSource second(workbook, kSettings);
  EXPECT_EQ(first.MaxLigne(), 8);
  EXPECT_EQ(first.LastColumn(0), 6);
  EXPECT_EQ(second.MaxLigne(), 1);
  EXPECT_EQ(second.LastColumn(0), 2);
}

TEST(WorkbookSource, ATextEngineLeavesEveryReaderUnchanged) {
  for (const impEngine engine : {eeFileRead, eeMemoryMap}) {
    const std::unique_ptr<Source> source = OpenWorkbookSource(Fixture("cells.xlsx"), engine, kSettings);
    source->SelectTab(0);
    for (const int C : {1, 2, 3}) {
      SCOPED_TRACE(C);
      ExpectReadings(Read(*source, 4, C), {kDefault, kDefault, kDefault, kDefault, kDefault});
    }
  }
}

TEST(WorkbookSource, Reads1904DatesOnTheSameDayAxis) {
  // 2015-01-31 is the serial 40573 in the 1904 system, 42035 in the 1900 one.
  for (const impEngine engine : {eeXlsRW, eeCx}) {
    SCOPED_TRACE(engine == eeCx ? "cx" : "xlsrw");
    const std::unique_ptr<Source> source = OpenWorkbookSource(Fixture("dates1904.xlsx"), engine, kSettings);
    source->SelectTab(0);
    TypedValue value;
    source->CellAsString(0, 1, 0, value);
    EXPECT_EQ(value, Text("31/01/2015"));
    value = kDefault;
    source->CellAsDate(0, 1, 0, value);
    EXPECT_EQ(value, engine == eeCx ? TypedValue(DateValue{42035}) : TypedValue(42035.0));
    source->CellAsFloat(0, 2, 0, value);
    EXPECT_EQ(value, TypedValue(100.0));
  }
}

TEST(WorkbookSource, ReadsATimeAloneOfA1904WorkbookAsTheFractionOfADay) {
  // times1904.xlsx (openpyxl) writes its dates and times as ISO 8601 texts: A1 is 12:30 alone, A2
  // 2015-01-31 12:30. A time alone is the same serial in either date system.
  const std::unique_ptr<Source> source = OpenWorkbookSource(Fixture("times1904.xlsx"), eeXlsRW, kSettings);
  source->SelectTab(0);
  TypedValue value;
  source->CellAsFloat(0, 1, 0, value);
  EXPECT_EQ(value, TypedValue(12.5 / 24));
  source->CellAsFloat(1, 1, 0, value);
  EXPECT_EQ(value, TypedValue(42035.0 - 1462 + 12.5 / 24));
  source->CellAsDate(1, 1, 0, value);
  EXPECT_EQ(value, TypedValue(42035 + 12.5 / 24));
}

TEST(WorkbookSource, AColumnBelowOneHasNoCell) {
  for (const impEngine engine : {eeXlsRW, eeCx}) {
    const std::unique_ptr<Source> source = OpenWorkbookSource(Fixture("cells.xlsx"), engine, kSettings);
    source->SelectTab(0);
    for (const int C : {0, -1}) ExpectReadings(Read(*source, 0, C), {kNull, kNull, kNull, kNull, false});
  }
}

TEST(ReadWorkbookFile, NamesTheFileAndTheReason) {
  const std::string missing = Fixture("absent.xlsx");
  try {
    ReadWorkbookFile(missing);
    FAIL() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_EQ(std::string(e.what()), "Classeur illisible \"" + missing + "\" : fichier introuvable");
  }
}

}  // namespace
}  // namespace quarvel::importer
