// The xlsx workbook reader: sheets, cell kinds and number formats, the readers of the second
// spreadsheet engine, and unreadable files.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <zip.h>

#include "importer/importer_exception.h"
#include "importer/sources/xlsx_workbook.h"
#include "xlsx_fixture_support.h"

namespace quarvel::importer::testing {
namespace {

const FormatSettings kSettings;  // decimal separator ",", dates dd/mm/yyyy
const TypedValue kDefault = std::string("défaut");  // what a reader that leaves the result keeps
// A TypedValue in its default state: what the readers write for an absent cell or for text that is
// no number. It differs from kDefault, which a reader leaves untouched.
const TypedValue kNull;

// Every test opens with the same settings, so a number read as text comes back with ',' as its
// decimal separator, as in "-2,7".
std::unique_ptr<Source> Open(const std::string& path) { return OpenWorkbookSource(path, kSettings); }

// The message of the EImporterException that opening `path` raises; "(opened)" when it opens.
std::string OpenFailure(const std::string& path) {
  // The opened source is dropped at once, because only whether opening throws matters. Returning
  // "(opened)" lets a failed EXPECT_EQ show that the file was accepted.
  try {
    Open(path);
  } catch (const EImporterException& e) {
    return e.what();
  }
  return "(opened)";
}

// Row 0 of sheet "Cellules" holds one cell of each kind, column by column (A = 1).
void FillCellKinds(lxw_workbook* workbook) {
  // Columns are 0-based here, as libxlsxwriter takes them, but the test reads them 1-based: the
  // text written at column 0 is read at C = 1.
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Cellules");
  lxw_format* percentCode = workbook_add_format(workbook);
  format_set_num_format(percentCode, "0.0%");
  lxw_format* percentBuiltIn = workbook_add_format(workbook);
  // This format gives only a built-in id and no code string, yet the case "percentage by built-in
  // id" expects 0.5 to read as 50.0.
  format_set_num_format_index(percentBuiltIn, 10);
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* time = workbook_add_format(workbook);
  format_set_num_format(time, "hh:mm");
  lxw_format* quotedLetters = workbook_add_format(workbook);
  // The letters d, a, y and s sit inside quotes, so this is no date format: CellAsDate gives the
  // plain number 3.0.
  format_set_num_format(quotedLetters, "0 \"days\"");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);

  worksheet_write_string(sheet, 0, 0, "12,5", nullptr);
  worksheet_write_number(sheet, 0, 1, -2.7, nullptr);
  worksheet_write_number(sheet, 0, 2, 0.15, percentCode);
  worksheet_write_number(sheet, 0, 3, 0.5, percentBuiltIn);
  // A date is stored as a serial day number. CellAsDate returns it as DateValue{42035}, and
  // CellAsString formats it as 31/01/2015 through kSettings.
  lxw_datetime day{2015, 1, 31, 0, 0, 0};
  worksheet_write_datetime(sheet, 0, 4, &day, date);
  // 0.75 of a day with a time format: the string reader writes a full date and time on serial day
  // 0, "30/12/1899 18:00:00", since 0.75 of 24 hours is 18:00.
  worksheet_write_number(sheet, 0, 5, 0.75, time);
  worksheet_write_number(sheet, 0, 6, 3, quotedLetters);
  worksheet_write_boolean(sheet, 0, 7, 1, nullptr);
  // The reader gets the cached result stored with each formula: -5.4 here and 0.25 in the next
  // cell. There the percent format makes CellAsFloat give 25.0, while CellAsInteger and CellAsDate
  // leave the default.
  worksheet_write_formula_num(sheet, 0, 8, "=B1*2", nullptr, -5.4);
  worksheet_write_formula_num(sheet, 0, 9, "=C1+0.1", percentCode, 0.25);
  worksheet_write_formula_str(sheet, 0, 10, "=\"a\"&\"b\"", nullptr, "ab");
  // A formatted blank is a cell with no value, unlike column M, which has no cell at all. The
  // string reader gives an empty text here but kNull there.
  worksheet_write_blank(sheet, 0, 11, bold);
  // Column 13 (M) has no cell.
  lxw_rich_string_tuple plain{nullptr, const_cast<char*>("Roy")};
  lxw_rich_string_tuple strong{bold, const_cast<char*>("alties")};
  lxw_rich_string_tuple* runs[] = {&plain, &strong, nullptr};
  // The runs array ends with a null pointer, and the reader joins the runs into "Royalties". The
  // const_casts are there only because the tuple's string field is char*.
  worksheet_write_rich_string(sheet, 0, 13, runs, nullptr);
  worksheet_write_string(sheet, 0, 14, "Oui", nullptr);
}

TEST(WorkbookSource, ReadsEachCellKindWithTheFiveReaders) {
  struct Case {
    const char* name;
    // C is 1-based (A = 1), so the cases with 0 and 40 read before the first column and past the
    // last.
    int C;
    TypedValue asString, asFloat, asInteger, asDate, asBoolean;
  };
  // For the number -2.7 the readers give the text "-2,7", the float -2.7, the integer -2 (fraction
  // dropped) and the date -2.7 as a plain double; CellAsBoolean leaves kDefault. For an absent
  // cell every reader writes kNull, except CellAsBoolean, which writes false.
  const Case cases[] = {
      {"text", 1, std::string("12,5"), 12.5, kNull, kNull, false},
      {"number", 2, std::string("-2,7"), -2.7, std::int64_t{-2}, -2.7, kDefault},
      {"percentage by code", 3, std::string("0,15"), 15.0, std::int64_t{0}, 0.15, kDefault},
      {"percentage by built-in id", 4, std::string("0,5"), 50.0, std::int64_t{0}, 0.5, kDefault},
      {"date", 5, std::string("31/01/2015"), kDefault, kDefault, DateValue{42035}, kDefault},
      {"time", 6, std::string("30/12/1899 18:00:00"), kDefault, kDefault, DateValue{0.75}, kDefault},
      {"quoted letters are no date", 7, std::string("3"), 3.0, std::int64_t{3}, 3.0, kDefault},
      {"boolean", 8, std::string("TRUE"), kDefault, kDefault, kDefault, true},
      {"number formula", 9, std::string("-5,4"), -5.4, kDefault, kDefault, kDefault},
      {"percentage formula", 10, std::string("0,25"), 25.0, kDefault, kDefault, kDefault},
      {"text formula", 11, std::string("ab"), std::string("ab"), kDefault, kDefault, kDefault},
      {"blank", 12, std::string(), kDefault, kDefault, kDefault, kDefault},
      {"no cell", 13, kNull, kNull, kNull, kNull, false},
      {"rich text", 14, std::string("Royalties"), kNull, kNull, kNull, false},
      {"text of a boolean", 15, std::string("Oui"), kNull, kNull, kNull, true},
      {"column 0", 0, kNull, kNull, kNull, kNull, false},
      {"past the last column", 40, kNull, kNull, kNull, kNull, false},
  };
  const XlsxFile file(FillCellKinds);
  ASSERT_EQ(file.closed, LXW_NO_ERROR);
  const std::unique_ptr<Source> source = Open(file.path());
  source->SelectTab(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each reader starts from kDefault, so the test can tell a reader that leaves the result
    // untouched from one that writes kNull.
    TypedValue value = kDefault;
    source->CellAsString(0, c.C, 0, value);
    EXPECT_EQ(value, c.asString);
    value = kDefault;
    source->CellAsFloat(0, c.C, 0, value);
    EXPECT_EQ(value, c.asFloat);
    value = kDefault;
    source->CellAsInteger(0, c.C, 0, value);
    EXPECT_EQ(value, c.asInteger);
    value = kDefault;
    source->CellAsDate(0, c.C, 0, value);
    EXPECT_EQ(value, c.asDate);
    value = kDefault;
    source->CellAsBoolean(0, c.C, 0, value);
    EXPECT_EQ(value, c.asBoolean);
  }
}

TEST(WorkbookSource, ReadsSharedAndInlineStringsAlike) {
  // Constant-memory mode writes texts inline, so both the shared-strings table and the inline path
  // are read.
  for (const bool inlineStrings : {false, true}) {
    SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
    const XlsxFile file(
        [](lxw_workbook* workbook) {
          lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Textes");
          worksheet_write_string(sheet, 0, 0, "Période", nullptr);
          worksheet_write_string(sheet, 1, 2, "Artiste « X »", nullptr);
        },
        inlineStrings);
    const std::unique_ptr<Source> source = Open(file.path());
    source->SelectTab(0);
    TypedValue value;
    // The first text, written at row 0, column 0, is read at column 1. The second, written at
    // column 2 of row 1, is read at column 3.
    source->CellAsString(0, 1, 0, value);
    EXPECT_EQ(value, TypedValue(std::string("Période")));
    source->CellAsString(1, 3, 0, value);
    EXPECT_EQ(value, TypedValue(std::string("Artiste « X »")));
  }
}

TEST(WorkbookSource, ListsSheetsWithTheirLastRowAndColumn) {
  const XlsxFile file([](lxw_workbook* workbook) {
    lxw_worksheet* first = workbook_add_worksheet(workbook, "Relevé 2015");
    worksheet_write_string(first, 0, 0, "a", nullptr);
    worksheet_write_number(first, 4, 1, 1, nullptr);
    // The last column covers the whole sheet. Row 0 holds only A and row 4 holds only B, yet
    // LastColumn gives 4 (column D) for both.
    worksheet_write_number(first, 2, 3, 1, nullptr);  // column D, on a row above the last
    workbook_add_worksheet(workbook, "Vide");
    lxw_worksheet* third = workbook_add_worksheet(workbook, "Dernier");
    worksheet_write_string(third, 0, 0, "z", nullptr);
  });
  const std::unique_ptr<Source> source = Open(file.path());
  ASSERT_EQ(source->TabCount(), 3);
  EXPECT_EQ(source->TabName(0), "Relevé 2015");
  EXPECT_EQ(source->TabName(1), "Vide");
  EXPECT_EQ(source->TabName(2), "Dernier");

  source->SelectTab(0);
  // MaxLigne is the 0-based index of the last row. The cell on row 4 gives 4, and the empty sheet
  // gives -1 with LastColumn 0.
  EXPECT_EQ(source->MaxLigne(), 4);
  EXPECT_EQ(source->LastColumn(0), 4);
  EXPECT_EQ(source->LastColumn(4), 4);
  source->SelectTab(1);
  EXPECT_EQ(source->MaxLigne(), -1);
  EXPECT_EQ(source->LastColumn(0), 0);
  source->SelectTab(2);
  EXPECT_EQ(source->MaxLigne(), 0);
  TypedValue value;
  source->CellAsString(0, 1, 0, value);
  EXPECT_EQ(value, TypedValue(std::string("z")));
}

TEST(IsDateTimeFormatCode, LooksForDatePartsOutsideQuotesAndBrackets) {
  struct Case {
    const char* code;
    bool expected;
  };
  // Letters inside brackets or quotes do not count: [Red] holds a d yet is no date, while [h]
  // still counts. The backslash in \\d0 escapes its d.
  const Case cases[] = {
      {"dd/mm/yyyy", true}, {"yyyy", true},        {"hh:mm:ss", true},      {"[h]:mm", true},
      {"MMM-YY", true},     {"General", false},    {"0.00", false},         {"0%", false},
      {"0 \"days\"", false}, {"[Red]0.00", false}, {"\\d0", false},         {"#,##0 [$€-40C]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsDateTimeFormatCode(c.code), c.expected);
  }
}

// A zip archive holding `parts` (name, content).
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : parts) {
    // With freep 0, libzip does not take ownership of the buffer. content must stay alive until
    // zip_close, which reads it, and it does because parts outlives the call.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// The relationship namespace is bound to the prefix rel, so the reader must find rel:id through
// its namespace and not through a fixed prefix.
constexpr const char* kWorkbookXml =
    R"(<workbook xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Feuil1" sheetId="1" rel:id="rId7"/></sheets></workbook>)";
// The target is absolute, so it is taken from the archive root and not from the workbook part's
// folder.
constexpr const char* kRelsXml =
    R"(<Relationships><Relationship Id="rId7" Target="/xl/feuilles/f1.xml"/></Relationships>)";

TEST(WorkbookSource, ReadsHandWrittenPartsWithErrorsAndUnreferencedCells) {
  // The workbook part in another folder, another prefix for the relationship namespace, an absolute
  // target, cells without references (they follow the previous one), an error cell, an inline rich
  // string and rows out of order.
  const TempPath file(".xlsx");
  WriteZip(file.path(), {{"_rels/.rels", R"(<Relationships><Relationship Id="rId1" Target="classeur/livre.xml" )"
                                         R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                                         R"(relationships/officeDocument"/></Relationships>)"},
                         {"classeur/livre.xml", kWorkbookXml},
                         {"classeur/_rels/livre.xml.rels", kRelsXml},
                         {"xl/feuilles/f1.xml",
                          R"(<worksheet><sheetData>)"
                          R"(<row r="7"><c r="C7" t="e"><v>#N/A</v></c><c><v>2.5</v></c></row>)"
                          R"(<row r="2"><c t="inlineStr"><is><r><t>Ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></is></c></row>)"
                          R"(</sheetData></worksheet>)"}});
  const std::unique_ptr<Source> source = Open(file.path());
  ASSERT_EQ(source->TabCount(), 1);
  EXPECT_EQ(source->TabName(0), "Feuil1");
  source->SelectTab(0);
  // Row r="7" is row index 6. It comes before row 2 in the file, yet the last row is still 6.
  EXPECT_EQ(source->MaxLigne(), 6);
  // The second cell of row 7 has no reference and follows C7, so it sits in column D, which is 4.
  EXPECT_EQ(source->LastColumn(6), 4);

  TypedValue value = kDefault;
  // An error cell reads as its text "#N/A", while the float and boolean readers leave the result
  // untouched.
  source->CellAsString(6, 3, 0, value);
  EXPECT_EQ(value, TypedValue(std::string("#N/A")));
  value = kDefault;
  source->CellAsFloat(6, 3, 0, value);
  EXPECT_EQ(value, kDefault);
  value = kDefault;
  source->CellAsBoolean(6, 3, 0, value);
  EXPECT_EQ(value, kDefault);
  source->CellAsFloat(6, 4, 0, value);
  EXPECT_EQ(value, TypedValue(2.5));
  // Row 2's cell has no reference and no earlier cell, so it lands in column A. The rPh run is
  // skipped, and the runs "Ab" and "c" join as "Abc".
  source->CellAsString(1, 1, 0, value);
  EXPECT_EQ(value, TypedValue(std::string("Abc")));
}

TEST(OpenWorkbookSource, NamesTheFileAndWhatIsWrong) {
  const XlsxFile good([](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Feuil1");
    for (int row = 0; row < 200; ++row) worksheet_write_string(sheet, row, 0, "ligne de relevé", nullptr);
  });
  std::ifstream in(good.path(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  const TempPath truncated(".xlsx");
  // Half of a valid archive gets the same message as a file that is not a zip at all.
  std::ofstream(truncated.path(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(OpenFailure(truncated.path()),
            "Classeur illisible \"" + truncated.path() +
                "\" : ce n'est pas une archive zip (fichier tronqué ou d'un autre format)");

  const TempPath text(".xlsx");
  std::ofstream(text.path(), std::ios::binary) << "Label;Montant\nAlpha;1\n";
  EXPECT_EQ(OpenFailure(text.path()),
            "Classeur illisible \"" + text.path() +
                "\" : ce n'est pas une archive zip (fichier tronqué ou d'un autre format)");

  const std::string missing = good.path() + ".absent.xlsx";
  EXPECT_EQ(OpenFailure(missing), "Classeur illisible \"" + missing + "\" : fichier introuvable");

  const TempPath noWorkbook(".xlsx");
  // This archive has neither _rels/.rels nor xl/workbook.xml, and the message names
  // xl/workbook.xml as the missing part.
  WriteZip(noWorkbook.path(), {{"[Content_Types].xml", "<Types/>"}});
  EXPECT_EQ(OpenFailure(noWorkbook.path()),
            "Classeur illisible \"" + noWorkbook.path() + "\" : partie manquante xl/workbook.xml");

  const TempPath badXml(".xlsx");
  WriteZip(badXml.path(), {{"xl/workbook.xml", kWorkbookXml},
                           {"xl/_rels/workbook.xml.rels", kRelsXml},
                           {"xl/feuilles/f1.xml", "<worksheet><sheetData></worksheet>"}});
  // The error comes from Open itself, so sheet parts are parsed while opening. The message names
  // the part and adds the XML parser's own text.
  EXPECT_EQ(OpenFailure(badXml.path()), "Classeur illisible \"" + badXml.path() +
                                            "\" : XML invalide dans xl/feuilles/f1.xml (Start-end tags mismatch)");

  const TempPath xls(".xls");
  // A file starting with these eight bytes gets its own message naming the xls format, not the
  // non-zip one.
  std::ofstream(xls.path(), std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "rest";
  EXPECT_EQ(OpenFailure(xls.path()), "Format xls non pris en charge : \"" + xls.path() + "\"");
}

}  // namespace
}  // namespace quarvel::importer::testing
