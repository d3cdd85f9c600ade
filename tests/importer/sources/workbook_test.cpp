// The workbook model as a reader fills it: cells in any order, cells given twice, blocks of cells,
// number formats of the styles, shared strings, and what the builder refuses.
#include <gtest/gtest.h>

#include "importer/sources/workbook.h"
#include "../../error_message.h"

namespace quarvel::importer {
namespace {

// "row:column=value" for every cell of the sheet in storage order.
std::string Layout(const Workbook& workbook, const Sheet& sheet) {
  // Concatenates one "row:column=value " token per cell, walking the rows and each row's cell
  // range, so both the order of storage and the values show in one compared string.
  std::string out;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const auto [first, end] = sheet.RowCells(r);
    for (std::size_t i = first; i < end; ++i) {
      const Cell& cell = sheet.cells[i];
      out += std::to_string(sheet.rows[r].row) + ":" + std::to_string(cell.column) + "=";
      // Text cells print through the workbook's text lookup; other cells print their value cut to
      // an int, so 3.0 prints "3" and the blank at 3:7 prints "0".
      out += cell.HoldsText() ? std::string(workbook.TextOf(cell)) : std::to_string(static_cast<int>(cell.value));
      out += " ";
    }
  }
  return out;
}

TEST(WorkbookBuilder, SortsCellsGivenOutOfOrderAndKeepsTheLastOfTwo) {
  WorkbookBuilder builder;
  builder.AddSheet("Feuil1");
  builder.AddNumber(0, 0, 1, 0);
  builder.AddNumber(0, 2, 2, 0);
  builder.AddText(5, 1, "b", 0);
  builder.AddNumber(0, 1, 3, 0);   // back to row 0
  builder.AddNumber(5, 1, 4, 0);   // replaces "b"
  builder.AddBlank(3, 7, 0);
  builder.AddRow(9);
  const Workbook workbook = builder.Finish();
  const Sheet& sheet = workbook.sheets[0];
  // Rows come out as 0, 3, 5 and row 0's columns as 0, 1, 2 despite the order they were added in;
  // "5:1=4" shows the later number replaced the text "b" rather than adding a second cell.
  EXPECT_EQ(Layout(workbook, sheet), "0:0=1 0:1=3 0:2=2 3:7=0 5:1=4 ");
  // lastRow and lastColumn follow the stored cells, the blank at column 7 included; the row added
  // by AddRow(9) holds no cell, so it moves only lastExistingRow and adds nothing to the layout.
  EXPECT_EQ(sheet.lastRow, 5);
  EXPECT_EQ(sheet.lastColumn, 7);
  EXPECT_EQ(sheet.lastExistingRow, 9);
  ASSERT_NE(sheet.Find(0, 1), nullptr);
  EXPECT_EQ(sheet.Find(0, 1)->value, 3);
  // A missing column of an existing row, a row between stored rows and a negative row each give
  // nullptr.
  EXPECT_EQ(sheet.Find(0, 3), nullptr);
  EXPECT_EQ(sheet.Find(4, 1), nullptr);
  EXPECT_EQ(sheet.Find(-1, 0), nullptr);
}

TEST(WorkbookBuilder, FindsCellsAcrossBlocksAndSheets) {
  WorkbookBuilder builder;
  builder.AddSheet("Grande");
  builder.AddSheet("Petite");
  // This goes to "Petite", the sheet added last; SelectSheet(0) then sends the numbers to
  // "Grande".
  builder.AddText(0, 0, "seule", 0);
  builder.SelectSheet(0);
  constexpr int kRows = 20000;  // 140,000 cells: three blocks
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < 7; ++column) builder.AddNumber(row, column, row * 7 + column, 0);
  }
  const Workbook workbook = builder.Finish();
  const Sheet& big = workbook.sheets[0];
  ASSERT_EQ(big.cells.size(), std::size_t{kRows} * 7);
  // In storage order row 9362 holds cells 65534 to 65540 and row 18724 holds 131068 to 131074, so
  // each straddles a multiple of 65536; the first and last rows check the two ends.
  for (const int row : {0, 9362, 9363, 18724, kRows - 1}) {  // rows that cross the block boundaries too
    for (int column = 0; column < 7; ++column) {
      const Cell* cell = big.Find(row, column);
      ASSERT_NE(cell, nullptr) << row << ":" << column;
      EXPECT_EQ(cell->value, row * 7 + column);
    }
  }
  EXPECT_EQ(workbook.TextOf(*workbook.sheets[1].Find(0, 0)), "seule");
}

TEST(WorkbookBuilder, ResolvesEachStylesNumberFormat) {
  WorkbookBuilder builder;
  builder.AddNumberFormat(164, "0.0%");
  builder.AddNumberFormat(165, "dd/mm/yyyy");
  builder.AddNumberFormat(14, "d/m/yy");  // a file may give a built-in id its own code
  struct Case {
    int id;
    std::string code;
    bool builtInPercent, dateTime;
  };
  // Built-in ids 9 and 10 are flagged as built-in percents, while custom 164 with a percent code
  // is not. The file's code replaces built-in 14's, and 22 and 47 resolve without being
  // registered. The unknown id 200 gets an empty code.
  const Case cases[] = {
      {0, "General", false, false},  {9, "0%", true, false},          {10, "0.00%", true, false},
      {164, "0.0%", false, false},   {165, "dd/mm/yyyy", false, true}, {14, "d/m/yy", false, true},
      {22, "m/d/yy h:mm", false, true}, {47, "mmss.0", false, true},   {4, "#,##0.00", false, false},
      {200, "", false, false},
  };
  for (const Case& c : cases) builder.AddStyle(c.id);
  const Workbook workbook = builder.Finish();
  ASSERT_EQ(workbook.styles.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(workbook.styles[i].id, cases[i].id);
    EXPECT_EQ(workbook.styles[i].code, cases[i].code);
    EXPECT_EQ(workbook.styles[i].builtInPercent, cases[i].builtInPercent);
    EXPECT_EQ(workbook.styles[i].dateTime, cases[i].dateTime);
  }
  // A style index past the workbook's styles resolves to the General format.
  Cell unknownStyle;
  unknownStyle.style = 99;
  EXPECT_EQ(workbook.FormatOf(unknownStyle).code, "General");
}

TEST(WorkbookBuilder, RefusesWhatTheModelCannotHold) {
  struct Case {
    const char* name;
    void (*fill)(WorkbookBuilder&);
    const char* message;
  };
  const Case cases[] = {
      {"row", [](WorkbookBuilder& b) { b.AddNumber(kMaxRows, 0, 1, 0); },
       "feuille \"F\" : cellule ligne 1048577 colonne 1 hors de la grille (1048576 lignes, 16384 colonnes au plus)"},
      {"column", [](WorkbookBuilder& b) { b.AddBlank(0, kMaxColumns, 0); },
       "feuille \"F\" : cellule ligne 1 colonne 16385 hors de la grille (1048576 lignes, 16384 colonnes au plus)"},
      {"negative", [](WorkbookBuilder& b) { b.AddText(-1, 0, "x", 0); },
       "feuille \"F\" : cellule ligne 0 colonne 1 hors de la grille (1048576 lignes, 16384 colonnes au plus)"},
      {"shared string", [](WorkbookBuilder& b) { b.AddSharedText(0, 0, 0, 0); },
       "cellule ligne 1 colonne 1 : chaîne partagée 0 inexistante (0 chaînes)"},
      {"sheet", [](WorkbookBuilder& b) { b.SelectSheet(3); }, "feuille 4 inexistante"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkbookBuilder builder;
    builder.AddSheet("F");
    try {
      c.fill(builder);
      // This is reached only when fill did not throw; an exception of another type escapes the
      // catch and fails the test.
      ADD_FAILURE() << "no exception";
    } catch (const WorkbookFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(WorkbookBuilder, KeepsSharedStringIndicesApartFromOtherTexts) {
  WorkbookBuilder builder;
  // Shared strings get consecutive indices from 0 and can be added before any sheet exists.
  EXPECT_EQ(builder.AddSharedString("un"), 0u);
  EXPECT_EQ(builder.AddSharedString("deux"), 1u);
  builder.AddSheet("F");
  builder.AddText(0, 0, "libre", 0);
  // An index past the shared strings is refused even though the pool holds a third text.
  EXPECT_EQ(MessageOf<WorkbookFormatError>([&] { builder.AddSharedText(0, 1, 2, 0); }),
            "cellule ligne 1 colonne 2 : chaîne partagée 2 inexistante (2 chaînes)");
  // Index 1 is within the two shared strings and resolves to "deux", while the free text "libre"
  // keeps its own cell.
  builder.AddSharedText(0, 1, 1, 0);
  const Workbook workbook = builder.Finish();
  EXPECT_EQ(workbook.TextOf(*workbook.sheets[0].Find(0, 1)), "deux");
  EXPECT_EQ(workbook.TextOf(*workbook.sheets[0].Find(0, 0)), "libre");
}

TEST(IsDateTimeFormatCode, LooksForDatePartsOutsideQuotesAndBrackets) {
  struct Case {
    const char* code;
    bool expected;
  };
  // Date letters count in either case and inside [h]; a quoted literal, a color in brackets, a
  // backslash-escaped letter and a currency bracket do not.
  const Case cases[] = {
      {"dd/mm/yyyy", true}, {"yyyy", true},         {"hh:mm:ss", true}, {"[h]:mm", true},
      {"MMM-YY", true},     {"General", false},     {"0.00", false},    {"0%", false},
      {"0 \"days\"", false}, {"[Red]0.00", false},  {"\\d0", false},    {"#,##0 [$€-40C]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsDateTimeFormatCode(c.code), c.expected);
  }
}

TEST(ErrorText, GivesTheTextOfEachErrorCode) {
  // A code outside the listed ones, such as 0x99, also gives "#N/A".
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
      {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x99, "#N/A"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText(code), text);
}

}  // namespace
}  // namespace quarvel::importer
