// Ctrl+C and SIGTERM on the real `quarvel` program, started as a child process: the first signal
// stops the run as the Abort button does, with its status line, no half-written file and the exit
// status 128 + the signal; a second one ends the program at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../analysis/analysis_test_support.h"

namespace quarvel::cli::testing {
namespace {

using analysis::testing::kHeader;
using analysis::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// The totals filter, whose post script logs "boucle" and never ends once a record is posted.
constexpr std::string_view kLoopingFilter = R"(<filter-file>
  <filter type="csv" delim=";" engine="fileread"/>
  <zones>
    <zone name="ventes" level="sales" col="auto" ghregex="^Label$">
      <field name="label" col="auto" ghregex="^Label$" checktype="regex" checkregex="^[A-Z]" onfail="null"/>
      <field name="amount" col="auto" ghregex="^Montant$"/>
      <newrec><condition type="always"/></newrec>
      <onpost>var i: Integer; begin log('boucle'); while True do Inc(i); end.</onpost>
    </zone>
  </zones>
</filter-file>)";

// The program running in `dir` with `arguments`, its standard output and error read through pipes.
class Quarvel {
 public:
  Quarvel(const std::string& dir, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<char*> argv{const_cast<char*>(QUARVEL_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only what may be called between fork and exec.
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::execv(QUARVEL_PROGRAM, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Quarvel() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // Waits until the program handles SIGINT and SIGTERM itself (its signal handlers are in place).
  void WaitForHandlers() const {
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    for (int tries = 0; tries < 2000; ++tries) {
      std::ifstream in(status);
      for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("SigCgt:")) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
        if ((caught & wanted) == wanted) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the program never handled SIGINT and SIGTERM";
  }
  // Reads its standard error until it holds `text` (20 s at most).
  void WaitForError(std::string_view text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (err_text_.find(text) == std::string::npos && std::chrono::steady_clock::now() < limit) {
      if (!ReadSome(err_, err_text_, 100)) break;
    }
    ASSERT_THAT(err_text_, HasSubstr(std::string(text)));
  }
  // Waits until its standard output pipe is full, so that the program blocks on its next write
  // however slowly the machine runs it (20 s at most).
  void WaitForFullOutput() const {
    const int capacity = ::fcntl(out_, F_GETPIPE_SZ);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int waiting = 0;
    while (::ioctl(out_, FIONREAD, &waiting) == 0 && waiting < capacity && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(waiting, capacity) << "the program's standard output never filled its pipe";
  }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // True when the program is still running after `wait`.
  bool RunningAfter(std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    exited_ = true;
    return false;
  }
  // Reads both outputs to their end and waits for the program (20 s at most): its wait status.
  int Wait() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool outOpen = true;
    bool errOpen = true;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < limit) {
      if (outOpen) outOpen = ReadSome(out_, out_text_, 20);
      if (errOpen) errOpen = ReadSome(err_, err_text_, 20);
    }
    int status = 0;
    if (outOpen || errOpen) {
      ADD_FAILURE() << "the program did not end";
      ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return status;
  }
  // Waits for the program without reading its outputs (5 s at most): its wait status.
  int WaitUnread() {
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "the program did not end";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    return status;
  }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

 private:
  // Appends what `fd` has within `timeoutMs` to `text`; false at its end.
  static bool ReadSome(int fd, std::string& text, int timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) return true;
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string out_text_;
  std::string err_text_;
};

// The names of the files in `dir`.
std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct Case {
  int signal;
  int exitStatus;
};

TEST(StopSignals, TheFirstSignalEndsTheImportAsAUserAbortWithItsStatusLine) {
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    dir.Write("boucle.filter", kLoopingFilter);
    dir.Write("a.pho", std::string(kHeader) + "a;x;;;;1;1\nB;y;;;;1;2\n");
    Quarvel quarvel(dir.Path(""), {"import", "--log", "--jobs", "1", "--rejects", "rejets.csv", "--filter",
                                   "boucle.filter", "a.pho"});
    quarvel.WaitForError("log: boucle");
    quarvel.Signal(c.signal);
    const int status = quarvel.Wait();

    ASSERT_TRUE(WIFEXITED(status)) << quarvel.err();
    EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
    EXPECT_THAT(quarvel.out(), HasSubstr(R"({"file":"a.pho","status":"prsUserAbort","status_action":)"
                                         R"("Interruption utilisateur ligne 3"})"));
    EXPECT_THAT(quarvel.err(), HasSubstr("log: Interruption utilisateur ligne 3\n"));
    // The report of the lines read before the signal is whole: its header and the rejected line 2.
    EXPECT_THAT(FilesIn(dir), UnorderedElementsAreArray({"boucle.filter", "a.pho", "rejets.csv"}));
    EXPECT_EQ(dir.Read("rejets.csv"),
              "fichier;onglet;ligne;zone;champ;texte;contrôle;action;message\n"
              "a.pho;;2;ventes;label;a;regex:^[A-Z];null;\n");
  }
}

TEST(StopSignals, TousLabelsEndsWithItsLineAndWritesNoResultFile) {
  TempDir dir;
  dir.Write("QuarvelRightsAnalyzer.filter", kLoopingFilter);
  dir.Write("a.pho", std::string(kHeader) + "A;x;;;;1;1\nB;y;;;;1;2\n");
  Quarvel quarvel(dir.Path(""), {"tous-labels", "--jobs", "2", "a.pho", "a.pho"});
  quarvel.WaitForHandlers();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  quarvel.Signal(SIGTERM);
  const int status = quarvel.Wait();

  ASSERT_TRUE(WIFEXITED(status)) << quarvel.err();
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(quarvel.out(),
            "Interruption utilisateur\n  à : a.pho\n\"Analyse par label.csv\" n'a pas été écrit cette fois\n");
  EXPECT_THAT(FilesIn(dir), UnorderedElementsAreArray({"QuarvelRightsAnalyzer.filter", "a.pho"}));
}

// The program cannot write its records (nobody reads them yet): the first signal asks the run to stop,
// which it cannot do before its write ends; the second ends it at once.
TEST(StopSignals, ASecondSignalEndsTheProgramAtOnce) {
  TempDir dir;
  dir.Write("ventes.filter", analysis::testing::kSalesFilter);
  std::string statement(kHeader);
  for (int i = 0; i < 20000; ++i) statement += "Acme;Artiste;Album;Titre;FR0000000001;1;2,5\n";
  dir.Write("a.pho", statement);
  Quarvel quarvel(dir.Path(""), {"import", "--filter", "ventes.filter", "a.pho"});
  quarvel.WaitForHandlers();
  // Nobody reads its output: once the pipe is full, the first signal cannot end it.
  quarvel.WaitForFullOutput();
  quarvel.Signal(SIGINT);
  EXPECT_TRUE(quarvel.RunningAfter(std::chrono::milliseconds(300)));
  quarvel.Signal(SIGINT);
  const int status = quarvel.WaitUnread();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace quarvel::cli::testing
