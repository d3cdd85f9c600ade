// Statements read several at once give, byte for byte, what a reading in turn gives. Over corpora of
// generated statements, each reading command runs with --jobs 1 and with --jobs 4, and everything it
// writes is compared: records, status lines, log lines, exit status and the result file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// How one generated statement is laid out.
struct Shape {
  int titleLines = 0;      // lines before the header line
  int leadingColumns = 0;  // empty columns before "Label"
  int lines = 400;         // data lines
};

// One corpus: its statements, and the filter that imports them with the default declarations.
struct Corpus {
  const char* name;
  std::vector<Shape> shapes;  // one statement per shape, read in this order
  const char* zoneExtra;      // attributes and elements added to the import filter's zone
  const char* labelExtra;     // attributes added to its label field
  const char* expectedLast;   // the status of the last status line of `quarvel import`
};

void PrintTo(const Corpus& corpus, std::ostream* out) { *out << corpus.name; }

constexpr std::array<const char*, 8> kLabels{"Acme",    "ACME",          "Bleu Nuit", "bleu nuit",
                                             "Zéphyr",  "Éditions Zéphyr", "Vert",      "Orage"};

std::string RandomAmount(std::mt19937& random) {
  const int kind = static_cast<int>(random() % 50);
  if (kind == 0) return "abc";  // an amount that is no number counts for nothing
  if (kind == 1) return "";
  // Many digits after the separator, so that sums added in another order would differ.
  return fmt::format("{},{:07d}", random() % 1000, random() % 10000000);
}

// A ';' statement: title lines, then the header with "Label" after the leading columns and the other
// columns in an order of its own, then the data lines.
std::string Statement(std::mt19937& random, const Shape& shape) {
  std::vector<std::string> columns{"Artiste", "Album", "Titre", "ISRC", "Qte", "Montant"};
  std::shuffle(columns.begin(), columns.end(), random);
  columns.insert(columns.begin(), "Label");
  columns.insert(columns.begin(), static_cast<std::size_t>(shape.leadingColumns), "");

  std::string text;
  for (int i = 0; i < shape.titleLines; ++i) text += fmt::format("Relevé trimestriel {}\n", i + 1);
  text += fmt::format("{}\n", fmt::join(columns, ";"));
  for (int line = 0; line < shape.lines; ++line) {
    std::vector<std::string> cells;
    for (const std::string& column : columns) {
      if (column.empty()) {
        cells.emplace_back();
      } else if (column == "Label") {
        cells.emplace_back(random() % 20 == 0 ? "" : kLabels[random() % kLabels.size()]);
      } else if (column == "Montant") {
        cells.push_back(RandomAmount(random));
      } else if (column == "Qte") {
        cells.push_back(std::to_string(random() % 9 + 1));
      } else {
        cells.push_back(fmt::format("{} {}", column, random() % 40));
      }
    }
    text += fmt::format("{}\n", fmt::join(cells, ";"));
  }
  return text;
}

std::string ImportFilter(const Corpus& corpus, const char* engine) {
  return fmt::format(R"(<filter-file>
  <filter type="csv" delim=";" engine="{}" maxheader="6"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" {}/>
      <field name="artist" col="auto" ghregex="^Artiste$"/>
      <field name="album" col="auto" ghregex="^Album$"/>
      <field name="piste" col="auto" ghregex="^Titre$"/>
      <field name="qte" col="auto" ghregex="^Qte$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="regex" field="label" regex="\S"/></newrec>
      {}
    </zone>
  </zones>
</filter-file>)",
                     engine, corpus.labelExtra, corpus.zoneExtra);
}

std::vector<Shape> Shapes(std::size_t count, Shape shape) { return std::vector<Shape>(count, shape); }

std::vector<Shape> WithOne(std::vector<Shape> shapes, std::size_t index, Shape shape) {
  shapes[index] = shape;
  return shapes;
}

// A post script that reads values left by the record and the line before, which may belong to the
// previous statement.
constexpr const char* kScriptReadingEarlierValues = R"(<onpost><![CDATA[
begin
  PutString('piste', GetString('label.lastnonempty') + '|' + GetString('album.lastline'));
end.
]]></onpost>)";

const Corpus kCorpora[] = {
    {"columns in their own order in every statement", Shapes(10, {2, 0, 400}), "", "", "prsOk"},
    {"the header of the first statement two columns in, and so in all", Shapes(9, {1, 2, 300}), "", "", "prsOk"},
    // The zone's column is found in the first statement and kept: the statement whose header sits
    // one column further fails, and the run stops there.
    {"one header in another column", WithOne(Shapes(10, {1, 0, 300}), 6, {1, 1, 300}), "", "",
     "prsHeadersNotFound"},
    {"a check that ends the run in the fifth statement", Shapes(10, {0, 0, 300}), "",
     R"x(checktype="regex" checkregex="^(?!Orage$)" onfail="fatalerror" onfailmessage="label refusé : %s")x",
     "prsFatalError"},
    {"a post script that reads earlier values", Shapes(8, {1, 0, 300}), kScriptReadingEarlierValues, "", "prsOk"},
};

// The outputs of one command run, with the result file when it wrote one.
struct Outputs {
  RunResult run;
  std::string resultFile;
};

class JobsIdentityTest : public ::testing::TestWithParam<Corpus> {
 protected:
  void SetUp() override {
    std::mt19937 random(20261213);
    const Corpus& corpus = GetParam();
    for (std::size_t i = 0; i < corpus.shapes.size(); ++i) {
      std::string text = Statement(random, corpus.shapes[i]);
      // The fatal check's corpus: the refused label only in the fifth statement.
      if (std::string_view(corpus.labelExtra).find("fatalerror") != std::string_view::npos && i != 4) {
        for (std::size_t at = text.find("\nOrage;"); at != std::string::npos; at = text.find("\nOrage;", at)) {
          text.replace(at + 1, 5, "Vert");
        }
      }
      files_.push_back(dir_.Write(fmt::format("releve-{:02d}.csv", i + 1), text));
    }
    for (const char* engine : {"fileread", "memorymap"}) {
      importFilters_.push_back(dir_.Write(fmt::format("import-{}.filter", engine), ImportFilter(corpus, engine)));
    }
    totalsFilter_ = dir_.Write("totals.filter", analysis::testing::kTotalsFilter);
    salesFilter_ = dir_.Write("sales.filter", analysis::testing::kSalesFilter);
  }

  Outputs Run(std::vector<std::string> arguments, const std::string& jobs) {
    std::filesystem::remove(dir_.Path("Analyse par label.csv"));
    arguments.insert(arguments.end(), {"--jobs", jobs});
    arguments.insert(arguments.end(), files_.begin(), files_.end());
    Outputs outputs{RunQuarvel(arguments), {}};
    if (std::filesystem::exists(dir_.Path("Analyse par label.csv"))) outputs.resultFile = dir_.Read("Analyse par label.csv");
    return outputs;
  }

  // Runs the command with one job and with four and expects the same outputs; returns them.
  Outputs ExpectSameWithFourJobs(const std::vector<std::string>& arguments) {
    const Outputs one = Run(arguments, "1");
    const Outputs four = Run(arguments, "4");
    EXPECT_EQ(one.run.status, four.run.status);
    EXPECT_EQ(one.run.out, four.run.out);
    EXPECT_EQ(one.run.err, four.run.err);
    EXPECT_EQ(one.resultFile, four.resultFile);
    return one;
  }

  TempDir dir_;
  WorkingDirectory cwd_{dir_.Path("")};
  std::vector<std::string> files_;
  std::vector<std::string> importFilters_;
  std::string totalsFilter_;
  std::string salesFilter_;
};

TEST_P(JobsIdentityTest, ImportWritesTheSameRecordsStatusAndLogLines) {
  for (const std::string& filter : importFilters_) {
    SCOPED_TRACE(filter);
    // Only the headers, with every detail line of their search.
    ExpectSameWithFourJobs({"import", "--check-only", "--debug", "--filter", filter});
    const Outputs outputs = ExpectSameWithFourJobs({"import", "--log", "--filter", filter});
    const std::string& out = outputs.run.out;
    ASSERT_THAT(out, ::testing::HasSubstr("\"status\":\"prsOk\""));
    const std::size_t lastStatus = out.rfind("{\"file\":");
    ASSERT_NE(lastStatus, std::string::npos);
    EXPECT_THAT(out.substr(lastStatus), ::testing::HasSubstr(fmt::format("\"status\":\"{}\"", GetParam().expectedLast)));
    EXPECT_EQ(outputs.run.status, std::string_view(GetParam().expectedLast) == "prsOk" ? kExitOk : kExitRunFailed);
  }
}

TEST_P(JobsIdentityTest, TousLabelsWritesTheSameSums) {
  const Outputs outputs = ExpectSameWithFourJobs({"--decimal-separator", ",", "tous-labels", "--filter", totalsFilter_});
  // Six labels once their spellings that differ only in case are merged.
  if (outputs.run.status == kExitOk) {
    EXPECT_EQ(std::count(outputs.run.out.begin(), outputs.run.out.end(), '\n'), 7);
  }
  // The amounts "abc" are named, statement by statement, in the same order.
  EXPECT_THAT(outputs.run.err, ::testing::HasSubstr("releve-01.csv : "));
}

TEST_P(JobsIdentityTest, UnLabelListsTheSameRows) {
  const Outputs outputs = ExpectSameWithFourJobs({"un-label", "Bleu Nuit", "--filter", salesFilter_});
  EXPECT_THAT(outputs.run.out, ::testing::HasSubstr("\nArtiste "));
}

// A sheet switch in the middle of the first statement starts a header search there, which finds the
// column of a second zone: that column stays for the next statements. A thread that reads the second
// statement from the header search of the first one's top alone finds that zone elsewhere; the
// statement is read again in turn, and the zone is not found in it.
TEST(JobsIdentity, AZoneFoundAfterASheetSwitchKeepsItsColumnForTheNextStatements) {
  TempDir dir;
  const WorkingDirectory cwd(dir.Path(""));
  const std::string filter = dir.Write("switch.filter", R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="sections" level="none" type="sheetswitch" col="1">
      <field name="album" col="1"/>
      <newrec><condition type="regex" field="album" regex="^Section"/></newrec>
    </zone>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
    <zone name="remises" level="sales" col="auto" ghregex="^Remise$">
      <field name="qte" col="+0"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</filter-file>)");
  const std::vector<std::string> statements{
      dir.Write("a.csv", "Label;Montant\nAcme;1\nSection 2\nLabel;Montant;Remise\nBleu;2;5\n"),
      dir.Write("b.csv", "Label;Montant;X;Remise\nVert;3;;7\n"),
      dir.Write("c.csv", "Label;Montant;Remise\nOrage;4;9\n"),
      dir.Write("d.csv", "Label;Montant\nNuit;5\n"),
  };
  const auto run = [&](const char* jobs) {
    std::vector<std::string> arguments{"import", "--log", "--filter", filter, "--jobs", jobs};
    arguments.insert(arguments.end(), statements.begin(), statements.end());
    return RunQuarvel(arguments);
  };
  const RunResult inTurn = run("1");
  const RunResult atOnce = run("4");
  EXPECT_EQ(inTurn.status, kExitOk);
  EXPECT_EQ(atOnce.status, inTurn.status);
  EXPECT_EQ(atOnce.out, inTurn.out);
  EXPECT_EQ(atOnce.err, inTurn.err);
  // The zone's column 3 holds in every statement after the first: its records come from a.csv and c.csv.
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(inTurn.out, "\"zone\":\"remises\""), 2U);
  EXPECT_EQ(count(inTurn.out, "\"qte\":7"), 0U);
  EXPECT_EQ(count(inTurn.out, "\"qte\":9"), 1U);
}

// One statement of over 1 MiB read alone: with two jobs and a memory-mapped filter, the analyses read
// it in two parts at once (the dump of `import` streams its records, in one part), and every command
// writes what one job writes.
TEST(JobsIdentity, OneBigStatementOnTwoCores) {
  TempDir dir;
  const WorkingDirectory cwd(dir.Path(""));
  std::mt19937 random(20261214);
  std::string text = Statement(random, {2, 0, 24'000});
  // Refused labels on both sides of the middle.
  for (const std::size_t at : {text.size() / 5, text.size() * 4 / 5}) {
    const std::size_t line = text.find("\nOrage;", at);
    ASSERT_NE(line, std::string::npos);
    text.replace(line + 1, 5, "Refus");
  }
  const std::string statement = dir.Write("gros-releve.csv", text);
  ASSERT_GE(std::filesystem::file_size(statement), std::uintmax_t{1} << 20);
  const auto mapped = [](std::string filter) {
    const std::string from = R"(engine="fileread")";
    return filter.replace(filter.find(from), from.size(), R"(engine="memorymap")");
  };
  const Corpus corpus{"refusals", {}, "", R"x(checktype="regex" checkregex="^(?!Refus)" onfail="ignorerec")x", "prsOk"};
  const std::string importFilter = dir.Write("import.filter", ImportFilter(corpus, "memorymap"));
  const std::string totalsFilter = dir.Write("totals.filter", mapped(std::string(analysis::testing::kTotalsFilter)));
  const std::string salesFilter = dir.Write("sales.filter", mapped(std::string(analysis::testing::kSalesFilter)));

  struct Command {
    std::vector<std::string> arguments;
    const char* printed;  // a part of what it prints
  };
  const Command commands[] = {
      {{"import", "--log", "--filter", importFilter}, R"("status":"prsOk")"},
      {{"--decimal-separator", ",", "tous-labels", "--filter", totalsFilter, "--per-file", "par-releve.csv"},
       "\nZéphyr;"},
      {{"un-label", "Bleu Nuit", "--filter", salesFilter}, "\nArtiste "},
  };
  for (const auto& [command, printed] : commands) {
    SCOPED_TRACE(printed);
    const auto run = [&](const char* jobs) {
      std::filesystem::remove(dir.Path("Analyse par label.csv"));
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), {"--jobs", jobs, statement});
      Outputs outputs{RunQuarvel(arguments), {}};
      for (const char* written : {"Analyse par label.csv", "par-releve.csv"}) {
        if (std::filesystem::exists(dir.Path(written))) outputs.resultFile += dir.Read(written);
      }
      return outputs;
    };
    const Outputs one = run("1");
    const Outputs two = run("2");
    EXPECT_EQ(one.run.status, kExitOk);
    EXPECT_EQ(two.run.status, one.run.status);
    EXPECT_EQ(two.run.out, one.run.out);
    EXPECT_EQ(two.run.err, one.run.err);
    EXPECT_EQ(two.resultFile, one.resultFile);
    EXPECT_THAT(one.run.out, ::testing::HasSubstr(printed));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpora, JobsIdentityTest, ::testing::ValuesIn(kCorpora),
                         [](const ::testing::TestParamInfo<Corpus>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace quarvel::cli
