/*
 * Tests how filter files are found. FilterSearchOrder lists the folders to search: the chosen
 * folder when one is given, then the working directory, the user's folder and the installed
 * filters folder. FindFilter returns the path from the first of these folders that holds a file of
 * that name, and otherwise throws EImporterException naming every folder it searched. The fixture
 * creates three empty folders under a temporary directory and makes one of them the working
 * directory, then restores the previous working directory when it is destroyed.
 */
#include "analysis/filter_search.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "analysis_test_support.h"
#include "importer/importer_exception.h"

namespace quarvel::analysis::testing {
namespace {

namespace fs = std::filesystem;

// A working directory, a user's folder and a chosen folder, each empty at first.
class FilterSearchTest : public ::testing::Test {
 protected:
  FilterSearchTest() {
    // The working directory becomes "travail", so a filter found there keeps its bare name, as the
    // second case expects.
    for (const char* folder : {"travail", "utilisateur", "choisi"}) fs::create_directories(dir_.Path(folder));
    fs::current_path(dir_.Path("travail"));
  }
  ~FilterSearchTest() override { fs::current_path(previous_); }

  std::string Folder(const char* name) const { return dir_.Path(name); }
  void Put(const char* folder, const char* name) const { dir_.Write(std::string(folder) + "/" + name, "<f/>"); }

  TempDir dir_;
  // Member initialisers run before the constructor body, so this captures the working directory
  // from before the switch to "travail".
  fs::path previous_ = fs::current_path();
};

TEST_F(FilterSearchTest, TheFirstFolderThatHoldsTheFilterGivesIt) {
  const std::vector<FilterFolder> order = FilterSearchOrder(Folder("utilisateur"), Folder("choisi"));
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0].path, Folder("choisi"));
  // The working directory's entry is compared with current_path(), which the fixture has already
  // set to "travail".
  EXPECT_EQ(order[1].path, fs::current_path().string());
  EXPECT_EQ(order[2].path, Folder("utilisateur"));
  EXPECT_EQ(order[3].path, InstalledFiltersFolder());
  // Without a chosen folder, only the working directory, the user's folder and the installed
  // folder remain.
  EXPECT_EQ(FilterSearchOrder(Folder("utilisateur")).size(), 3u);

  struct Case {
    const char* name;
    std::vector<const char*> holding;  // the folders that hold the filter
    std::string expected;              // the path it is read from
  };
  // Found in the working directory, the filter keeps its bare name.
  const Case cases[] = {
      {"only the user's folder", {"utilisateur"}, Folder("utilisateur") + "/Q.filter"},
      {"the working directory before the user's folder", {"utilisateur", "travail"}, "Q.filter"},
      {"the chosen folder before all", {"travail", "utilisateur", "choisi"}, Folder("choisi") + "/Q.filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first removes Q.filter everywhere, since files put by the previous case would
    // otherwise still be found.
    for (const char* folder : {"travail", "utilisateur", "choisi"}) fs::remove(Folder(folder) + "/Q.filter");
    for (const char* folder : c.holding) Put(folder, "Q.filter");
    EXPECT_EQ(FindFilter("Q.filter", order), c.expected);
  }
}

TEST_F(FilterSearchTest, AFolderNamedLikeTheFilterIsPassedOver) {
  // A folder named Q.filter in the working directory, which is searched before the user's folder,
  // must not be returned as the filter.
  fs::create_directories(dir_.Path("travail/Q.filter"));
  Put("utilisateur", "Q.filter");
  EXPECT_EQ(FindFilter("Q.filter", FilterSearchOrder(Folder("utilisateur"))), Folder("utilisateur") + "/Q.filter");
}

TEST_F(FilterSearchTest, AFilterFoundNowhereIsReportedWithEveryFolderSearched) {
  const std::vector<FilterFolder> order = FilterSearchOrder(Folder("utilisateur"), Folder("choisi"));
  try {
    FindFilter("Q.filter", order);
    FAIL() << "no error";
  } catch (const importer::EImporterException& error) {
    // The message names each folder with its role, in search order, separated by ", ".
    EXPECT_EQ(std::string(error.what()),
              "Impossible de lire le fichier filtre \"Q.filter\" : fichier introuvable dans " + Folder("choisi") +
                  " (dossier choisi), " + Folder("travail") + " (dossier de travail), " + Folder("utilisateur") +
                  " (dossier de l'utilisateur), " + InstalledFiltersFolder() + " (filtres installés)");
  }
}

TEST(InstalledFiltersFolderTest, IsTheDataFolderBesideTheProgramsFolder) {
  // The test program stands in build/tests/: its "installed" filters would be in build/share/….
  const fs::path program = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(InstalledFiltersFolder(),
            (program.parent_path().parent_path() / "share/quarvel-rights-analyzer/examples").string());
}

TEST(UserFiltersFolderTest, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* name;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "/srv/conf", "/home/ana", "/srv/conf/quarvel-rights-analyzer"},
      {"a relative XDG_CONFIG_HOME is ignored", "conf", "/home/ana", "/home/ana/.config/quarvel-rights-analyzer"},
      {"HOME alone", std::nullopt, "/home/ana", "/home/ana/.config/quarvel-rights-analyzer"},
      {"neither", std::nullopt, std::nullopt, ""},
  };
  // "conf" is not absolute, so the folder comes from HOME. With neither variable set, the result
  // is an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    const ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(UserFiltersFolder(), c.expected);
  }
}

}  // namespace
}  // namespace quarvel::analysis::testing
