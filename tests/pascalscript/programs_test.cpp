// Golden programs: each programs/NAME.pas runs with a Print routine and must print exactly
// programs/NAME.out. The same programs run through Free Pascal in Delphi mode with
// programs/compare-with-fpc.sh, which shows where the two languages part (NAME.fpc.out).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pascalscript/script_test_support.h"

namespace quarvel::pascalscript {
namespace {

namespace fs = std::filesystem;

// Next to this file: tests/pascalscript/programs.
const fs::path kProgramsFolder = fs::path(QUARVEL_FIXTURES_DIR).parent_path() / "pascalscript" / "programs";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> Programs() {
  std::vector<fs::path> programs;
  for (const auto& entry : fs::directory_iterator(kProgramsFolder)) {
    if (entry.path().extension() == ".pas") programs.push_back(entry.path());
  }
  std::sort(programs.begin(), programs.end());
  return programs;
}

TEST(ScriptPrograms, PrintTheirGoldenOutput) {
  const std::vector<fs::path> programs = Programs();
  ASSERT_FALSE(programs.empty()) << kProgramsFolder;
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program.filename().string());
    const fs::path expected = fs::path(program).replace_extension(".out");
    ASSERT_TRUE(fs::exists(expected)) << expected;
    const auto run = testing::RunScript(ReadFile(program));
    ASSERT_TRUE(run.compiled) << run.messages[0].row << ":" << run.messages[0].column << ": " << run.messages[0].text;
    EXPECT_TRUE(run.executed) << run.error.description;
    EXPECT_EQ(run.output, ReadFile(expected));
  }
}

}  // namespace
}  // namespace quarvel::pascalscript
