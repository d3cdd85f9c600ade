// A text file read in parts by two importers with the same filter: which filters allow it, where the
// second part starts, and what both parts read against one run over the whole file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "import_run_support.h"

namespace quarvel::importer::testing {
namespace {

// Records over several lines: a line with a label starts one, the lines after it without a label
// give its quantity.
constexpr std::string_view kRecordsOverLines = R"(
  <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
    <field name="label" col="auto" ghregex="^Label$"/>
    <field name="artist" col="auto" ghregex="^Artiste$"/>
    <field name="amount" col="auto" ghregex="^Montant$"/>
    <field name="qte" col="auto" ghregex="^Qte$"/>
    <newrec><condition type="regex" field="label" regex="\S"/></newrec>
  </zone>)";

// Two title lines, the header, then `records` records of one to three lines; the index of each line
// that starts a record is added to `starts`.
std::string Statement(int records, std::vector<std::int32_t>* starts = nullptr) {
  std::string text = "Relevé\n\nLabel;Artiste;Montant;Qte\n";
  std::int32_t line = 3;
  for (int k = 0; k < records; ++k) {
    if (starts != nullptr) starts->push_back(line);
    text += fmt::format("L{};A{};{},5;1\n", k % 5, k, k);
    ++line;
    for (int more = 0; more < k % 3; ++more, ++line) text += fmt::format(";;;{}\n", k + more);
  }
  return text;
}

// What one DoImport of `importer`, its file loaded, produced; each record with the line where it was
// posted.
RunOutcome Import(TImporter& importer) {
  RunOutcome outcome;
  outcome.status = importer.DoImport(
      false,
      [&](TImporter&, const std::string& message, bool isDebug) {
        outcome.log.push_back((isDebug ? "debug: " : "log: ") + message);
      },
      {}, [&](TImporter& sender, const TImpZone& zone) {
        outcome.records.push_back(RecordText(zone) + " @" + std::to_string(sender.LineNumber()));
      });
  outcome.statusAction = importer.status_action;
  return outcome;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(CanReadInParts, OnlyFiltersWhoseRecordsPassNothingToTheNext) {
  const auto zone = [](std::string_view inner) {
    return fmt::format(R"(<zone name="ventes" level="sales" col="1"><field name="label" col="1"/>{}</zone>)", inner);
  };
  const std::string regex = R"(<newrec><condition type="regex" field="label" regex="\S"/></newrec>)";
  struct Case {
    const char* name;
    std::string filter;
    bool expected;
  };
  const Case cases[] = {
      {"always", CsvFilter(zone(std::string(kNewrec)), "memorymap"), true},
      {"regex", CsvFilter(zone(regex), "memorymap"), true},
      {"empty or never",
       CsvFilter(zone(R"(<newrec operator="or"><condition type="empty" field="label"/>)"
                      R"(<condition type="never"/></newrec>)"),
                 "memorymap"),
       true},
      {"a zone and fields active on some lines",
       CsvFilter(R"(<zone name="ventes" level="sales" col="1" isactivecol="1" isactiveregex="^L">)"
                 R"(<field name="label" col="1"/><field name="amount" col="2" isactivecol="3" isactiveregex="x"/>)" +
                     regex + "</zone>",
                 "memorymap"),
       true},
      {"the file-read engine", CsvFilter(zone(std::string(kNewrec)), "fileread"), false},
      {"a change condition",
       CsvFilter(zone(R"(<newrec><condition type="change" field="label"/></newrec>)"), "memorymap"), false},
      {"a sticky field", CsvFilter(zone(R"(<field name="artist" col="2" sticky="1"/>)" + regex), "memorymap"), false},
      {"a change check", CsvFilter(zone(R"(<field name="qte" col="2" checktype="change"/>)" + regex), "memorymap"),
       false},
      {"a post script", CsvFilter(zone(regex + "<onpost>begin end.</onpost>"), "memorymap"), false},
      {"two zones",
       CsvFilter(zone(regex) + R"(<zone name="autres" level="other" col="1"><field name="remark" col="2"/>)" +
                     std::string(kNewrec) + "</zone>",
                 "memorymap"),
       false},
      {"a zone of the level none",
       CsvFilter(R"(<zone name="sections" level="none" type="sheetswitch" col="1">)"
                 R"(<field name="label" col="1"/>)" +
                     regex + "</zone>",
                 "memorymap"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredImporter declared;
    LoadXml(declared.importer, c.filter);
    EXPECT_EQ(declared.importer.CanReadInParts(), c.expected);
  }
}

class FilePartTest : public ::testing::Test {
 protected:
  FilePartTest() {
    for (DeclaredImporter* declared : {&whole_, &first_, &second_}) {
      LoadXml(declared->importer, CsvFilter(kRecordsOverLines, "memorymap"));
    }
  }

  // The records, log and counts of one importer over the whole file.
  RunOutcome Whole() {
    whole_.importer.LoadFile(file_.path());
    return Import(whole_.importer);
  }

  std::vector<std::int32_t> starts_;  // the lines that start a record
  const TempFile file_{Statement(60, &starts_), ".csv"};
  DeclaredImporter whole_;
  DeclaredImporter first_;
  DeclaredImporter second_;
};

TEST_F(FilePartTest, TwoPartsReadWhatOneRunReads) {
  const RunOutcome whole = Whole();
  TImporter& first = first_.importer;
  TImporter& second = second_.importer;
  first.LoadFile(file_.path(), 2);
  ASSERT_TRUE(second.ShareFile(first));
  const std::int32_t lines = second.LineCount();
  ASSERT_EQ(lines, whole_.importer.MaxLigne + 1);
  const std::int32_t cut = second.FindPartStart(lines / 2, lines - 1);
  // The first line from the middle on that starts a record.
  const auto expected = std::find_if(starts_.begin(), starts_.end(), [&](std::int32_t line) { return line >= lines / 2; });
  ASSERT_NE(expected, starts_.end());
  ASSERT_EQ(cut, *expected);

  first.SetFilePart({0, cut});
  const RunOutcome head = Import(first);
  EXPECT_TRUE(first.StoppedAtPartEnd());
  second.SetFilePart({cut, -1});
  const RunOutcome tail = Import(second);
  EXPECT_FALSE(second.StoppedAtPartEnd());

  EXPECT_EQ(Joined(head.records, tail.records), whole.records);
  EXPECT_EQ(first.RunCounts().dataLines + second.RunCounts().dataLines, whole_.importer.RunCounts().dataLines);
  EXPECT_EQ(head.status, prsOk);
  EXPECT_EQ(tail.statusAction, whole.statusAction);
  // The first part says nothing of the file's end: the second does.
  ASSERT_FALSE(whole.log.empty());
  EXPECT_EQ(whole.log.back(), "log: Import terminé");
  EXPECT_EQ(tail.log.back(), whole.log.back());
  EXPECT_EQ(std::count(head.log.begin(), head.log.end(), whole.log.back()), 0);
}

// A stop line where no record starts (a line of a record's quantities) would cut a record in two: the
// first part reads on to the end, as one run.
TEST_F(FilePartTest, AStopLineWhereNoRecordStartsIsReadThrough) {
  const RunOutcome whole = Whole();
  const std::int32_t inside = starts_[40] + 1;
  ASSERT_LT(inside, starts_[41]);
  first_.importer.LoadFile(file_.path());
  first_.importer.SetFilePart({0, inside});
  const RunOutcome head = Import(first_.importer);
  EXPECT_FALSE(first_.importer.StoppedAtPartEnd());
  EXPECT_EQ(head.records, whole.records);
  EXPECT_EQ(head.log, whole.log);
}

TEST_F(FilePartTest, FindPartStartLooksOnlyAtDataLinesInItsRange) {
  TImporter& importer = first_.importer;
  importer.LoadFile(file_.path());
  const TCarriedState before = importer.CarriedState();
  // Asked from the top: the first record after the header line.
  EXPECT_EQ(importer.FindPartStart(0, 100), starts_[0]);
  // Between two record starts, none.
  ASSERT_GT(starts_[21] - starts_[20], 2);
  EXPECT_EQ(importer.FindPartStart(starts_[20] + 1, starts_[21] - 1), -1);
  EXPECT_EQ(importer.FindPartStart(starts_[20] + 1, starts_[21]), starts_[21]);
  // The start columns that the header search found are not kept: the run finds them itself.
  EXPECT_EQ(importer.CarriedState(), before);

  const TempFile noHeader("Relevé\nAcme;1\nBleu;2\n", ".csv");
  importer.LoadFile(noHeader.path());
  EXPECT_EQ(importer.FindPartStart(0, 10), -1);
}

}  // namespace
}  // namespace quarvel::importer::testing
