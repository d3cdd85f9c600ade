// The files the program writes: refused when they are one of its inputs, written whole or not at all.
#include "tools/output_file.h"
#include "../error_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarvel::tools {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder under the system temporary directory, named with the process id
// and the test name so that tests do not share files; the folder is removed after the test.
class OutputFileTest : public ::testing::Test {
 protected:
  OutputFileTest() {
    dir_ = fs::temp_directory_path() / ("quarvel-output-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run that stopped midway is removed first, so Names() lists only
    // what this test creates.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~OutputFileTest() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The message of the OutputError that `action` raises.
  template <class F>
  static std::string ErrorOf(F action) {
    return MessageOf<OutputError>(action);
  }

  fs::path dir_;
};

// Inputs and outputs are compared as files, not as names: another spelling, a symbolic link and a
// hard link all count as the input itself, and the message quotes the output as given and the
// input as listed.
TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefusedWhateverNameItHas) {
  const std::string statement = Write("releve.csv", "Label;Montant\n");
  const std::string filter = Write("ventes.filter", "<f/>");
  fs::create_symlink(statement, Path("lien.csv"));
  fs::create_hard_link(filter, Path("dur.filter"));
  const std::string other = Write("autre.csv", "x");
  const std::vector<std::string> inputs{statement, filter};
  struct Case {
    const char* name;
    std::vector<std::string> outputs;
    std::string error;
  };
  const Case cases[] = {
      {"the statement itself", {statement},
       "Le fichier à écrire \"" + statement + "\" est aussi un fichier lu (\"" + statement +
           "\") : il serait écrasé avant d'être lu"},
      {"the statement under another spelling", {dir_.string() + "/./releve.csv"},
       "Le fichier à écrire \"" + dir_.string() + "/./releve.csv\" est aussi un fichier lu (\"" + statement +
           "\") : il serait écrasé avant d'être lu"},
      {"a symbolic link to the statement", {Path("lien.csv")},
       "Le fichier à écrire \"" + Path("lien.csv") + "\" est aussi un fichier lu (\"" + statement +
           "\") : il serait écrasé avant d'être lu"},
      {"a hard link to the filter", {Path("dur.filter")},
       "Le fichier à écrire \"" + Path("dur.filter") + "\" est aussi un fichier lu (\"" + filter +
           "\") : il serait écrasé avant d'être lu"},
      {"two outputs that are one file", {other, Path("nouveau.csv"), dir_.string() + "//autre.csv"},
       "Les fichiers à écrire \"" + other + "\" et \"" + dir_.string() + "//autre.csv\" sont un seul et même fichier"},
      {"two outputs not written yet that are one file", {Path("nouveau.csv"), dir_.string() + "/../" +
                                                          dir_.filename().string() + "/nouveau.csv"},
       "Les fichiers à écrire \"" + Path("nouveau.csv") + "\" et \"" + dir_.string() + "/../" + dir_.filename().string() +
           "/nouveau.csv\" sont un seul et même fichier"},
      {"an output that does not exist yet", {Path("nouveau.csv")}, "(no error)"},
      {"another existing file", {other}, "(no error)"},
  };
  // Two outputs naming one file are refused too, even when neither exists yet, as the ../ spelling
  // of nouveau.csv shows. The message names the first of the pair and its later duplicate,
  // whatever comes between. Rows that must pass expect ErrorOf to give "(no error)".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { RequireOutputsApart(c.outputs, inputs); }), c.error);
  }
}

// The second write goes past the buffer, so bytes reach the disk while total.csv still reads
// ancien; they must be held elsewhere until Commit replaces the destination.
TEST_F(OutputFileTest, TheDestinationChangesOnlyWhenTheWholeFileIsCommitted) {
  Write("total.csv", "ancien\n");
  {
    OutputFile file(Path("total.csv"));
    file.Write("Label;Montant\r\n");
    file.Write(std::string(200 * 1024, 'x'));  // beyond the buffer: part of it is on disk already
    EXPECT_EQ(Read("total.csv"), "ancien\n");
    file.Commit();
  }
  EXPECT_EQ(Read("total.csv"), "Label;Montant\r\n" + std::string(200 * 1024, 'x'));
  // Only total.csv remains after Commit, so whatever held the bytes before it is gone.
  EXPECT_EQ(Names(), std::vector<std::string>{"total.csv"});
}

// Neither object is committed before it leaves scope: the existing file keeps its old content, the
// new one is never created, and nothing else is left in the folder.
TEST_F(OutputFileTest, AFileNotCommittedLeavesNothingBehind) {
  Write("total.csv", "ancien\n");
  {
    OutputFile file(Path("total.csv"));
    file.Write(std::string(200 * 1024, 'x'));
    OutputFile fresh(Path("nouveau.csv"));
    fresh.Write("a");
  }
  EXPECT_EQ(Read("total.csv"), "ancien\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"total.csv"});
}

// Committing through a symbolic link writes the file it points to; the link is not replaced by a
// regular file, and the target keeps its 0640 mode.
TEST_F(OutputFileTest, ALinkStaysALinkAndTheFileKeepsItsMode) {
  const std::string target = Write("cible.csv", "ancien\n");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("cible.csv", Path("lien.csv"));
  OutputFile file(Path("lien.csv"));
  file.Write("nouveau\n");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(Path("lien.csv")));
  EXPECT_EQ(Read("cible.csv"), "nouveau\n");
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640U);
}

TEST_F(OutputFileTest, ANewFileHasTheModeTheUmaskAllows) {
  // umask 027 clears group write and every right for others, which is why the new file is expected
  // at 0640.
  const mode_t previous = ::umask(027);
  OutputFile file(Path("nouveau.csv"));
  file.Commit();
  ::umask(previous);
  // The umask is already restored before this ASSERT can end the test, so a failure leaves the
  // process mask unchanged for later tests.
  struct stat status {};
  ASSERT_EQ(::stat(Path("nouveau.csv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640U);
}

// Each failure must name the file and its cause: a missing folder, a folder where a file is
// expected, or /dev/full, where writes fail for lack of space. The final check shows that none of
// them leaves a file behind.
TEST_F(OutputFileTest, FailuresSayWhichFileAndWhy) {
  fs::create_directory(Path("dossier"));
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"a missing folder", Path("absent/total.csv"),
       "Impossible d'écrire le fichier \"" + Path("absent/total.csv") + "\" : dossier inexistant"},
      {"a folder", Path("dossier"), "Impossible d'écrire le fichier \"" + Path("dossier") + "\" : c'est un dossier"},
      {"a full device", "/dev/full", "Impossible d'écrire le fichier \"/dev/full\" : plus de place sur le périphérique"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] {
                OutputFile file(c.path);
                file.Write("Label;Montant\r\n");
                file.Commit();
              }),
              c.error);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"dossier"});
}

// /dev/null is written in place, not replaced, and stays a character device after Commit.
TEST_F(OutputFileTest, ADeviceIsWrittenDirectly) {
  OutputFile file("/dev/null");
  file.Write("Label;Montant\r\n");
  file.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace quarvel::tools
