#include "analysis/file_in_parts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis/file_in_turn.h"

namespace quarvel::analysis {

namespace {

using importer::impProcessResultStatus;
using importer::TImporter;

// How often the caller's thread shows the progress of the reading, and looks for an abort.

// The size of a cache line: what one core writes at every line stays off the lines the other reads.
constexpr std::size_t kCacheLine = 64;

// One part's run, as its thread leaves it to the caller's thread.
struct alignas(kCacheLine) PartRun {
  std::unique_ptr<TImporter> importer;             // reads the part
  std::unique_ptr<FileRecords> records;            // its records, kept until handed over
  std::vector<std::pair<std::string, bool>> logs;  // its diagnostics (text, debug) that the file's reading tells
  impProcessResultStatus status = importer::prsOk;  // the run's result
  std::string statusAction;                        // the run's last status text
  std::exception_ptr error;                        // the exception that ended the run, if any
  alignas(kCacheLine) std::atomic<std::int32_t> line{-1};  // the last line of the part read so far
};

class FileInParts {
 public:
  FileInParts(std::unique_ptr<TImporter> first, const StatementFile& file, const FileReading& reading,
              const RunObserver& observer)
      : file_(file), reading_(reading), observer_(observer) {
    first_.importer = std::move(first);
  }

  impProcessResultStatus Run();

 private:
  // Stops both parts and joins their threads, however the caller's thread leaves.
  class StopAndJoin {
   public:
    StopAndJoin(FileInParts& parts, std::thread& first, std::thread& second)
        : parts_(parts), first_(first), second_(second) {}
    ~StopAndJoin() {
      parts_.StopAll();
      if (first_.joinable()) first_.join();
      if (second_.joinable()) second_.join();
    }
    StopAndJoin(const StopAndJoin&) = delete;
    StopAndJoin& operator=(const StopAndJoin&) = delete;

   private:
    FileInParts& parts_;
    std::thread& first_;
    std::thread& second_;
  };

  // What the first part's loading of the file came to.
  enum class Load { Pending, Done, Failed };

  // The first part's thread: loads the file, waits for where the second part starts, reads up to it.
  void ReadFirst();
  // The second part's thread: shares the loaded file, finds where its part starts, reads from there.
  void ReadSecond();
  // The import of `part`, whose lines from `told` on are the file's reading's to tell.
  void Import(PartRun& part, std::int32_t told, const std::atomic<bool>& stop);
  void SetLoad(Load load);
  // Where the second part starts: -1 for no second part, none after a stop.
  void SetCut(std::int32_t cut);
  std::optional<std::int32_t> WaitCut();
  void EndPart(bool& ended);
  void StopAll();
  bool AbortRequested() const { return observer_.abort != nullptr && observer_.abort->Requested(); }
  // Shows the lines read so far, those of the second part `withSecond`.
  void ShowProgress(bool withSecond);
  // Hands the file's records over, its diagnostics and status told as those of one reading.
  impProcessResultStatus HandOver(std::string& statusAction);

  const StatementFile& file_;
  const FileReading& reading_;
  const RunObserver& observer_;
  std::unique_ptr<TImporter> display_;  // the sender of the events that the caller's thread shows
  std::int32_t shownMaxLine_ = -2;      // the last line of the file, as last shown
  PartRun first_;
  PartRun second_;

  alignas(kCacheLine) std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  Load load_ = Load::Pending;
  std::optional<std::int32_t> cut_;
  bool firstEnded_ = false;
  bool secondEnded_ = false;
  std::atomic<std::int32_t> shownCut_{-1};  // cut_, for the progress shown
  std::atomic<std::int32_t> maxLine_{-1};   // the file's last line, once the first part's run has started
  std::atomic<bool> stop_ = false;          // the caller's thread leaves: both parts end
  std::atomic<bool> dropSecond_ = false;    // the first part reads to the end: the second is not needed
};

impProcessResultStatus FileInParts::Run() {
  display_ = std::make_unique<TImporter>(first_.importer->GetFormatSettings());
  display_->FileType = first_.importer->FileType;
  display_->status_tabname = "N/A";
  if (observer_.fileStarting) observer_.fileStarting(1, 1, file_.path);
  second_.importer = reading_.newImporter(file_.filter);

  std::thread firstThread;
  std::thread secondThread;
  impProcessResultStatus result = importer::prsOk;
  std::string statusAction;
  {
    const StopAndJoin stopAndJoin(*this, firstThread, secondThread);
    try {
      firstThread = std::thread([this] { ReadFirst(); });
    } catch (const std::system_error&) {
      // No thread to be had: the file is read in turn, as alone.
      const std::unique_ptr<FileRecords> records = reading_.newRecords(true);
      result = ReadFileInTurn(*first_.importer, file_.path, *records, reading_, observer_);
      if (observer_.fileEnded) observer_.fileEnded(file_.path, result, first_.importer->status_action);
      return result;
    }
    try {
      secondThread = std::thread([this] { ReadSecond(); });
    } catch (const std::system_error&) {
      SetCut(-1);  // the first part reads the whole file
      EndPart(secondEnded_);
    }
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, kProgressEvery, [this] { return firstEnded_ && secondEnded_; })) {
      lock.unlock();
      ShowProgress(true);
      lock.lock();
    }
  }
  // Where the reading ended: the second part's lines count only when it counts.
  ShowProgress(first_.importer->StoppedAtPartEnd());
  result = HandOver(statusAction);
  if (observer_.fileEnded) observer_.fileEnded(file_.path, result, statusAction);
  return result;
}

void FileInParts::ReadFirst() {
  PartRun& part = first_;
  TImporter& importer = *part.importer;
  bool loaded = false;
  try {
    part.records = reading_.newRecords(false);
    importer.LoadFile(file_.path, 2);
    loaded = true;
    SetLoad(Load::Done);
    if (const std::optional<std::int32_t> cut = WaitCut()) {
      importer.SetFilePart({0, *cut});
      Import(part, 0, stop_);
    }
  } catch (...) {
    part.error = std::current_exception();
  }
  if (!loaded) SetLoad(Load::Failed);
  if (part.records) part.records->Ended(importer);
  part.statusAction = importer.status_action;
  if (!importer.StoppedAtPartEnd()) {
    dropSecond_ = true;
    second_.importer->UserAbort = true;
  }
  EndPart(firstEnded_);
}

void FileInParts::ReadSecond() {
  PartRun& part = second_;
  TImporter& importer = *part.importer;
  std::int32_t cut = -1;
  bool loaded = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return load_ != Load::Pending || stop_; });
    loaded = load_ == Load::Done && !stop_;
  }
  try {
    if (loaded && importer.ShareFile(*first_.importer)) {
      // A record that starts past the middle; a filter whose records seldom start is not looked at
      // further than a quarter of the file on.
      const std::int32_t lines = importer.LineCount();
      cut = importer.FindPartStart(lines / 2, lines / 2 + lines / 4);
    }
  } catch (...) {
    cut = -1;  // the first part reads the whole file and meets what went wrong, if it matters
  }
  shownCut_ = cut;
  SetCut(cut);
  if (cut >= 0) {
    try {
      part.records = reading_.newRecords(false);
      importer.SetFilePart({cut, -1});
      Import(part, cut, dropSecond_);
    } catch (...) {
      part.error = std::current_exception();
    }
    if (part.records) part.records->Ended(importer);
    part.statusAction = importer.status_action;
  }
  EndPart(secondEnded_);
}

void FileInParts::Import(PartRun& part, std::int32_t told, const std::atomic<bool>& stop) {
  // The second part's header search, and the notes of its loading, are the first part's to tell.
  bool telling = told <= 0;
  importer::TImporterLogCallback log;
  if (observer_.log) {
    log = [&part, &telling](TImporter&, const std::string& message, bool isDebug) {
      if (telling) part.logs.emplace_back(message, isDebug);
    };
  }
  const bool isFirst = &part == &first_;
  const auto progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    switch (pet) {
      case importer::petNewline:
        if (sender.currligne >= told) {
          telling = true;
          part.line.store(sender.currligne, std::memory_order_relaxed);
        }
        break;
      case importer::petNewtab:
        if (isFirst) maxLine_.store(sender.MaxLigne, std::memory_order_relaxed);
        break;
      case importer::petHeadersFound: part.records->Bind(sender); break;
      default: break;
    }
    if (stop.load(std::memory_order_relaxed) || stop_.load(std::memory_order_relaxed) || AbortRequested()) {
      sender.UserAbort = true;
    }
  };
  const auto post = [&part](TImporter& sender, const importer::TImpZone& zone) { part.records->Post(sender, zone); };
  if (reading_.bindAtFileStart) part.records->Bind(*part.importer);
  const AbortRequest::Running running(observer_.abort, *part.importer);
  part.status = part.importer->DoImport(false, log, progress, post);
}

void FileInParts::SetLoad(Load load) {
  {
    const std::lock_guard lock(mutex_);
    load_ = load;
  }
  changed_.notify_all();
}

void FileInParts::SetCut(std::int32_t cut) {
  {
    const std::lock_guard lock(mutex_);
    cut_ = cut;
  }
  changed_.notify_all();
}

std::optional<std::int32_t> FileInParts::WaitCut() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cut_.has_value() || stop_; });
  if (stop_) return std::nullopt;
  return cut_;
}

void FileInParts::EndPart(bool& ended) {
  {
    const std::lock_guard lock(mutex_);
    ended = true;
  }
  changed_.notify_all();
}

void FileInParts::StopAll() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  first_.importer->UserAbort = true;
  if (second_.importer) second_.importer->UserAbort = true;
}

void FileInParts::ShowProgress(bool withSecond) {
  if (!observer_.progress) return;
  const std::int32_t maxLine = maxLine_.load(std::memory_order_relaxed);
  if (maxLine != shownMaxLine_) {
    display_->MaxLigne = maxLine;
    display_->currligne = -1;
    observer_.progress(*display_, importer::petNewtab);
    shownMaxLine_ = maxLine;
  }
  // The lines of both parts read so far.
  std::int32_t line = first_.line.load(std::memory_order_relaxed);
  const std::int32_t cut = shownCut_.load(std::memory_order_relaxed);
  const std::int32_t secondLine = second_.line.load(std::memory_order_relaxed);
  if (withSecond && cut >= 0 && secondLine >= cut) line = std::min(line + secondLine - cut + 1, maxLine);
  display_->currligne = line;
  observer_.progress(*display_, importer::petNewline);
}

impProcessResultStatus FileInParts::HandOver(std::string& statusAction) {
  // The second part counts only when the first ended where it starts.
  const bool joined = first_.importer->StoppedAtPartEnd();
  PartRun& last = joined ? second_ : first_;
  if (observer_.log) {
    for (const auto& [message, isDebug] : first_.logs) observer_.log(*display_, message, isDebug);
    if (joined) {
      for (const auto& [message, isDebug] : second_.logs) observer_.log(*display_, message, isDebug);
    }
  }
  statusAction = last.statusAction;
  display_->status_action = statusAction;
  if (observer_.progress) observer_.progress(*display_, importer::petStatusupdate);
  if (first_.records) {
    if (joined && second_.records) first_.records->Join(*second_.records);
    DeliverRecords(*first_.records, *display_, observer_);
  }
  if (last.error) std::rethrow_exception(last.error);
  return last.status;
}

}  // namespace

bool MayReadInParts(const std::vector<StatementFile>& files, const FileReading& reading, const RunObserver& observer) {
  if (files.size() != 1 || reading.jobs < 2 || !reading.joinParts || reading.checkOnly ||
      observer.importObserver != nullptr) {
    return false;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(files.front().path, error);
  return !error && size >= kPartsMinimumBytes;
}

impProcessResultStatus ReadFileInParts(std::unique_ptr<TImporter> first, const StatementFile& file,
                                       const FileReading& reading, const RunObserver& observer) {
  FileInParts parts(std::move(first), file, reading, observer);
  return parts.Run();
}

}  // namespace quarvel::analysis
