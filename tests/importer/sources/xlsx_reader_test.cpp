// The xlsx reader on parts written by hand (what writers may do that our fixtures' writers do not),
// and its errors: each names the file's fault, word for word.
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <zip.h>

#include "importer/importer_exception.h"
#include "importer/sources/workbook_source.h"
#include "importer/sources/xlsx_reader.h"
#include "../xlsx_fixture_support.h"
#include "../../error_message.h"

namespace quarvel::importer::testing {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip archive holding `parts` (name, content), deflated or stored.
void WriteZip(const std::string& path, const Parts& parts, zip_int32_t method = ZIP_CM_DEFLATE) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : parts) {
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

constexpr const char* kWorkbookXml =
    R"(<workbook xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Feuil1" sheetId="1" rel:id="rId7"/></sheets></workbook>)";
constexpr const char* kRelsXml =
    R"(<Relationships><Relationship Id="rId7" Target="/xl/feuilles/f1.xml"/></Relationships>)";

// A one-sheet workbook whose sheet part is `sheetData` inside <worksheet>, with `sharedStrings`.
Parts OneSheet(const std::string& sheetXml, const std::string& sharedStrings = "") {
  Parts parts{{"xl/workbook.xml", kWorkbookXml},
              {"xl/_rels/workbook.xml.rels", kRelsXml},
              {"xl/feuilles/f1.xml", "<worksheet>" + sheetXml + "</worksheet>"}};
  if (!sharedStrings.empty()) parts.emplace_back("xl/sharedStrings.xml", "<sst>" + sharedStrings + "</sst>");
  return parts;
}

Workbook Read(const Parts& parts) {
  const TempPath file(".xlsx");
  WriteZip(file.path(), parts);
  return ReadXlsxWorkbook(file.path());
}

// The message of the WorkbookFormatError that reading `parts` raises.
std::string Failure(const Parts& parts) {
  return MessageOf<WorkbookFormatError>([&] { Read(parts); });
}

TEST(XlsxReader, ReadsWhatWritersMayWriteBeyondOurFixtures) {
  // The workbook part in another folder, another prefix for the relationships, an absolute target
  // with "..", cells and rows without references (they follow the previous one), rows out of order,
  // rich text with a phonetic run, an escaped character, a date cell, a formula without a result,
  // a "str" cell without a formula, a boolean written "true", and empty values (<v/>: no value,
  // except for a text formula, whose result is then the empty text).
  const Workbook workbook = Read(
      {{"_rels/.rels", R"(<Relationships><Relationship Id="rId1" Target="classeur/livre.xml" )"
                       R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"/>)"
                       R"(</Relationships>)"},
       {"classeur/livre.xml", R"(<x:workbook xmlns:x="m" xmlns:rel="r"><x:sheets>)"
                              R"(<x:sheet name="Données" sheetId="4" rel:id="rIdA"/></x:sheets></x:workbook>)"},
       {"classeur/_rels/livre.xml.rels",
        R"(<Relationships><Relationship Id="rIdA" Target="../xl/./feuilles/f1.xml"/>)"
        R"(<Relationship Id="rIdS" Type="http://x/sharedStrings" Target="textes.xml"/></Relationships>)"},
       {"classeur/textes.xml", R"(<sst><si><r><t>Ab</t></r><rPh><t>x</t></rPh><r><t xml:space="preserve">c </t></r></si>)"
                               R"(<si><t>a_x000D_b_x005F_x0041_</t></si></sst>)"},
       {"xl/feuilles/f1.xml",
        R"(<worksheet><sheetData>)"
        R"(<row r="7"><c r="C7" t="e"><v>#N/A</v></c><c><v>2.5</v></c></row>)"
        R"(<row><c t="s"><v>1</v></c><c t="d"><v>2015-01-31T12:00:00</v></c><c><f>NOW()</f></c></row>)"
        R"(<row r="2"><c t="inlineStr"><is><r><t>Ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></is></c>)"
        R"(<c t="s"><v>0</v></c><c t="str"><v>libre</v></c><c t="b"><v>true</v></c>)"
        R"(<c><f>A1</f><v/></c><c><v></v></c><c t="str"><f>""</f><v></v></c></row>)"
        R"(</sheetData></worksheet>)"}});
  ASSERT_EQ(workbook.sheets.size(), 1u);
  const Sheet& sheet = workbook.sheets[0];
  EXPECT_EQ(sheet.name, "Données");
  EXPECT_EQ(sheet.lastRow, 7);
  EXPECT_EQ(sheet.lastColumn, 6);

  struct Case {
    std::int64_t row;
    int column;
    CellKind kind;
    std::string text;  // for texts and errors
    double number;     // for numbers and booleans
  };
  const Case cases[] = {
      {6, 2, CellKind::Error, "#N/A", 0},
      {6, 3, CellKind::Number, "", 2.5},
      {7, 0, CellKind::Text, "a\rb_x0041_", 0},
      {7, 1, CellKind::Number, "", 42035.5},
      {7, 2, CellKind::FormulaEmpty, "", 0},
      {1, 0, CellKind::Text, "Abc", 0},
      {1, 1, CellKind::Text, "Abc ", 0},
      {1, 2, CellKind::Text, "libre", 0},
      {1, 3, CellKind::Boolean, "", 1},
      {1, 4, CellKind::FormulaEmpty, "", 0},
      {1, 5, CellKind::Blank, "", 0},
      {1, 6, CellKind::FormulaText, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << ":" << c.column);
    const Cell* cell = sheet.Find(c.row, c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, c.kind);
    if (cell->HoldsText()) {
      EXPECT_EQ(workbook.TextOf(*cell), c.text);
    } else {
      EXPECT_EQ(cell->value, c.number);
    }
  }
}

TEST(XlsxReader, Reads1904DateCellsAsSerialsOfThatSystem) {
  // A date counts from 1904-01-01 (2015-01-31 is 40573 there, 42035 from 1899-12-30); a time alone
  // is the fraction of a day in either system.
  const Workbook workbook =
      Read({{"xl/workbook.xml", R"(<workbook xmlns:r="r"><workbookPr date1904="true"/>)"
                                R"(<sheets><sheet name="Feuil1" r:id="rId7"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels", kRelsXml},
            {"xl/feuilles/f1.xml", R"(<worksheet><sheetData><row>)"
                                   R"(<c t="d"><v>2015-01-31</v></c><c t="d"><v>2015-01-31T18:00:00</v></c>)"
                                   R"(<c t="d"><v>12:30:00</v></c><c t="d"><v>T06:00Z</v></c>)"
                                   R"(</row></sheetData></worksheet>)"}});
  ASSERT_TRUE(workbook.dateSystem1904);
  const double serials[] = {40573, 40573.75, 12.5 / 24, 0.25};
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(column);
    const Cell* cell = workbook.sheets[0].Find(0, column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, CellKind::Number);
    EXPECT_DOUBLE_EQ(cell->value, serials[column]);
  }
  EXPECT_EQ(workbook.DateSerial(workbook.sheets[0].Find(0, 0)->value), 42035);
}

TEST(XlsxReader, NamesWhatIsWrongInTheParts) {
  struct Case {
    const char* name;
    Parts parts;
    std::string message;
  };
  const Case cases[] = {
      {"no workbook part", {{"[Content_Types].xml", "<Types/>"}}, "partie manquante xl/workbook.xml"},
      {"ill-formed sheet", OneSheet("<sheetData><row></sheetData>"),
       "XML invalide dans xl/feuilles/f1.xml (balise </sheetData> au lieu de </row>)"},
      {"ill-formed workbook", {{"xl/workbook.xml", "<workbook><sheets></workbook>"}},
       "XML invalide dans xl/workbook.xml (Start-end tags mismatch)"},
      {"sheet without relationship",
       {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="Feuil1" r:id="rId9"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", kRelsXml}},
       "feuille \"Feuil1\" sans partie dans le classeur"},
      {"missing sheet part", {{"xl/workbook.xml", kWorkbookXml}, {"xl/_rels/workbook.xml.rels", kRelsXml}},
       "partie manquante xl/feuilles/f1.xml"},
      {"dimension past the grid", OneSheet(R"(<dimension ref="A1:XFE5"/><sheetData/>)"),
       "feuille \"Feuil1\" : dimension déclarée de 5 lignes et 16385 colonnes, au-delà de la grille (1048576 "
       "lignes, 16384 colonnes)"},
      {"row past the grid", OneSheet(R"(<dimension ref="A1:B1048577"/><sheetData/>)"),
       "feuille \"Feuil1\" : dimension déclarée de 1048577 lignes et 2 colonnes, au-delà de la grille (1048576 "
       "lignes, 16384 colonnes)"},
      // Places past the grid are named as the file writes them, however large.
      {"cell past the grid", OneSheet(R"(<sheetData><row><c r="A99999999999"><v>1</v></c></row></sheetData>)"),
       "feuille \"Feuil1\" : cellule ligne 99999999999 colonne 1 hors de la grille (1048576 lignes, 16384 colonnes "
       "au plus)"},
      {"cell row past a 64-bit integer",
       OneSheet(R"(<sheetData><row><c r="B0123456789012345678901234"><v>1</v></c></row></sheetData>)"),
       "feuille \"Feuil1\" : cellule ligne 123456789012345678901234 colonne 2 hors de la grille (1048576 lignes, "
       "16384 colonnes au plus)"},
      {"column past the grid", OneSheet(R"(<sheetData><row><c r="ZZZZZ1"><v>1</v></c></row></sheetData>)"),
       "feuille \"Feuil1\" : cellule ligne 1 colonne 12356630 hors de la grille (1048576 lignes, 16384 colonnes "
       "au plus)"},
      {"row element past the grid", OneSheet(R"(<sheetData><row r="1048577"/></sheetData>)"),
       "feuille \"Feuil1\" : ligne 1048577 hors de la grille (1048576 lignes au plus)"},
      {"row element far past the grid", OneSheet(R"(<sheetData><row r="99999999999"/></sheetData>)"),
       "feuille \"Feuil1\" : ligne 99999999999 hors de la grille (1048576 lignes au plus)"},
      {"dimension far past the grid", OneSheet(R"(<dimension ref="A1:C99999999999"/><sheetData/>)"),
       "feuille \"Feuil1\" : dimension déclarée de 99999999999 lignes et 3 colonnes, au-delà de la grille (1048576 "
       "lignes, 16384 colonnes)"},
      {"number", OneSheet(R"(<sheetData><row r="2"><c r="B2"><v>1,5</v></c></row></sheetData>)"),
       "feuille \"Feuil1\", cellule B2 : nombre invalide \"1,5\""},
      {"shared string",
       OneSheet(R"(<sheetData><row><c r="AB1" t="s"><v>1</v></c></row></sheetData>)", "<si><t>a</t></si>"),
       "feuille \"Feuil1\", cellule AB1 : chaîne partagée \"1\" inexistante (1 chaînes)"},
      {"boolean", OneSheet(R"(<sheetData><row><c r="A1" t="b"><v>2</v></c></row></sheetData>)"),
       "feuille \"Feuil1\", cellule A1 : booléen invalide \"2\""},
      {"date", OneSheet(R"(<sheetData><row><c r="A1" t="d"><v>2015-02-30</v></c></row></sheetData>)"),
       "feuille \"Feuil1\", cellule A1 : date invalide \"2015-02-30\""},
      {"type", OneSheet(R"(<sheetData><row><c r="A1" t="x"><v>1</v></c></row></sheetData>)"),
       "feuille \"Feuil1\", cellule A1 : type de cellule inconnu \"x\""},
      {"shared strings", OneSheet("<sheetData/>", "<si><t>a</si>"),
       "XML invalide dans xl/sharedStrings.xml (balise </si> au lieu de </t>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Failure(c.parts), c.message);
  }
}

TEST(XlsxReader, RefusesAPartReadWholePastItsLimit) {
  // 80 MiB of spaces compress to a few hundred KiB; the styles part is read whole, so it has a limit.
  Parts parts = OneSheet("<sheetData/>");
  parts.emplace_back("xl/styles.xml", "<styleSheet>" + std::string(std::size_t{80} << 20, ' ') + "</styleSheet>");
  EXPECT_EQ(Failure(parts), "partie trop volumineuse xl/styles.xml (plus de 67108864 octets)");
}

TEST(ReadWorkbookFile, NamesTheFileAndWhatIsWrongWithIt) {
  const XlsxFile good([](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Feuil1");
    for (int row = 0; row < 200; ++row) worksheet_write_string(sheet, row, 0, "ligne de relevé", nullptr);
  });
  std::ifstream in(good.path(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const TempPath truncated(".xlsx");
  std::ofstream(truncated.path(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const TempPath text(".xlsx");
  std::ofstream(text.path(), std::ios::binary) << "Label;Montant\nAlpha;1\n";
  const std::string missing = good.path() + ".absent.xlsx";
  const TempPath badXls(".xls");
  std::ofstream(badXls.path(), std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "rest";

  const std::string notZip = "ce n'est pas une archive zip (fichier tronqué ou d'un autre format)";
  const std::pair<std::string, std::string> cases[] = {
      {truncated.path(), notZip},
      {text.path(), notZip},
      {missing, "fichier introuvable"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    try {
      ReadWorkbookFile(path);
      ADD_FAILURE() << "no exception";
    } catch (const EImporterException& e) {
      EXPECT_EQ(std::string(e.what()), "Classeur illisible \"" + path + "\" : " + reason);
    }
  }
  // A damaged xls goes to the xls reader, whose reason follows the file's name.
  try {
    ReadWorkbookFile(badXls.path());
    ADD_FAILURE() << "no exception";
  } catch (const EImporterException& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Classeur illisible \"" + badXls.path() + "\" : ")) << e.what();
  }
}

TEST(ReadWorkbookFile, SendsABareBiffStreamToTheXlsReader) {
  // Old exporters write the BIFF record stream as the file itself, without the compound file: each
  // stream is a BOF record (whose identifier or version field gives the BIFF version) then EOF.
  const std::string eof("\x0A\x00\x00\x00", 4);
  const std::string fixtures = std::string(QUARVEL_FIXTURES_DIR) + "/xls/";
  struct Case {
    const char* name;
    std::string bytes;     // the file, or empty for the fixture
    std::string fixture;   // a stream gnumeric wrote, taken out of its compound file
    std::string format;
  };
  const Case cases[] = {
      {"BIFF2", std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8) + eof, "", "BIFF2 (Excel 2.x)"},
      {"BIFF3", std::string("\x09\x02\x06\x00\x00\x03\x10\x00\x00\x00", 10) + eof, "", "BIFF3 (Excel 3.0)"},
      {"BIFF4", std::string("\x09\x04\x06\x00\x00\x04\x10\x00\x00\x00", 10) + eof, "", "BIFF4 (Excel 4.0)"},
      {"BIFF5", std::string("\x09\x08\x08\x00\x00\x05\x10\x00\x00\x00\x00\x00", 12) + eof, "",
       "BIFF5 (Excel 5.0/95)"},
      {"BIFF5 by gnumeric", "", fixtures + "bare-biff5-gnumeric.xls", "BIFF5 (Excel 5.0/95)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempPath written(".xls");
    if (c.fixture.empty()) std::ofstream(written.path(), std::ios::binary) << c.bytes;
    const std::string path = c.fixture.empty() ? written.path() : c.fixture;
    try {
      ReadWorkbookFile(path);
      ADD_FAILURE() << "no exception";
    } catch (const EImporterException& e) {
      EXPECT_EQ(std::string(e.what()), "Classeur illisible \"" + path + "\" : format " + c.format +
                                           " non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu");
    }
  }
  // A bare BIFF8 stream is read: the cells workbook's stream as gnumeric wrote it.
  const Workbook bare = ReadWorkbookFile(fixtures + "bare-biff8-gnumeric.xls");
  ASSERT_EQ(bare.sheets.size(), 5u);
  EXPECT_EQ(bare.sheets[0].name, "Relevé");
  const Cell* label = bare.sheets[0].Find(2, 0);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(bare.TextOf(*label), "Éditions Ökö");
}

// The bytes of a zip archive, with the fields of one entry's local and central headers at hand.
struct ZipBytes {
  std::string bytes;

  explicit ZipBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Save(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes; }

  // Offsets of the local header and of the central header of the entry `name`.
  std::pair<std::size_t, std::size_t> Headers(const std::string& name) const {
    const std::size_t local = bytes.find(std::string("PK\x03\x04", 4));
    std::size_t at = local;
    while (at != std::string::npos && bytes.compare(at + 30, name.size(), name) != 0) {
      at = bytes.find(std::string("PK\x03\x04", 4), at + 4);
    }
    std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    while (central != std::string::npos && bytes.compare(central + 46, name.size(), name) != 0) {
      central = bytes.find(std::string("PK\x01\x02", 4), central + 4);
    }
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(central, std::string::npos);
    return {at, central};
  }
  std::uint32_t Field(std::size_t offset) const {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
  }
  void SetField(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
  }
  // Adds `delta` to the entry's checksum (what = 0), compressed size (4) or size (8), in both headers.
  void Shift(const std::string& name, std::size_t what, std::int64_t delta) {
    const auto [local, central] = Headers(name);
    SetField(local + 14 + what, static_cast<std::uint32_t>(Field(local + 14 + what) + delta));
    SetField(central + 16 + what, static_cast<std::uint32_t>(Field(central + 16 + what) + delta));
  }
  // Flips the bits of the entry's byte at `fraction` of its compressed data.
  void Damage(const std::string& name, double fraction) {
    const std::size_t local = Headers(name).first;
    const std::size_t data = local + 30 + (Field(local + 26) & 0xFFFF) + (Field(local + 28) & 0xFFFF);
    bytes[data + static_cast<std::size_t>(Field(local + 18) * fraction)] ^= '\xFF';
  }
};

TEST(XlsxReader, NamesTheDamageOfAPartOrReadsItsCellsWhole) {
  // A sheet and parts read whole, large enough to be deflated into several blocks, then damaged on
  // disk. A damage that the reader meets is named; a sheet is read up to the end of its cells, so a
  // damage that only its checksum or its last bytes show leaves every cell read.
  std::string rows;
  for (int row = 1; row <= 2000; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
            std::to_string(row * 7919 % 10007) + "</v></c></row>";
  }
  const std::string sheet = "xl/feuilles/f1.xml";
  Parts parts = OneSheet("<sheetData>" + rows + "</sheetData>");
  parts.emplace_back("xl/styles.xml", "<styleSheet>" + std::string(5000, ' ') + "</styleSheet>");
  struct Case {
    const char* name;
    std::function<void(ZipBytes&)> damage;
    std::string message;  // empty when every cell is read
  };
  const Case cases[] = {
      {"sheet data damaged", [&](ZipBytes& zip) { zip.Damage(sheet, 0.5); },
       "XML invalide dans xl/feuilles/f1.xml (attribut sans valeur dans la balise <c>)"},
      {"sheet data cut short", [&](ZipBytes& zip) { zip.Shift(sheet, 4, -100); },
       "partie illisible xl/feuilles/f1.xml (CRC error)"},
      {"styles checksum wrong", [&](ZipBytes& zip) { zip.Shift("xl/styles.xml", 0, 1); },
       "partie illisible xl/styles.xml (CRC error)"},
      {"workbook data damaged", [&](ZipBytes& zip) { zip.Damage("xl/workbook.xml", 0.3); },
       "partie illisible xl/workbook.xml (CRC error)"},
      {"sheet checksum wrong", [&](ZipBytes& zip) { zip.Shift(sheet, 0, 1); }, ""},
      {"sheet size one byte short", [&](ZipBytes& zip) { zip.Shift(sheet, 8, -1); }, ""},
      {"sheet size one byte long", [&](ZipBytes& zip) { zip.Shift(sheet, 8, 1); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempPath file(".xlsx");
    WriteZip(file.path(), parts);
    ZipBytes zip(file.path());
    c.damage(zip);
    zip.Save(file.path());
    if (!c.message.empty()) {
      EXPECT_EQ(MessageOf<WorkbookFormatError>([&] { ReadXlsxWorkbook(file.path()); }), c.message);
      continue;
    }
    const Workbook workbook = ReadXlsxWorkbook(file.path());
    ASSERT_EQ(workbook.sheets.size(), 1u);
    EXPECT_EQ(workbook.sheets[0].lastRow, 1999);
    const Cell* last = workbook.sheets[0].Find(1999, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value, 2000 * 7919 % 10007);
  }
}

TEST(XlsxReader, ReadsStoredPartsAsDeflatedOnes) {
  // Parts stored without compression take another way through the reader than deflated ones.
  const Parts parts = OneSheet(R"(<sheetData><row><c t="s"><v>1</v></c><c><v>2.5</v></c></row>)"
                               R"(<row r="3"><c r="B3" t="s"><v>0</v></c></row></sheetData>)",
                               "<si><t>Éditions Ökö</t></si><si><t>Label 0001</t></si>");
  for (const zip_int32_t method : {ZIP_CM_DEFLATE, ZIP_CM_STORE}) {
    SCOPED_TRACE(method);
    const TempPath file(".xlsx");
    WriteZip(file.path(), parts, method);
    const Workbook workbook = ReadXlsxWorkbook(file.path());
    ASSERT_EQ(workbook.sheets.size(), 1u);
    const Sheet& sheet = workbook.sheets[0];
    ASSERT_NE(sheet.Find(0, 0), nullptr);
    ASSERT_NE(sheet.Find(0, 1), nullptr);
    ASSERT_NE(sheet.Find(2, 1), nullptr);
    EXPECT_EQ(workbook.TextOf(*sheet.Find(0, 0)), "Label 0001");
    EXPECT_EQ(sheet.Find(0, 1)->value, 2.5);
    EXPECT_EQ(workbook.TextOf(*sheet.Find(2, 1)), "Éditions Ökö");
  }
}

}  // namespace
}  // namespace quarvel::importer::testing
