// The xls (BIFF8) reader: real workbooks written by gnumeric and LibreOffice (sheets, cell kinds,
// formula results, number formats, 1904 dates, shared strings cut by CONTINUE records), record
// streams built in memory for what those writers never produce, and damaged or unsupported files.
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "importer/sources/xls_reader.h"
#include "xls_test_support.h"
#include "../../error_message.h"

namespace quarvel::importer::testing {
namespace {

// Fixture files live in the xls directory under the build-defined QUARVEL_FIXTURES_DIR.
const std::string kXlsFixtures = std::string(QUARVEL_FIXTURES_DIR) + "/xls/";

// The cell at (row, column) of `sheet`; fails the test when there is none.
const Cell& At(const Sheet& sheet, std::int64_t row, int column) {
  const Cell* cell = sheet.Find(row, column);
  // Throws rather than asserting because it returns a reference; gtest reports the uncaught
  // exception as a failure of the running test.
  if (cell == nullptr) throw std::runtime_error("no cell at " + std::to_string(row) + "," + std::to_string(column));
  return *cell;
}

// Repeats a piece of UTF-8: Utf8Repeat("é", 3) gives 6 bytes, matching texts the reader decodes
// into UTF-8.
std::string Utf8Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The reason ReadXlsWorkbookBytes gives for `bytes`.
std::string XlsFailure(Bytes bytes) {
  // The message of the WorkbookFormatError thrown; the error test below expects "(no error)" when
  // reading succeeds.
  return MessageOf<WorkbookFormatError>([&] { ReadXlsWorkbookBytes(std::move(bytes)); });
}

class XlsFixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(XlsFixtureTest, ReadsSheetsCellKindsAndFormats) {
  // The parameter names the writer: "gnumeric" opens cells-gnumeric.xls.
  const Workbook book = ReadXlsWorkbook(kXlsFixtures + "cells-" + GetParam() + ".xls");
  ASSERT_EQ(book.sheets.size(), 5u);
  EXPECT_EQ(book.sheets[0].name, "Relevé");
  EXPECT_EQ(book.sheets[1].name, "Formules");
  EXPECT_EQ(book.sheets[2].name, "Vide");
  EXPECT_EQ(book.sheets[3].name, "Graphique") << "a chart sheet is listed";
  EXPECT_EQ(book.sheets[4].name, "Cachée €") << "a hidden sheet is listed, its UTF-16 name read";
  // The empty sheet and the chart sheet are listed but hold no cells.
  EXPECT_TRUE(book.sheets[2].cells.empty());
  EXPECT_TRUE(book.sheets[3].cells.empty());
  EXPECT_EQ(book.TextOf(At(book.sheets[4], 0, 0)), "caché");
  EXPECT_FALSE(book.dateSystem1904);

  const Sheet& cells = book.sheets[0];
  // Last indexes in use, counted from 0: cells reach column 5 and row 6.
  EXPECT_EQ(cells.lastColumn, 5);
  EXPECT_EQ(cells.lastRow, 6);
  EXPECT_EQ(book.TextOf(At(cells, 2, 0)), "Éditions Ökö");
  EXPECT_EQ(book.TextOf(At(cells, 4, 0)), "Ελληνικά 中文 😀");
  EXPECT_EQ(book.TextOf(At(cells, 3, 0)), "  espaces  ");
  EXPECT_EQ(book.TextOf(At(cells, 6, 2)), "après une ligne vide");
  EXPECT_EQ(At(cells, 2, 1).kind, CellKind::Number);
  EXPECT_EQ(At(cells, 2, 1).value, -2.7);
  EXPECT_EQ(At(cells, 2, 4).value, 123456789);
  EXPECT_EQ(At(cells, 3, 4).value, 1e20);
  EXPECT_EQ(At(cells, 4, 4).value, -1000000);

  struct FormatCase {
    int row, column;
    bool percent, dateTime;
  };
  // Rows 1 to 3 hold percent formats in column 2 and date formats in column 3; (1,4) and (1,1)
  // check that plain numbers are neither.
  for (const FormatCase& c : {FormatCase{1, 2, true, false}, FormatCase{2, 2, true, false}, FormatCase{3, 2, true, false},
                              FormatCase{1, 3, false, true}, FormatCase{2, 3, false, true}, FormatCase{3, 3, false, true},
                              FormatCase{1, 4, false, false}, FormatCase{1, 1, false, false}}) {
    SCOPED_TRACE(fmt::format("row {} column {}", c.row, c.column));
    const NumberFormat& format = book.FormatOf(At(cells, c.row, c.column));
    EXPECT_EQ(format.code.find('%') != std::string::npos, c.percent) << format.code;
    EXPECT_EQ(format.dateTime, c.dateTime) << format.code;
  }
  // Serials count days in the 1900 system, since dateSystem1904 is false here.
  EXPECT_EQ(At(cells, 1, 3).value, 42035) << "31/01/2015";
  // 13:45 is 13.75 hours, so 13.75 / 24 of a day is added to the date's serial.
  EXPECT_NEAR(At(cells, 2, 3).value, 42429 + 13.75 / 24, 1e-9) << "29/02/2016 13:45";

  // A boolean may be written as a constant or, by LibreOffice, as the formula TRUE().
  EXPECT_EQ(At(cells, 1, 5).value, 1);
  EXPECT_EQ(At(cells, 2, 5).value, 0);
  EXPECT_TRUE(At(cells, 1, 5).kind == CellKind::Boolean || At(cells, 1, 5).kind == CellKind::FormulaBoolean);
  EXPECT_EQ(At(cells, 3, 5).kind, CellKind::Blank);
  EXPECT_EQ(At(cells, 4, 5).kind, CellKind::Blank);
  // Row 5 is the empty row before the text in row 6, so no cell is stored for it.
  EXPECT_EQ(cells.Find(5, 0), nullptr);

  const Sheet& formulas = book.sheets[1];
  EXPECT_EQ(At(formulas, 1, 0).kind, CellKind::FormulaNumber);
  EXPECT_EQ(At(formulas, 1, 0).value, 2.5);
  EXPECT_EQ(At(formulas, 1, 1).kind, CellKind::FormulaText);
  EXPECT_EQ(book.TextOf(At(formulas, 1, 1)), "abcdéf");
  EXPECT_EQ(At(formulas, 1, 2).kind, CellKind::FormulaBoolean);
  EXPECT_EQ(At(formulas, 1, 2).value, 1);
  EXPECT_EQ(At(formulas, 2, 2).value, 0);
  EXPECT_EQ(At(formulas, 1, 3).kind, CellKind::FormulaError);
  EXPECT_EQ(book.TextOf(At(formulas, 1, 3)), "#DIV/0!");
  EXPECT_EQ(book.TextOf(At(formulas, 1, 6)), "#N/A");
  EXPECT_EQ(book.TextOf(At(formulas, 2, 3)), "#VALUE!");
  // ="" is an empty text result to gnumeric (a STRING record) and an empty result to LibreOffice.
  const Cell& empty = At(formulas, 1, 4);
  // Either kind is accepted because the two writers store ="" differently; both must read back as
  // empty text.
  EXPECT_TRUE(empty.kind == CellKind::FormulaEmpty || empty.kind == CellKind::FormulaText);
  EXPECT_EQ(book.TextOf(empty), "");
  EXPECT_EQ(At(formulas, 1, 5).kind, CellKind::FormulaNumber);
  EXPECT_NE(book.FormatOf(At(formulas, 1, 5)).code.find('%'), std::string::npos);
  // 301 characters, more than 255, ending in a character outside Latin-1.
  EXPECT_EQ(book.TextOf(At(formulas, 2, 1)), std::string(300, 'x') + "€");
  EXPECT_EQ(At(formulas, 7, 0).value, 10);
}

TEST_P(XlsFixtureTest, Reads1904Dates) {
  const Workbook book = ReadXlsWorkbook(kXlsFixtures + "dates1904-" + GetParam() + ".xls");
  EXPECT_TRUE(book.dateSystem1904);
  const Sheet& sheet = book.sheets.at(0);
  // The two date systems are 1462 days apart: 42035 - 1462 = 40573 is stored, and DateSerial adds
  // the 1462 back.
  EXPECT_EQ(At(sheet, 1, 0).value, 42035 - 1462) << "31/01/2015 counted from 1904";
  EXPECT_EQ(book.DateSerial(At(sheet, 1, 0).value), 42035);
  EXPECT_EQ(At(sheet, 2, 0).value, 1);
  EXPECT_TRUE(book.FormatOf(At(sheet, 1, 0)).dateTime);
  EXPECT_EQ(At(sheet, 3, 0).value, 100);
}

TEST_P(XlsFixtureTest, ReadsSharedStringsCutByContinueRecords) {
  const Workbook book = ReadXlsWorkbook(kXlsFixtures + "sst-" + GetParam() + ".xls");
  const Sheet& sheet = book.sheets.at(0);
  // 9003 characters, so this only passes if the reader joins the string across the records it was
  // cut into.
  EXPECT_EQ(book.TextOf(At(sheet, 0, 1)), Utf8Repeat("é", 9000) + "fin");
  EXPECT_EQ(book.TextOf(At(sheet, 1, 1)), Utf8Repeat("Ω", 3000) + std::string(3000, 'a'));
  std::string mixed;
  // Every seventh character, starting at i = 0, is "ĳ", which is outside Latin-1. The string
  // therefore cannot be stored compressed as a whole. The other characters cycle through A to Z.
  for (int i = 0; i < 6000; ++i) mixed += i % 7 != 0 ? std::string(1, static_cast<char>('A' + i % 26)) : "ĳ";
  EXPECT_EQ(book.TextOf(At(sheet, 2, 1)), mixed);
  EXPECT_EQ(book.TextOf(At(sheet, 3, 1)), "normal rouge gras fin");
  // The first, middle and last of 300 rows of shared strings, spread across the table.
  for (int row : {0, 150, 299}) {
    EXPECT_EQ(book.TextOf(At(sheet, row, 0)), fmt::format("Chaîne numéro {:04d} - texte partagé", row));
    EXPECT_EQ(book.TextOf(At(sheet, row, 2)), fmt::format("riche {} gras € suite", row));
  }
}

// Runs the three parameterized tests above once for each writer's fixtures.
INSTANTIATE_TEST_SUITE_P(Writers, XlsFixtureTest, ::testing::Values("gnumeric", "libreoffice"));

TEST(XlsFixtureTest, ReadsRichTextsCutIntoContinueRecordsByGnumeric) {
  // gnumeric writes a rich text as an RSTRING record and cuts a long one into CONTINUE records where
  // the record is full, a UTF-16 character included; the cells after it are read as usual.
  const Workbook book = ReadXlsWorkbook(kXlsFixtures + "rich-gnumeric.xls");
  const Sheet& sheet = book.sheets.at(0);
  EXPECT_EQ(book.TextOf(At(sheet, 0, 0)), "avant");
  EXPECT_EQ(book.TextOf(At(sheet, 1, 0)), std::string(9000, 'a') + "b");
  EXPECT_EQ(book.TextOf(At(sheet, 2, 0)), Utf8Repeat("Ω", 5000) + "b");
  EXPECT_EQ(book.TextOf(At(sheet, 3, 0)), "après");
  EXPECT_EQ(At(sheet, 3, 1).value, 12.5);
  // The four texts and the number make five cells, so nothing inside the CONTINUE records was
  // taken for a cell.
  EXPECT_EQ(sheet.cells.size(), 5u);
}

// ---- record streams built in memory ----

// One worksheet "S" holding `records`, read back.
Workbook ReadSheet(const std::vector<BiffRecord>& globals, const std::vector<BiffRecord>& records) {
  // `globals` is the workbook-global record list handed to BiffStream, such as an SST. XlsBytes
  // wraps the stream in a compound file.
  return ReadXlsWorkbookBytes(XlsBytes(BiffStream(globals, {{"S", records}})));
}

// Each char16_t unit goes through PutU16, so a surrogate pair stays as two units.
Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) PutU16(out, c);
  return out;
}

TEST(XlsRecordTest, SharedStringChangesEncodingAtEachContinue) {
  // One string of 8 UTF-16 units: "ab" compressed in the SST, "€Ω" in UTF-16 in the first CONTINUE,
  // "cd" compressed in the second, then a surrogate pair cut between two CONTINUE records (its
  // halves in UTF-16 each); then a second string with rich runs and a phonetic block, both cut.
  Bytes sst;
  // Total and unique string counts, both 2.
  PutU32(sst, 2);
  PutU32(sst, 2);
  // The first string's length in UTF-16 units: 2 + 2 + 2 + 2 = 8, spread over the SST and four
  // CONTINUE records.
  PutU16(sst, 8);
  // Option byte 0: the first characters are compressed, one byte each.
  sst.push_back(0x00);
  sst.insert(sst.end(), {'a', 'b'});
  // Each CONTINUE that resumes the characters opens with its own option byte; 0x01 switches to
  // UTF-16 here.
  Bytes c1 = {0x01};
  const Bytes euroOmega = Utf16(u"€Ω");
  c1.insert(c1.end(), euroOmega.begin(), euroOmega.end());
  Bytes c2 = {0x00, 'c', 'd'};
  Bytes c3 = {0x01};
  PutU16(c3, 0xD83D);
  Bytes c4 = {0x01};
  // The halves 0xD83D and 0xDE00 must be rejoined into one character across the record cut.
  PutU16(c4, 0xDE00);
  // Second string: 3 characters, rich (2 runs) and phonetic (6 bytes).
  PutU16(c4, 3);
  // The second string's option byte, whose flags announce the run count and phonetic size that
  // follow.
  c4.push_back(0x0C);
  PutU16(c4, 2);
  PutU32(c4, 6);
  // Two runs take 8 bytes: 3 here and 5 in the next record, where the reader must not take the
  // first byte for an option byte.
  c4.insert(c4.end(), {'x', 'y', 'z', 0, 0, 1});  // characters, then the first run's first 3 bytes
  Bytes c5 = {0, 4, 0, 1, 0, 0xAA, 0xBB};          // runs continue without an option byte
  // 0xAA 0xBB plus these 4 bytes make the 6 phonetic bytes; all must be skipped for the table to
  // end where it should.
  Bytes c6 = {0xCC, 0xDD, 0xEE, 0xFF};             // the phonetic block's end
  const std::vector<BiffRecord> globals = {{0x00FC, sst}, {0x003C, c1}, {0x003C, c2}, {0x003C, c3},
                                           {0x003C, c4},  {0x003C, c5}, {0x003C, c6}};
  const Workbook book = ReadSheet(globals, {LabelSst(0, 0, 0), LabelSst(0, 1, 1)});
  EXPECT_EQ(book.TextOf(At(book.sheets[0], 0, 0)), "ab€Ωcd😀");
  // Only the characters come back; the runs and phonetic bytes are skipped.
  EXPECT_EQ(book.TextOf(At(book.sheets[0], 0, 1)), "xyz");
}

TEST(XlsRecordTest, CellTextsCutIntoContinueRecordsEitherWay) {
  // A LABEL or RSTRING too long for its record goes on in CONTINUE records: straight on (as gnumeric
  // writes them) or with an option byte at each cut inside the characters (as in shared strings).
  // A NUMBER follows each, read at its place.
  const auto text = [](std::uint16_t id, std::uint16_t count, std::uint8_t options, Bytes characters) {
    Bytes body = CellHeader(0, 0);
    PutU16(body, count);
    body.push_back(options);
    body.insert(body.end(), characters.begin(), characters.end());
    return BiffRecord{id, body};
  };
  const auto bytes = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // A run count of 1, followed by that run.
  const Bytes oneRun = {1, 0, 2, 0, 1, 0};  // one formatting run: from character 2, font 1
  struct Case {
    const char* name;
    std::vector<BiffRecord> records;
    std::string expected;
  };
  // In the second case 0xA9 ends the record and 0x03 opens the CONTINUE; together they form the
  // unit 0x03A9, Ω. In the option-byte cases, the first byte of each CONTINUE sets the encoding of
  // the characters after it.
  const std::vector<Case> cases = {
      {"LABEL straight on", {text(0x0204, 6, 0x00, {'a', 'b', 'c'}), {0x003C, {'d', 'e', 'f'}}}, "abcdef"},
      {"RSTRING straight on, a UTF-16 unit cut in two",
       {text(0x00D6, 2, 0x01, {0xA9}), {0x003C, bytes({{0x03}, Utf16(u"é"), oneRun})}}, "Ωé"},
      {"RSTRING straight on over two CONTINUE records",
       {text(0x00D6, 5, 0x00, {'a', 'b'}), {0x003C, {'c', 'd'}}, {0x003C, bytes({{'e'}, oneRun})}}, "abcde"},
      {"LABEL with option bytes",
       {text(0x0204, 5, 0x00, {'a', 'b'}), {0x003C, bytes({{0x01}, Utf16(u"€Ω")})}, {0x003C, {0x00, 'c'}}},
       "ab€Ωc"},
      {"RSTRING with an option byte", {text(0x00D6, 4, 0x01, Utf16(u"€")), {0x003C, bytes({{0x00, 'x', 'y', 'z'}, oneRun})}},
       "€xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BiffRecord> records = c.records;
    // The trailing NUMBER checks that reading resumes at the right record after the text and its
    // runs.
    records.push_back(Number(0, 1, 7));
    const Workbook book = ReadSheet({}, records);
    EXPECT_EQ(book.TextOf(At(book.sheets[0], 0, 0)), c.expected);
    EXPECT_EQ(At(book.sheets[0], 0, 1).value, 7);
    // Exactly two cells: no CONTINUE record became a cell of its own.
    EXPECT_EQ(book.sheets[0].cells.size(), 2u);
  }
}

TEST(XlsRecordTest, RkNumbersAndMultipleCells) {
  struct Case {
    std::uint32_t rk;
    double expected;
  };
  // Keeps the high 32 bits of the double. For 0.5 and 1234.5 the low 32 bits are zero and the two
  // lowest kept bits are clear, so nothing is lost. OR-ing 1 then asks for a division by 100:
  // 1234.5 / 100 = 12.345.
  const auto floatRk = [](double v) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v) >> 32); };
  // Bit 1 marks an integer held in the upper 30 bits and bit 0 a division by 100: 12345 << 2 | 3
  // reads as 123.45. -536870912 is -2^29, the lowest a 30-bit signed field holds.
  const std::vector<Case> cases = {
      {42u << 2 | 2, 42},                                             // integer
      {static_cast<std::uint32_t>(-5) << 2 | 2, -5},                  // negative integer
      {12345u << 2 | 3, 123.45},                                      // integer / 100
      {floatRk(0.5), 0.5},                                            // high half of a double
      {floatRk(1234.5) | 1, 12.345},                                  // double / 100
      {static_cast<std::uint32_t>(-536870912) << 2 | 2, -536870912},  // smallest integer
  };
  std::vector<BiffRecord> records;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // One RK record per case, in row i, column 0.
    Bytes body = CellHeader(static_cast<std::uint16_t>(i), 0, 0);
    PutU32(body, cases[i].rk);
    records.push_back({0x027E, body});
  }
  // MULRK at row 10, columns 2 to 4; MULBLANK at row 11, columns 1 to 3.
  Bytes mulrk;
  // The MULRK body holds the row and the first column, then an XF index and an RK value for each
  // column, then the last column.
  PutU16(mulrk, 10);
  PutU16(mulrk, 2);
  for (std::uint32_t v : {1u, 2u, 3u}) {
    PutU16(mulrk, 0);
    // Values 1, 2 and 3 land in columns 2, 3 and 4, so each column holds column - 1.
    PutU32(mulrk, v << 2 | 2);
  }
  PutU16(mulrk, 4);
  records.push_back({0x00BD, mulrk});
  Bytes mulblank;
  // The MULBLANK body holds the row and the first column, then one XF index for each column, then
  // the last column.
  PutU16(mulblank, 11);
  PutU16(mulblank, 1);
  for (int i = 0; i < 3; ++i) PutU16(mulblank, 0);
  PutU16(mulblank, 3);
  records.push_back({0x00BE, mulblank});

  const Workbook book = ReadSheet({}, records);
  const Sheet& sheet = book.sheets[0];
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // EXPECT_DOUBLE_EQ is used because 123.45 and 12.345 come from a division and need not equal a
    // literal bit for bit.
    EXPECT_DOUBLE_EQ(At(sheet, static_cast<std::int64_t>(i), 0).value, cases[i].expected);
  }
  for (int column : {2, 3, 4}) EXPECT_EQ(At(sheet, 10, column).value, column - 1);
  // Column 5 is past the record's last column, 4, so no extra cell appears.
  EXPECT_EQ(sheet.Find(10, 5), nullptr);
  for (int column : {1, 2, 3}) EXPECT_EQ(At(sheet, 11, column).kind, CellKind::Blank);
  EXPECT_EQ(sheet.Find(11, 4), nullptr);
}

TEST(XlsRecordTest, FormulaResultsAndTheirStringRecord) {
  // A formula record at (row, 0) with the given 8-byte result field and a formula of length 0.
  const auto formula = [](std::uint16_t row, Bytes result) {
    Bytes body = CellHeader(row, 0);
    body.insert(body.end(), result.begin(), result.end());
    body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // options, reserved, formula length 0
    return BiffRecord{0x0006, body};
  };
  Bytes number;
  PutF64(number, -3.25);
  // Announces 4 characters: "ok" compressed in the STRING record, then "€!" in UTF-16 after the
  // CONTINUE's option byte.
  Bytes longText;  // a STRING record cut by a CONTINUE, compressed then UTF-16
  PutU16(longText, 4);
  longText.insert(longText.end(), {0x00, 'o', 'k'});
  Bytes continued = {0x01};
  const Bytes tail = Utf16(u"€!");
  continued.insert(continued.end(), tail.begin(), tail.end());
  // Per the expectations below, first byte 0x00 with 0xFF 0xFF at the end means a text result held
  // in a later STRING record. 0x01 is a boolean with its value at byte 2. 0x02 is an error with
  // its code at byte 2. 0x03 is an empty result.
  const std::vector<BiffRecord> records = {
      formula(0, number),
      formula(1, {0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
      {0x04BC, {1, 2, 3}},  // SHRFMLA between a formula and its STRING is skipped
      {0x0207, longText},
      {0x003C, continued},
      formula(2, {0x01, 0, 1, 0, 0, 0, 0xFF, 0xFF}),
      formula(3, {0x02, 0, 0x24, 0, 0, 0, 0xFF, 0xFF}),
      formula(4, {0x03, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
      formula(5, {0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF}),  // its STRING never comes
      Number(6, 0, 1),
  };
  const Workbook book = ReadSheet({}, records);
  const Sheet& sheet = book.sheets[0];
  EXPECT_EQ(At(sheet, 0, 0).kind, CellKind::FormulaNumber);
  EXPECT_EQ(At(sheet, 0, 0).value, -3.25);
  EXPECT_EQ(At(sheet, 1, 0).kind, CellKind::FormulaText);
  EXPECT_EQ(book.TextOf(At(sheet, 1, 0)), "ok€!");
  EXPECT_EQ(At(sheet, 2, 0).kind, CellKind::FormulaBoolean);
  EXPECT_EQ(At(sheet, 2, 0).value, 1);
  EXPECT_EQ(At(sheet, 3, 0).kind, CellKind::FormulaError);
  EXPECT_EQ(book.TextOf(At(sheet, 3, 0)), "#NUM!");
  EXPECT_EQ(At(sheet, 4, 0).kind, CellKind::FormulaEmpty);
  // A text result whose STRING never arrives is kept as empty text rather than dropped.
  EXPECT_EQ(At(sheet, 5, 0).kind, CellKind::FormulaText);
  EXPECT_EQ(book.TextOf(At(sheet, 5, 0)), "");
  // The NUMBER after the unanswered formula is still read as a plain cell.
  EXPECT_EQ(At(sheet, 6, 0).kind, CellKind::Number);
}

TEST(XlsRecordTest, SheetsInWorkbookOrderWhateverTheirStreamOrder) {
  // The BOUNDSHEET records list "B" first, but its substream comes after "A"'s; a chart drawn on
  // a worksheet is a nested BOF...EOF whose records are not cells of the sheet.
  const Bytes chartInside = [] {
    Bytes out;
    PutRecord(out, Bof(0x0020));
    PutRecord(out, Number(5, 5, 99));
    PutRecord(out, Eof());
    return out;
  }();
  Bytes built;
  // The globals come first: BOF, two BOUNDSHEET records whose sheet offsets are patched once the
  // substreams are placed, then EOF.
  PutRecord(built, Bof(0x0005));
  std::vector<std::size_t> offsets;
  for (const char* name : {"B", "A"}) {
    Bytes body;
    PutU32(body, 0);
    // A zero offset to patch later, then the remaining BOUNDSHEET fields and a one-letter name.
    body.insert(body.end(), {0, 0, 1, 0, static_cast<std::uint8_t>(name[0])});
    // Where the offset field sits: right after the 4-byte record header.
    offsets.push_back(built.size() + 4);
    PutRecord(built, {0x0085, body});
  }
  PutRecord(built, Eof());
  // "A" is listed second, but its substream is written first, right after the globals EOF.
  SetU32(built, offsets[1], static_cast<std::uint32_t>(built.size()));
  PutRecord(built, Bof(0x0010));
  PutRecord(built, Number(0, 0, 1));
  // The nested chart substream sits inside A's, before A's own EOF; its NUMBER at (5,5) must not
  // become a cell.
  built.insert(built.end(), chartInside.begin(), chartInside.end());
  PutRecord(built, Eof());
  SetU32(built, offsets[0], static_cast<std::uint32_t>(built.size()));
  PutRecord(built, Bof(0x0010));
  PutRecord(built, Number(0, 0, 2));
  PutRecord(built, Eof());

  const Workbook book = ReadXlsWorkbookBytes(XlsBytes(built));
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name, "B");
  // Sheets follow BOUNDSHEET order, so "B" comes first even though its data is last.
  EXPECT_EQ(At(book.sheets[0], 0, 0).value, 2);
  EXPECT_EQ(book.sheets[1].name, "A");
  EXPECT_EQ(At(book.sheets[1], 0, 0).value, 1);
  EXPECT_EQ(book.sheets[1].cells.size(), 1u) << "the chart's records are not cells";
}

// ---- damaged and unsupported files ----

TEST(XlsErrorTest, RefusesDamagedAndUnsupportedFilesWithTheirReason) {
  // A minimal valid stream: an SST holding "a", and a sheet with a NUMBER and a LABELSST pointing
  // at that string. Each damaged case alters a copy of it.
  const Bytes good = BiffStream({{0x00FC, [] {
                                    Bytes sst;
                                    PutU32(sst, 1);
                                    PutU32(sst, 1);
                                    PutU16(sst, 1);
                                    sst.insert(sst.end(), {0, 'a'});
                                    return sst;
                                  }()}},
                                {{"Feuil1", {Number(0, 0, 1), LabelSst(1, 0, 0)}}});
  // Both checks pass, so each failure below comes from its own change.
  ASSERT_EQ(XlsFailure(XlsBytes(good)), "(no error)");
  ASSERT_EQ(XlsFailure(good), "(no error)") << "the stream alone, without the compound file";
  // Offsets in `good`: globals BOF (20 bytes), SST (4 + 12), BOUNDSHEET (4 + 14), EOF (4), then
  // the sheet's BOF (20), NUMBER (18), LABELSST (14) and EOF (4).
  const std::size_t boundSheet = 20 + 16;
  // 36 + 18 for BOUNDSHEET + 4 for EOF = 58. NUMBER then starts at 78 and LABELSST at 96, and the
  // stream ends at 114, figures the messages quote.
  const std::size_t sheetBof = boundSheet + 18 + 4;
  const std::size_t number = sheetBof + 20;
  const std::size_t labelSst = number + 18;
  struct Case {
    std::string name;
    std::function<Bytes()> file;
    std::string expected;
  };
  // Copies `good`, applies one change and wraps the result in a compound file. Cutting 2 bytes
  // leaves half of the last EOF header, at 110. Cutting 4 drops the sheet EOF. Resizing to
  // sheetBof - 4 = 54 drops the globals EOF and everything after it.
  const auto damaged = [&](std::function<void(Bytes&)> damage) {
    return [=] {
      Bytes stream = good;
      damage(stream);
      return XlsBytes(stream);
    };
  };
  // labelSst + 2 is the low byte of that record's length, so 240 bytes from 96 run past 114.
  // labelSst + 4 + 6 is the low byte of its string index, after the 6 bytes of row, column and
  // format. boundSheet + 4 is the sheet offset in the BOUNDSHEET body. 20 + 4 + 8 is the first
  // shared string's character count, raised from 1 to 5 with one character present.
  const std::vector<Case> cases = {
      {"not a compound file", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; },
       "ce n'est pas un classeur xls (conteneur OLE2 absent)"},
      {"bare BIFF2 stream", [] { return Bytes{0x09, 0x00, 0x04, 0x00, 0x02, 0x00, 0x10, 0x00}; },
       "format BIFF2 (Excel 2.x) non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu"},
      {"bare BIFF4 stream", [] { return Bytes{0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00}; },
       "format BIFF4 (Excel 4.0) non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu"},
      {"bare BIFF5 stream by gnumeric", [] { return ReadFileBytes(kXlsFixtures + "bare-biff5-gnumeric.xls"); },
       "format BIFF5 (Excel 5.0/95) non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu"},
      {"a BOF identifier without a BOF length", [] { return Bytes{0x09, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}; },
       "ce n'est pas un classeur xls (conteneur OLE2 absent)"},
      {"BIFF5 in a compound file", [] { return ReadFileBytes(kXlsFixtures + "biff5-gnumeric.xls"); },
       "format BIFF5 (Excel 5.0/95) non pris en charge, seul le format Excel 97-2003 (BIFF8) est lu"},
      {"no workbook stream", [&] { return BuildCompoundFile({{"Autre", good}}).bytes; },
       "aucun flux \"Workbook\" dans le conteneur OLE2"},
      {"damaged container", [&] {
         Bytes file = XlsBytes(good);
         // Offset 44 of the compound file header holds the FAT sector count; 900 cannot fit in a
         // file of 4 sectors.
         SetU32(file, 44, 900);
         return file;
       },
       "conteneur OLE2 endommagé : table FAT de 900 secteurs annoncée dans un fichier de 4 secteurs"},
      {"stream not starting with BOF", damaged([](Bytes& s) { s[0] = 0x10; }),
       "le flux \"Workbook\" ne commence pas par un enregistrement BOF"},
      {"record longer than the stream", damaged([&](Bytes& s) { s[labelSst + 2] = 0xF0; }),
       "feuille \"Feuil1\", enregistrement LABELSST à l'octet 96 : 240 octets annoncés au-delà de la fin du flux (114 octets)"},
      {"record of another kind longer than the stream", damaged([&](Bytes& s) {
         // The same overlong length, on a record id the reader does not name, so the message gives
         // it in hex.
         s[labelSst] = 0x99;
         s[labelSst + 1] = 0x00;
         s[labelSst + 2] = 0xF0;
       }),
       "feuille \"Feuil1\", enregistrement 0x0099 à l'octet 96 : 240 octets annoncés au-delà de la fin du flux (114 octets)"},
      {"record header cut", damaged([](Bytes& s) { s.resize(s.size() - 2); }),
       "feuille \"Feuil1\" : en-tête d'enregistrement tronqué à l'octet 110 du flux"},
      {"missing sheet EOF", damaged([](Bytes& s) { s.resize(s.size() - 4); }),
       "feuille \"Feuil1\" : flux terminé avant l'enregistrement EOF de la feuille"},
      {"missing globals EOF", damaged([&](Bytes& s) { s.resize(sheetBof - 4); }),
       "données globales sans enregistrement EOF (flux tronqué)"},
      {"cell record too short", [] { return XlsBytes(BiffStream({}, {{"Feuil1", {{0x0203, {0, 0, 1, 0, 0, 0, 1, 2}}}}})); },
       "feuille \"Feuil1\", enregistrement NUMBER à l'octet 62 : 8 octets au lieu d'au moins 14"},
      {"shared string index past the table", damaged([&](Bytes& s) { s[labelSst + 4 + 6] = 7; }),
       "feuille \"Feuil1\", enregistrement LABELSST à l'octet 96 : chaîne partagée n° 7 absente de la table (1 chaînes)"},
      {"index among strings the table announces but does not hold", [] {
         // The SST announces 3 strings but holds 1, so index 2 is missing though below the
         // announced count. The second LABELSST sits at 78 + 14 = 92.
         Bytes sst;
         PutU32(sst, 3);
         PutU32(sst, 3);
         PutU16(sst, 1);
         sst.insert(sst.end(), {0, 'a'});
         return XlsBytes(BiffStream({{0x00FC, sst}}, {{"Feuil1", {LabelSst(0, 0, 0), LabelSst(0, 1, 2)}}}));
       },
       "feuille \"Feuil1\", enregistrement LABELSST à l'octet 92 : chaîne partagée n° 2 absente de la table (1 chaînes)"},
      {"sheet offset past the stream", damaged([](Bytes& s) { SetU32(s, boundSheet + 4, 5000); }),
       "feuille \"Feuil1\" : pas d'enregistrement BOF à l'octet 5000"},
      {"sheet offset into the globals", damaged([](Bytes& s) { SetU32(s, boundSheet + 4, 20); }),
       "feuille \"Feuil1\" : son début (octet 20) tombe dans des données déjà lues"},
      {"shared string cut", damaged([](Bytes& s) { s[20 + 4 + 8] = 5; }),
       "enregistrement SST à l'octet 20 : données tronquées (0 enregistrements CONTINUE lus)"},
      {"text cut into CONTINUE records that end too soon", [] {
         // 10 characters are announced: 2 are in the record and 2 in its only CONTINUE, so the
         // data runs out after 1 CONTINUE.
         Bytes label = CellHeader(0, 0);
         PutU16(label, 10);
         label.insert(label.end(), {0, 'a', 'b'});
         return XlsBytes(BiffStream({}, {{"Feuil1", {{0x0204, label}, {0x003C, {0x00, 'c', 'd'}}}}}));
       },
       "feuille \"Feuil1\", enregistrement LABEL à l'octet 62 : données tronquées (1 enregistrements CONTINUE lus)"},
      {"text longer than its record", [] {
         // 50 characters are announced, only 2 are present, and no CONTINUE follows.
         Bytes label = CellHeader(0, 0);
         PutU16(label, 50);
         label.insert(label.end(), {0, 'a', 'b'});
         return XlsBytes(BiffStream({}, {{"Feuil1", {{0x0204, label}}}}));
       },
       "feuille \"Feuil1\", enregistrement LABEL à l'octet 62 : texte plus long que l'enregistrement"},
      {"encrypted", [] {
         // The single globals record here is what the reader reports as encryption.
         return XlsBytes(BiffStream({{0x002F, {0, 0}}}, {{"Feuil1", {}}}));
       },
       "classeur chiffré (protégé par un mot de passe)"},
      {"MULRK columns against its length", [] {
         // First column 2, one 6-byte entry, last column 9. Eight columns would need 48 bytes of
         // entries, but the whole body is 12 bytes.
         Bytes mulrk;
         PutU16(mulrk, 0);
         PutU16(mulrk, 2);
         PutU16(mulrk, 0);
         PutU32(mulrk, 6);
         PutU16(mulrk, 9);
         return XlsBytes(BiffStream({}, {{"Feuil1", {{0x00BD, mulrk}}}}));
       },
       "feuille \"Feuil1\", enregistrement MULRK à l'octet 62 : colonnes 2 à 9 pour 12 octets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c.file() builds each file only when its case runs.
    EXPECT_EQ(XlsFailure(c.file()), c.expected);
  }
}

TEST(XlsErrorTest, TruncatedRealFileAndMissingFile) {
  Bytes file = ReadFileBytes(kXlsFixtures + "sst-libreoffice.xls");
  // Only the message's prefix is checked; its details depend on where the cut falls.
  file.resize(file.size() / 2);
  EXPECT_NE(XlsFailure(file).find("conteneur OLE2 endommagé : "), std::string::npos) << XlsFailure(file);
  try {
    // A missing path also fails as a WorkbookFormatError, not as another exception type.
    ReadXlsWorkbook(kXlsFixtures + "absent.xls");
    FAIL() << "no error";
  } catch (const WorkbookFormatError& e) {
    EXPECT_STREQ(e.what(), "fichier introuvable ou illisible");
  }
}

}  // namespace
}  // namespace quarvel::importer::testing
