// An abort request stops the run over the statement files however the files are read, also while a
// post script loops for ever: the request reaches the importers under way at once.
#include <atomic>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/label_totals.h"
#include "analysis_test_support.h"
#include "watchdog.h"

namespace quarvel::analysis::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Waits until `seen` holds (20 s at most), then `settle` more, and requests `abort`, as a user would.
std::thread RequestWhen(const std::atomic<bool>& seen, std::chrono::milliseconds settle, AbortRequest& abort) {
  return std::thread([&seen, settle, &abort] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(settle);
    abort.Request();
  });
}

struct Case {
  const char* name;
  std::size_t files;       // statements read
  std::size_t jobs;        // read at once
  bool callerFollowsOnly;  // every file read on another thread
};

// The first record is posted when the second data line (line 3) starts a record: the script then
// loops, and the request is made once the run is seen on that line.
TEST(AbortRequest, StopsAPostScriptThatLoopsForEverHoweverTheFilesAreRead) {
  const Case cases[] = {
      {"one file in turn", 1, 1, false},
      {"three files in turn", 3, 1, false},
      {"three files, two at once", 3, 2, false},
      {"one file on a thread of its own", 1, 1, true},
      {"three files on two threads, the caller following", 3, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string filter = dir.Write("boucle.filter", kLoopingFilter);
    const std::string file = dir.Write("a.pho", std::string(kHeader) + "A;x;;;;1;1\nB;y;;;;1;2\n");
    const std::vector<std::string> files(c.files, file);
    AbortRequest abort;
    std::atomic<bool> onLine3 = false;
    std::vector<std::string> ended;
    RunObserver observer;
    observer.abort = &abort;
    observer.callerFollowsOnly = c.callerFollowsOnly;
    observer.progress = [&](importer::TImporter& sender, importer::impProgressEventType pet) {
      if (pet == importer::petNewline && sender.currligne >= 2) onLine3 = true;
    };
    observer.fileEnded = [&](const std::string&, importer::impProcessResultStatus, const std::string& statusAction) {
      ended.push_back(statusAction);
    };
    std::thread user = RequestWhen(onLine3, std::chrono::milliseconds(200), abort);
    LabelTotals totals;
    {
      const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), c.name);
      totals = RunLabelTotals(files, filter, dir.Path("Analyse par label.csv"), {}, observer, c.jobs);
    }
    user.join();
    EXPECT_EQ(totals.lastResult, importer::prsUserAbort);
    EXPECT_THAT(totals.lines, ElementsAre("Interruption utilisateur"));
    EXPECT_THAT(ended, ElementsAre("Interruption utilisateur ligne 3"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("Analyse par label.csv")));
  }
}

// The script loops only when the record before it, carried over from the previous file, is B: never
// in the first file, nor in the second read ahead from a fresh state; only when the second file,
// found to depend on the first, is read again from the state the first left.
TEST(AbortRequest, StopsALoopingScriptInAFileReadAgainFromThePreviousFilesState) {
  const Case cases[] = {
      {"in turn", 2, 1, false},
      {"two at once", 2, 2, false},
      {"on one thread, the caller following", 2, 1, true},
      {"on two threads, the caller following", 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string filter = dir.Write("boucle.filter", kLoopingAfterBFilter);
    const std::vector<std::string> files{dir.Write("a.pho", std::string(kHeader) + "A;x;;;;1;1\nB;y;;;;1;2\n"),
                                         dir.Write("b.pho", std::string(kHeader) + "C;x;;;;1;1\nD;y;;;;1;2\n")};
    AbortRequest abort;
    std::atomic<bool> firstEnded = false;
    std::vector<std::string> ended;
    RunObserver observer;
    observer.abort = &abort;
    observer.callerFollowsOnly = c.callerFollowsOnly;
    observer.fileEnded = [&](const std::string&, importer::impProcessResultStatus, const std::string& statusAction) {
      ended.push_back(statusAction);
      firstEnded = true;
    };
    std::thread user = RequestWhen(firstEnded, std::chrono::milliseconds(300), abort);
    LabelTotals totals;
    {
      const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), c.name);
      totals = RunLabelTotals(files, filter, dir.Path("Analyse par label.csv"), {}, observer, c.jobs);
    }
    user.join();
    EXPECT_EQ(totals.lastResult, importer::prsUserAbort);
    EXPECT_THAT(ended, ElementsAre("Import terminé", "Interruption utilisateur ligne 3"));
  }
}

TEST(AbortRequest, AnImporterStartedAfterTheRequestStopsAtItsFirstEvent) {
  TempDir dir;
  const std::string filter = dir.Write("boucle.filter", kLoopingFilter);
  const std::string file = dir.Write("a.pho", std::string(kHeader) + "A;x;;;;1;1\nB;y;;;;1;2\n");
  AbortRequest abort;
  abort.Request();
  std::vector<std::string> ended;
  RunObserver observer;
  observer.abort = &abort;
  observer.fileEnded = [&](const std::string&, importer::impProcessResultStatus, const std::string& statusAction) {
    ended.push_back(statusAction);
  };
  const quarvel::testing::Watchdog watchdog(std::chrono::seconds(30), "a run requested to stop before it began");
  EXPECT_EQ(RunLabelTotals({file}, filter, dir.Path("Analyse par label.csv"), {}, observer).lastResult,
            importer::prsUserAbort);
  EXPECT_THAT(ended, ElementsAre(StartsWith("Interruption utilisateur ligne ")));
}

}  // namespace
}  // namespace quarvel::analysis::testing
