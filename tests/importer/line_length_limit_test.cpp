// The longest line a text statement may have: a longer one is refused when the file is loaded, by both
// text engines, with the file and the line.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import_run_support.h"
#include "importer/sources/line_length_limit.h"

namespace quarvel::importer::testing {
namespace {

TEST(LineLengthLimit, TheFirstLineLongerThanTheLimitIsFoundItsBreakNotCounted) {
  struct Case {
    const char* name;
    std::string_view text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"every line within the limit", "abc\nab\na", -1},
      {"a CR LF is not part of the line", "abc\r\nabc\r\n", -1},
      {"a lone CR ends a line", "abc\rabc", -1},
      {"the second line is one byte too long", "abc\nabcd\nabcde", 1},
      {"the last line, without break", "ab\nabcd", 1},
      {"a text of one long line", "abcd", 0},
      {"a NUL is a byte like any other", std::string_view("a\0c\0", 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstLongLine(LineIndex(c.text), c.text, 3), c.expected);
  }
}

// A statement whose second line is 256 MiB and one byte long, between two short ones.
class LongLineFile {
 public:
  LongLineFile() : path_(std::filesystem::temp_directory_path() / ("quarvel-long-line-" + std::to_string(::getpid()))) {
    std::ofstream out(path_, std::ios::binary);
    out << "Label\n";
    const std::string block(std::size_t{1} << 20, 'x');
    for (std::size_t written = 0; written < kMaxLineBytes; written += block.size()) out << block;
    out << "x\nfin\n";
  }
  ~LongLineFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

TEST(LineLengthLimit, BothTextEnginesRefuseALineLongerThan256MiB) {
  const LongLineFile file;
  for (const char* engine : {"fileread", "memorymap"}) {
    SCOPED_TRACE(engine);
    DeclaredImporter declared;
    LoadXml(declared.importer, CsvFilter(kSalesZone, engine));
    try {
      declared.importer.LoadFile(file.path());
      ADD_FAILURE() << "the file loaded";
    } catch (const EImporterException& error) {
      EXPECT_EQ(std::string(error.what()),
                "La ligne 2 du fichier \"" + file.path() + "\" dépasse 256 Mio : ce n'est pas un relevé lisible");
    }
  }
}

}  // namespace
}  // namespace quarvel::importer::testing
