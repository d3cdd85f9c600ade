// Text statements as a user hands them to `quarvel`: labels in every script, quoted fields across
// lines, mixed encodings and fixed-width files, read with the shipped filters or small ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../analysis/analysis_test_support.h"
#include "cli/cli_app.h"
#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

namespace fs = std::filesystem;
using analysis::testing::TempDir;
using testing::RunQuarvel;
using testing::RunResult;
using testing::WorkingDirectory;

std::string ExamplePath(const char* name) {
  return (fs::path(QUARVEL_FIXTURES_DIR) / ".." / ".." / "examples" / name).lexically_normal().string();
}

// A working directory holding the shipped all-labels filter.
class ExampleFilterTest : public ::testing::Test {
 protected:
  ExampleFilterTest() { fs::copy_file(ExamplePath("QuarvelRightsAnalyzer.filter"), dir_.Path("QuarvelRightsAnalyzer.filter")); }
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

}  // namespace
}  // namespace quarvel::cli
