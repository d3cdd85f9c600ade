// What the commands write: never over one of their inputs, whole or not at all, and a failed write
// to standard output is an error (the real program, its output sent to a full device).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../analysis/analysis_test_support.h"
#include "run_quarvel.h"

// The environment block of the test process, passed on unchanged to each spawned program.
extern char** environ;

namespace quarvel::cli {
namespace {

using analysis::testing::kHeader;
using analysis::testing::kSalesFilter;
using analysis::testing::kTotalsFilter;
using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

// Runs the program built with the tests, `quarvel ARGUMENTS...`, in the folder `dir`, its standard
// output sent to the file `out`.
RunResult RunProgram(const std::vector<std::string>& arguments, const std::string& dir, const std::string& out) {
  // Standard error goes to a file in `dir`, which is read back and then deleted, so a run leaves
  // nothing of its own in the folder.
  const std::string errPath = dir + "/stderr.txt";
  // `posix_spawn` takes non-const `char*` pointers. The pointers stay valid because `arguments`
  // outlives the spawn.
  std::vector<char*> argv{const_cast<char*>(QUARVEL_PROGRAM)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The argument list must end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in order, so the child is already in `dir` when the two files are opened.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // This open has no `O_CREAT`, so `out` must already exist. The tests give `/dev/full`, where
  // every write fails for lack of space, which is the reason the expected messages quote.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // `posix_spawn` returns an error number rather than setting `errno`. A non-zero value means no
  // child was started.
  const int spawned = posix_spawn(&pid, QUARVEL_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The status -1 keeps this failure apart from any exit code. `out` stays empty because standard
  // output went to `out`, not into the result.
  if (spawned != 0) return {-1, "", "posix_spawn failed"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream err(errPath, std::ios::binary);
  std::string errText((std::istreambuf_iterator<char>(err)), {});
  std::filesystem::remove(errPath);
  // A child killed by a signal reports 128 plus its number, the shell convention: a child killed
  // by signal 9 gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", errText};
}

// `dir_` is declared before `statement_` and `filter_` because their initializers write to it or
// take paths from it. The constructor body then writes both filters, so every test starts with
// them in the folder.
class OutputFilesTest : public ::testing::Test {
 protected:
  OutputFilesTest() {
    dir_.Write("QuarvelRightsAnalyzer.filter", kTotalsFilter);
    dir_.Write("QuarvelRightsAnalyzer2.filter", kSalesFilter);
  }
  TempDir dir_;
  // A statement with one sales row: label Acme, amount "1,5".
  std::string statement_ = dir_.Write("releve.pho", std::string(kHeader) + "Acme;Ann;Un;T;FR1;3;1,5\n");
  std::string filter_ = dir_.Path("QuarvelRightsAnalyzer2.filter");
};

TEST_F(OutputFilesTest, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  // Relative names such as "lien.pho" and "copie.filter" resolve in the temporary folder.
  WorkingDirectory cwd(dir_.Path(""));
  // A symbolic link and a hard link give other names for the same file, so the refusal must
  // compare files, not their names.
  std::filesystem::create_symlink(statement_, dir_.Path("lien.pho"));
  std::filesystem::create_hard_link(filter_, dir_.Path("copie.filter"));
  // This is the name the tous-labels result file gets, so it can be both an input and the default
  // output.
  const std::string totals = dir_.Write("Analyse par label.csv", std::string(kHeader) + "Acme;Ann;Un;T;FR1;3;2\n");
  // Builds the expected refusal, with the output's name as written and then the input's name.
  const auto refused = [](const std::string& output, const std::string& input) {
    return "erreur : Le fichier à écrire \"" + output + "\" est aussi un fichier lu (\"" + input +
           "\") : il serait écrasé avant d'être lu\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // The last case has two outputs that are one file, so its message differs from the others.
  const Case cases[] = {
      {"import, the rejects over the statement",
       {"import", "--filter", filter_, "--rejects", statement_, statement_},
       refused(statement_, statement_)},
      {"tous-labels, the rejects over a link to the statement",
       {"tous-labels", "--rejects", "lien.pho", statement_},
       refused("lien.pho", statement_)},
      {"un-label, the rejects over a hard link to the filter",
       {"un-label", "Acme", "--filter", filter_, "--rejects", "copie.filter", statement_},
       refused("copie.filter", filter_)},
      {"tous-labels, its result file chosen as a statement",
       {"tous-labels", statement_, totals},
       refused("Analyse par label.csv", totals)},
      {"tous-labels, the rejects over its result file",
       {"tous-labels", "--rejects", "./Analyse par label.csv", statement_},
       "erreur : Les fichiers à écrire \"./Analyse par label.csv\" et \"Analyse par label.csv\" sont un seul et "
       "même fichier\n"},
  };
  // Snapshots taken once. Each case must leave all three files byte for byte as they were, and
  // print nothing on standard output.
  const std::string statementBefore = dir_.Read("releve.pho");
  const std::string filterBefore = dir_.Read("QuarvelRightsAnalyzer2.filter");
  const std::string totalsBefore = dir_.Read("Analyse par label.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir_.Read("releve.pho"), statementBefore);
    EXPECT_EQ(dir_.Read("QuarvelRightsAnalyzer2.filter"), filterBefore);
    EXPECT_EQ(dir_.Read("Analyse par label.csv"), totalsBefore);
  }
}

// The TOTAL row is rejected first, and then the "x" amount fails. The report thus had a row to
// write before the run failed.
TEST_F(OutputFilesTest, ARunEndedByAnErrorLeavesTheEarlierRejectsAsTheyWere) {
  WorkingDirectory cwd(dir_.Path(""));
  // The label check fails on TOTAL (a row of the report); the amount "x" fails its eval and ends the run.
  const std::string filter = dir_.Write("f.filter", R"(<f><filter type="csv" delim=";" engine="fileread"/><zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="1" checktype="regex" checkregex="!^TOTAL" onfail="ignorerec"/>
      <field name="amount" col="2" readasstring="1"><helper type="eval" when="afterread"/></field>
      <newrec><condition type="always"/></newrec>
    </zone></zones></f>)");
  const std::string statement = dir_.Write("r.csv", "Label;Montant\nTOTAL;1\nAcme;x\n");
  // An earlier report, which a failed run must not replace or shorten.
  dir_.Write("rejets.csv", "ancien rapport\n");
  const RunResult result = RunQuarvel({"tous-labels", "--filter", filter, "--rejects", "rejets.csv", statement});
  EXPECT_EQ(result.status, kExitError);
  EXPECT_EQ(dir_.Read("rejets.csv"), "ancien rapport\n");
  // Listing the folder shows that no partial or temporary file was left behind. "Analyse par
  // label.csv" is absent too, so the result file was not written either.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(""))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QuarvelRightsAnalyzer.filter", "QuarvelRightsAnalyzer2.filter",
                                             "f.filter", "r.csv", "rejets.csv", "releve.pho"}));
}

// tous-labels writes its result file before it prints, so its confirmation line comes before the
// error.
TEST_F(OutputFilesTest, AFailedWriteToStandardOutputIsAnErrorWithItsReason) {
  const std::string full = "erreur : Impossible d'écrire sur la sortie standard : plus de place sur le périphérique\n";
  // A filter with no zones, enough for `check` to have something to read.
  dir_.Write("lint.filter", R"(<f><filter type="csv" delim=";"/><zones/></f>)");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {"eval", {"eval", "1+1"}, full},
      {"import", {"import", "--filter", filter_, statement_}, full},
      {"tous-labels", {"tous-labels", statement_}, "Fichier Analyse par label.csv enregistré\n" + full},
      {"un-label", {"un-label", "Acme", statement_}, full},
      {"explain", {"explain", "--filter", filter_, statement_}, full},
      {"check", {"check", "lint.filter"}, full},
      {"help", {"--help"}, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `RunProgram` is used instead of `RunQuarvel` because standard output must be the full
    // device.
    const RunResult result = RunProgram(c.arguments, dir_.Path(""), "/dev/full");
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(OutputFilesTest, AnImportWhoseOutputFailsStopsThereWhateverTheJobs) {
  std::string content(kHeader);
  // 20000 distinct rows per file make the output far larger than any buffer, so writes fail many
  // times over.
  for (int i = 0; i < 20000; ++i) content += "Label " + std::to_string(i) + ";A;B;T;FR1;1;1,5\n";
  const std::string first = dir_.Write("a.pho", content);
  const std::string second = dir_.Write("b.pho", content);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult result =
        RunProgram({"import", "--jobs", jobs, "--filter", filter_, first, second}, dir_.Path(""), "/dev/full");
    // With one job or two, the error must appear exactly once: the whole of standard error is that
    // one line.
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err,
              "erreur : Impossible d'écrire sur la sortie standard : plus de place sur le périphérique\n");
  }
}

}  // namespace
}  // namespace quarvel::cli
