// Text statements as a user hands them to `quarvel`: labels in every script, quoted fields across
// lines, mixed encodings and fixed-width files, read with the shipped filters or small ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "../analysis/analysis_test_support.h"
#include "cli/cli_app.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

namespace fs = std::filesystem;
using analysis::testing::TempDir;
using testing::ExamplePath;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// A working directory holding the shipped all-labels filter.
class ExampleFilterTest : public ::testing::Test {
 protected:
  ExampleFilterTest() {
    fs::copy_file(ExamplePath("QuarvelRightsAnalyzer.filter"), dir_.Path("QuarvelRightsAnalyzer.filter"));
  }
  TempDir dir_;
  WorkingDirectory cwd_{dir_.Path("")};
};

// The example filter starts a record on a label that holds anything but spaces: a label without any
// ASCII letter starts one too.
TEST_F(ExampleFilterTest, LabelsWithoutAsciiLettersEachStartARecord) {
  const std::string statement = dir_.Write("releve.csv", "Label;Montant\r\nA;1\r\nΕλληνικά;2\r\n中文;5\r\nÉ;3\r\n");
  const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement});
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out, "Label;Montant\nA;1\nΕλληνικά;2\n中文;5\nÉ;3\n");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A title cut over two lines inside its quotes, as spreadsheets export it, is one sales line: every
// label keeps its total.
TEST_F(ExampleFilterTest, AQuotedFieldAcrossLinesKeepsItsSalesLine) {
  const std::string example = ReadFile(ExamplePath("releve-exemple.csv"));
  const RunResult expected = RunQuarvel({"--decimal-separator", ",", "tous-labels", dir_.Write("un.csv", example)});
  ASSERT_EQ(expected.status, kExitOk);
  EXPECT_NE(expected.out.find("\nAtelier Sonore;267,3659\n"), std::string::npos) << expected.out;
  for (const char* lineBreak : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineBreak[0] == '\r' ? "CR LF" : "LF");
    const std::string cut = Replaced(example, "\"Nuit; jour\"", std::string("\"Nuit;") + lineBreak + "jour\"");
    const RunResult result = RunQuarvel({"--decimal-separator", ",", "tous-labels", dir_.Write("deux.csv", cut)});
    EXPECT_EQ(result.status, kExitOk);
    EXPECT_EQ(result.out, expected.out);
  }
}

// A quote that nothing closes leaves its line as written: the amount after it still counts, and the
// log says where the quote is.
TEST_F(ExampleFilterTest, AQuoteNeverClosedKeepsTheAmountAndIsLogged) {
  const std::string statement = dir_.Write("releve.csv", "Label;Montant\r\nA;1\r\n\"Best of;2\r\nB;3\r\n");
  const RunResult totals = RunQuarvel({"--decimal-separator", ",", "tous-labels", statement});
  EXPECT_EQ(totals.status, kExitOk);
  EXPECT_EQ(totals.out, "Label;Montant\nA;1\n\"Best of;2\nB;3\n");
  const RunResult import = RunQuarvel({"import", "--filter", "QuarvelRightsAnalyzer.filter", "--log", statement});
  EXPECT_EQ(import.status, kExitOk);
  EXPECT_NE(import.err.find("log: Fichier \"" + statement +
                            "\", ligne 3 : guillemet jamais refermé : la ligne est lue telle qu'elle est écrite, "
                            "guillemets compris\n"),
            std::string::npos)
      << import.err;
}

// One byte that is not UTF-8 makes the whole file windows-1252: the log says so, with its line.
TEST_F(ExampleFilterTest, AFileReadInWindows1252IsLoggedWithTheLineOfTheFirstBadByte) {
  const std::string statement = dir_.Write("releve.csv", "Label;Montant\nNébuleuse;1\nN\xE9" "buleuse;2\n");
  const RunResult import = RunQuarvel({"import", "--filter", "QuarvelRightsAnalyzer.filter", "--log", statement});
  EXPECT_EQ(import.status, kExitOk);
  EXPECT_NE(import.err.find("log: Fichier \"" + statement +
                            "\", ligne 3 : octet qui n'est pas de l'UTF-8 : tout le fichier est lu en windows-1252\n"),
            std::string::npos)
      << import.err;
}

// The rejects file counts the lines of the file, not the records.
TEST_F(ExampleFilterTest, RejectsCountPhysicalLines) {
  const std::string statement = dir_.Write("releve.csv", "Label;Montant\r\n\"A\r\nB\";1\r\nTOTAL;1\r\n");
  const RunResult result =
      RunQuarvel({"tous-labels", "--rejects", dir_.Path("rejets.csv"), statement});
  EXPECT_EQ(result.status, kExitOk);
  const std::string rejects = dir_.Read("rejets.csv");
  EXPECT_NE(rejects.find("\n" + statement + ";;4;ventes;label;TOTAL;"), std::string::npos) << rejects;
}

// Fixed-width positions count bytes with the memory map: check --sample says so where a character
// takes several; with the file-read engine, which counts characters, it has nothing to say.
TEST(CheckSample, WarnsThatFixedWidthPositionsCountBytesWithTheMemoryMap) {
  TempDir dir;
  const std::string sample = dir.Write("releve.txt", "Label     Montant\nAcme      12,50\nÉditions  48,64\n");
  const auto filter = [&](const char* engine) {
    return dir.Write(std::string(engine) + ".filter",
                     std::string(R"(<f><filter type="fix" signature="^Label" engine=")") + engine + R"("/><zones>
      <zone name="ventes" level="sales" col="1"><field name="label" col="1-10"/><field name="amount" col="11-16"/>
      <newrec><condition type="always"/></newrec></zone></zones></f>)");
  };
  const RunResult mapped = RunQuarvel({"check", filter("memorymap"), "--sample", sample});
  EXPECT_EQ(mapped.status, kExitRunFailed);
  EXPECT_EQ(mapped.out, sample + ":3: caractère non ASCII : le moteur memorymap compte les positions de largeur fixe "
                                 "en octets (2 pour « é »), le moteur fileread en caractères\n");
  const RunResult read = RunQuarvel({"check", filter("fileread"), "--sample", sample});
  EXPECT_EQ(read.status, kExitOk);
  EXPECT_EQ(read.out, "");
  const RunResult missing = RunQuarvel({"check", filter("memorymap"), "--sample", dir.Path("absent.txt")});
  EXPECT_EQ(missing.status, kExitError);
  EXPECT_EQ(missing.err, "erreur : Relevé introuvable : \"" + dir.Path("absent.txt") + "\"\n");
}

}  // namespace
}  // namespace quarvel::cli
