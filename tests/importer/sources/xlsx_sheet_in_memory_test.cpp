// A sheet read in place, cut in two halves read on two cores, must give what the token scanner gives
// alone, cell by cell or error by error, whatever lies where the sheet is cut: each case builds a
// sheet with something at its middle, reads it both ways and compares, and checks which way the
// in-place reader took, so that a case cannot pass by never cutting the sheet.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "importer/sources/xlsx_sheet_in_memory.h"
#include "importer/sources/xlsx_sheet_scanner.h"
#include "importer/sources/xml_scanner.h"
#include "xml_bytes_support.h"

namespace quarvel::importer::testing {
namespace {

constexpr std::size_t kNone = XlsxSheetReading::kNone;

// Rows first..first+count-1 of a few cells of every kind (or without r attributes), about 100 bytes each.
std::string Rows(int first, int count, bool withReferences = true) {
  std::string rows;
  for (int row = first; row < first + count; ++row) {
    const std::string n = std::to_string(row);
    const auto ref = [&](const char* column) { return withReferences ? std::string(" r=\"") + column + n + "\"" : ""; };
    rows += "<row" + (withReferences ? " r=\"" + n + "\"" : std::string()) + ">";
    rows += "<c" + ref("A") + " t=\"s\"><v>" + std::to_string(row % 3) + "</v></c>";
    rows += "<c" + ref("B") + " s=\"1\"><v>" + std::to_string(row * 0.25) + "</v></c>";
    rows += "<c" + ref("D") + " t=\"inlineStr\"><is><t>l" + n + " &amp; co</t></is></c>";
    if (row % 7 == 0) rows += "<c" + ref("E") + " t=\"b\"><f>TRUE()</f><v>1</v></c>";
    rows += "</row>";
  }
  return rows;
}

// A worksheet whose <sheetData> holds `before`, `middle` and `after`, with spaces between rows so that
// the reader looks for the second half's first row from the "|" in `middle` (which is dropped).
std::string SheetCutAt(const std::string& before, std::string middle, const std::string& after,
                       const std::string& head = "<worksheet><sheetData>",
                       const std::string& tail = "</sheetData></worksheet>") {
  const std::size_t mark = middle.find('|');
  middle.erase(mark, 1);
  std::size_t lead = 0;
  std::size_t trail = 0;
  for (;;) {
    const std::string xml =
        head + std::string(lead, ' ') + before + middle + after + std::string(trail, ' ') + tail;
    const std::size_t markAt = head.size() + lead + before.size() + mark;
    const std::size_t searchAt = XlsxSplitSearchStart(head.size(), xml.size());
    if (searchAt == markAt) return xml;
    // Spaces before the rows move the mark further than the search start; spaces after move the
    // search start alone.
    if (searchAt > markAt) {
      lead += std::max<std::size_t>(1, (searchAt - markAt) / 2);
    } else {
      trail += std::max<std::size_t>(1, markAt - searchAt);
    }
  }
}

// What a read gave: the finished workbook written out cell by cell, or the error.
std::string Outcome(const std::function<void(WorkbookBuilder&)>& read) {
  WorkbookBuilder builder;
  builder.AddSharedString("zéro");
  builder.AddSharedString("un");
  builder.AddSharedString("deux");
  builder.AddSheet("Feuil1");
  try {
    read(builder);
  } catch (const XmlScanError& e) {
    return std::string("XML: ") + e.what();
  } catch (const WorkbookFormatError& e) {
    return std::string("classeur: ") + e.what();
  }
  const Workbook workbook = builder.Finish();
  const Sheet& sheet = workbook.sheets[0];
  std::string out = "last " + std::to_string(sheet.lastRow) + ":" + std::to_string(sheet.lastColumn) + " existing " +
                    std::to_string(sheet.lastExistingRow) + "\n";
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto [first, end] = sheet.RowCells(r);
    for (std::size_t i = first; i < end; ++i) {
      const Cell& cell = sheet.cells[i];
      out += std::to_string(sheet.rows[r].row) + ":" + std::to_string(cell.column) + " " +
             std::to_string(static_cast<int>(cell.kind)) + " s" + std::to_string(cell.style) + " " +
             (cell.HoldsText() ? std::string(workbook.TextOf(cell)) : std::to_string(cell.value)) + "\n";
    }
  }
  return out;
}

const XlsxSheetContext kSheet{"Feuil1", 3, false};

std::string ReadByTokens(const std::string& xml) {
  return Outcome([&](WorkbookBuilder& builder) {
    XmlScanner scanner(ReaderOf(xml));
    XlsxSheetScanner sheet(builder, kSheet);
    if (sheet.ScanToCells(scanner)) sheet.ScanCells(scanner);
  });
}

std::string ReadInPlace(const std::string& xml, XlsxSheetReading& reading) {
  return Outcome([&](WorkbookBuilder& builder) {
    InflatedBytes bytes = InflatedOf(xml);
    ReadXlsxSheetInMemory(bytes, kSheet, builder, reading);
  });
}

// Expects `actual` to be `expected`, naming the first line where they differ: the cells of the large
// sheets are too many to print whole.
void ExpectSameCells(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  const std::size_t lineStart = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
  const auto lineAt = [lineStart](const std::string& text) {
    if (lineStart >= text.size()) return std::string("(the end)");
    return text.substr(lineStart, text.find('\n', lineStart) - lineStart);
  };
  ADD_FAILURE() << "first difference at byte " << at << " of " << expected.size() << ": \"" << lineAt(actual)
                << "\" where \"" << lineAt(expected) << "\" was expected";
}

struct Case {
  const char* name;
  std::string xml;
  bool joined;          // the two halves are used
  const char* handover; // the text where the token scanner takes over; nullptr when it does not
};

TEST(XlsxSheetInMemory, GivesWhatTheTokenScannerGivesWhereverTheSheetIsCut) {
  const std::string before = Rows(1, 3000);
  const std::string after = Rows(3002, 3000);
  const Case cases[] = {
      {"a row at the middle", SheetCutAt(before, "|" + Rows(3001, 1), after), true, nullptr},
      {"rows without r in both halves, the first half's last one counted on",
       SheetCutAt(Rows(1, 3000, false), "|" + Rows(3001, 1, false), Rows(3002, 3000, false)), true, nullptr},
      {"rows without r after a row with r in the second half",
       SheetCutAt(before, "|" + Rows(3001, 1, false), Rows(5000, 1) + Rows(5001, 2999, false)), true, nullptr},
      {"the middle inside a text that holds <row as an entity",
       SheetCutAt(before, R"(<row r="3001"><c t="inlineStr"><is><t>lo|ng &lt;row r="1"&gt; text</t></is></c></row>)",
                  after),
       true, nullptr},
      {"<row in a CDATA section at the middle",
       SheetCutAt(before,
                  R"(<row r="3001"><c t="inlineStr"><is><t><![CDATA[x|x<row r="1"><c><v>9</v></c></row>]]>)"
                  R"(</t></is></c></row>)",
                  after),
       false, "<c t=\"inlineStr\"><is><t><![CDATA["},
      {"<row in a comment between rows", SheetCutAt(before, R"(<!-- |<row r="1"> -->)", after), false, "<!--"},
      {"<row in an attribute value",
       SheetCutAt(before, R"(<row r="3001"><c r="A3001" x="|<row r='1'>"><v>5</v></c></row>)", after), false,
       nullptr},
      {"a comment in the second half, rows without r",
       SheetCutAt(before, "|" + Rows(3001, 1, false),
                  Rows(3002, 1000, false) + "<!-- note -->" + Rows(4002, 2000, false)),
       true, "<!-- note"},
      {"a comment inside a row of the second half",
       SheetCutAt(before, "|" + Rows(3001, 1),
                  Rows(3002, 1000) + R"(<row r="4002"><c r="A4002"><v>1</v></c><!-- x --><c r="B4002"><v>2</v></c>)"
                                     R"(</row>)" + Rows(4003, 2000)),
       true, "<!-- x"},
      {"prefixed names",
       SheetCutAt("<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>" + std::string(300000, ' '),
                  "|<x:row r=\"2\"><x:c r=\"B2\" t=\"s\"><x:v>2</x:v></x:c></x:row>",
                  std::string(300000, ' ') + "<x:row><x:c><x:v>3</x:v></x:c></x:row>",
                  "<x:worksheet xmlns:x=\"m\"><x:sheetData>", "</x:sheetData></x:worksheet>"),
       true, nullptr},
      {"a line end and a character reference in a value",
       SheetCutAt(before, "|<row r=\"3001\"><c r=\"A3001\" t=\"str\"><v>a\r\nb&#233;</v></c></row>", after), true,
       nullptr},
      {"an invalid number in the second half",
       SheetCutAt(before, "|" + Rows(3001, 1),
                  Rows(3002, 1000) + R"(<row r="4002"><c r="C4002"><v>1,5</v></c></row>)" + Rows(4003, 10)),
       true, "<c r=\"C4002\""},
      {"an invalid number in the first half, and one in the second",
       SheetCutAt(Rows(1, 10) + R"(<row r="11"><c r="B11"><v>x</v></c></row>)" + Rows(12, 3000), "|" + Rows(3012, 1),
                  Rows(3013, 10) + R"(<row r="3023"><c r="C3023"><v>1,5</v></c></row>)" + Rows(3024, 3000)),
       false, "<c r=\"B11\""},
      {"ill-formed XML in the second half",
       SheetCutAt(before, "|" + Rows(3001, 1),
                  Rows(3002, 1000) + R"(<row r="4002"><c r="C4002"><v>1</c></row>)" + after),
       true, "<c r=\"C4002\""},
      {"a cell outside the grid in the second half",
       SheetCutAt(before, "|" + Rows(3001, 1), Rows(3002, 10) + R"(<row><c r="XFE1"><v>1</v></c></row>)" + after), true,
       "<c r=\"XFE1\""},
      {"a second half of several hundred thousand calls, rows without r among them",
       SheetCutAt(before, "|" + Rows(3001, 1), Rows(3002, 40000) + Rows(43002, 50, false) + Rows(43100, 10)), true,
       nullptr},
      {"an invalid number after several hundred thousand calls of the second half",
       SheetCutAt(before, "|" + Rows(3001, 1),
                  Rows(3002, 40000) + R"(<row r="43002"><c r="C43002"><v>1,5</v></c></row>)" + Rows(43003, 10)),
       true, "<c r=\"C43002\""},
      {"the sheet ends in the second half",
       SheetCutAt(before, "|" + Rows(3001, 1), after, "<worksheet><sheetData>", ""),
       true, ""},  // the token scanner takes over at the very end, and names what is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XlsxSheetReading reading;
    const std::string expected = ReadByTokens(c.xml);
    ExpectSameCells(ReadInPlace(c.xml, reading), expected);
    EXPECT_NE(reading.split, kNone);
    EXPECT_EQ(reading.halvesJoined, c.joined);
    if (c.handover == nullptr) {
      EXPECT_EQ(reading.handover, kNone);
    } else {
      ASSERT_NE(reading.handover, kNone);
      EXPECT_EQ(c.xml.compare(reading.handover, std::strlen(c.handover), c.handover), 0)
          << c.xml.substr(reading.handover, 40);
    }
  }
}

TEST(XlsxSheetInMemory, ReadsASmallSheetInOnePiece) {
  const std::string xml = "<worksheet><dimension ref=\"A1:C4\"/><sheetData>" + Rows(1, 4) + "</sheetData></worksheet>";
  XlsxSheetReading reading;
  EXPECT_EQ(ReadInPlace(xml, reading), ReadByTokens(xml));
  EXPECT_EQ(reading.split, kNone);
  EXPECT_EQ(reading.handover, kNone);
}

}  // namespace
}  // namespace quarvel::importer::testing
