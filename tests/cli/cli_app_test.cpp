// The program's global options and its dispatch to subcommands.
#include <gtest/gtest.h>

#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using testing::RunQuarvel;
using testing::RunResult;

TEST(CliApp, VersionAndHelpExitWell) {
  const RunResult version = RunQuarvel({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "quarvel 0.1.0\n");

  const RunResult help = RunQuarvel({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("eval"), std::string::npos);
  EXPECT_NE(help.out.find("import"), std::string::npos);
  EXPECT_NE(help.out.find("--decimal-separator"), std::string::npos);
}

TEST(CliApp, ASubcommandIsRequired) {
  const RunResult result = RunQuarvel({});
  EXPECT_EQ(result.status, kExitError);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("A subcommand is required"), std::string::npos);
}

TEST(CliApp, TheDecimalSeparatorIsOneCharacter) {
  const RunResult result = RunQuarvel({"--decimal-separator", "ab", "eval", "1"});
  EXPECT_EQ(result.status, kExitError);
  EXPECT_EQ(result.err, "erreur : --decimal-separator attend un seul caractère : \"ab\"\n");
}

}  // namespace
}  // namespace quarvel::cli
