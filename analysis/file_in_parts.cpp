#include "analysis/file_in_parts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <list>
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
using Clock = std::chrono::steady_clock;

// The size of a cache line: what one core writes at every line stays off the lines the other reads.
constexpr std::size_t kCacheLine = 64;

// A core done with its part takes over the end of the part still read when at least this many of its
// lines are left: below, a part's start (its header search, its keeper, its hand-over) costs about
// what it saves.
constexpr std::int32_t kTakeOverMinimumLines = 16'384;
// How many times a core may take over the end of the other's part: each take-over reads with an
// importer made beforehand, on the caller's thread.
constexpr std::size_t kTakeOvers = 2;

// One part's run, as its thread leaves it to the caller's thread.
struct alignas(kCacheLine) PartRun {
  std::unique_ptr<TImporter> importer;             // reads the part
  std::unique_ptr<FileRecords> records;            // its records, kept until handed over
  std::vector<std::pair<std::string, bool>> logs;  // its diagnostics (text, debug) that the file's reading tells
  std::int32_t firstLine = 0;                      // its first data line: those before are the parts' before it
  impProcessResultStatus status = importer::prsOk;  // the run's result
  std::string statusAction;                        // the run's last status text
  std::exception_ptr error;                        // the exception that ended the run, if any
  bool stoppedAtEnd = false;                       // the run ended where the next part starts
  // Guarded by the mutex of FileInParts.
  std::int32_t stopLine = -1;   // where the next part starts; -1 for the end of the file
  bool ended = false;           // the run has ended (or never started)
  bool offerTaken = false;      // the answer to the last offer of a nearer stop line
  Clock::time_point started;    // when the run started
  Clock::time_point endedAt;    // when it ended
  alignas(kCacheLine) std::atomic<std::int32_t> line{-1};  // the last line of the part read so far
  std::atomic<std::int32_t> offer{-1};   // a nearer stop line that the other core offers; -1 for none
  std::atomic<bool> dropped{false};      // a part before it read on past its end: it does not count
};

class FileInParts {
 public:
  FileInParts(std::unique_ptr<TImporter> first, const StatementFile& file, const FileReading& reading,
              const RunObserver& observer)
      : file_(file), reading_(reading), observer_(observer) {
    parts_.emplace_back().importer = std::move(first);
  }

  impProcessResultStatus Run();

 private:
  // Stops every part and joins both threads, however the caller's thread leaves.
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

  PartRun& First() { return parts_.front(); }
  // The part that starts at the cut, wherever parts taken over put it in the list.
  PartRun& Second() { return *second_; }
  // Where `part` stands in the list of parts.
  std::list<PartRun>::iterator PositionOf(const PartRun& part) {
    return std::find_if(parts_.begin(), parts_.end(), [&part](const PartRun& p) { return &p == &part; });
  }

  // The first thread: loads the file, waits for where the second part starts, reads up to it.
  void ReadFirst();
  // The second thread: shares the loaded file, finds where its part starts, reads from there.
  void ReadSecond();
  // Once a thread's part has ended: while the part still read has enough lines left, takes the end
  // of it over and reads it.
  void TakeOverWhileWorthIt(const PartRun* done);
  // The end of the part still read, taken over from its thread in a part of its own inserted after
  // it: null when not worth it, or when that thread did not let it go.
  PartRun* TakeOver(const PartRun& done);
  // Reads `part` from its first line to its stop line, then ends it.
  void RunPart(PartRun& part);
  // The import of `part`, whose lines from its first line on are the file's reading's to tell.
  void Import(PartRun& part);
  // On the thread reading `part`: takes or refuses the stop line that the other thread offers.
  void AnswerOffer(PartRun& part, TImporter& importer);
  // What the run of `part` came to; a part that did not end where the next one starts drops all
  // those after it.
  void EndPart(PartRun& part);
  void SetLoad(Load load);
  // Where the second part starts: -1 for no second part, none after a stop.
  void SetCut(std::int32_t cut, std::int32_t lines);
  std::optional<std::int32_t> WaitCut();
  void ThreadDone();
  void StopAll();
  bool AbortRequested() const { return observer_.abort != nullptr && observer_.abort->Requested(); }
  // Shows the lines read so far: those of every part, or only of those that count.
  void ShowProgress(bool countingOnly);
  // Hands the file's records over, its diagnostics and status told as those of one reading.
  impProcessResultStatus HandOver(std::string& statusAction);

  const StatementFile& file_;
  const FileReading& reading_;
  const RunObserver& observer_;
  std::unique_ptr<TImporter> display_;  // the sender of the events that the caller's thread shows
  std::int32_t shownMaxLine_ = -2;      // the last line of the file, as last shown

  alignas(kCacheLine) std::mutex mutex_;  // guards the members below, and the parts' guarded members
  std::condition_variable changed_;
  std::list<PartRun> parts_;                         // in file order; added to under the mutex only
  PartRun* second_ = nullptr;                        // the part that starts at the cut
  std::vector<std::unique_ptr<TImporter>> spares_;  // the importers of parts taken over, sharing the file
  Load load_ = Load::Pending;
  std::optional<std::int32_t> cut_;
  std::int32_t lines_ = 0;   // the file's lines, once the cut is known
  int threadsDone_ = 0;      // the threads that have no part left to read
  std::atomic<std::int32_t> maxLine_{-1};   // the file's last line, once the first part's run has started
  std::atomic<bool> stop_ = false;          // the caller's thread leaves: every part ends
};

impProcessResultStatus FileInParts::Run() {
  display_ = std::make_unique<TImporter>(First().importer->GetFormatSettings());
  display_->FileType = First().importer->FileType;
  display_->status_tabname = "N/A";
  if (observer_.fileStarting) observer_.fileStarting(1, 1, file_.path);
  second_ = &parts_.emplace_back();
  second_->importer = reading_.newImporter(file_.filter);
  // The importers of the parts that may be taken over; they share the file once it is loaded.
  for (std::size_t i = 0; i < kTakeOvers; ++i) spares_.push_back(reading_.newImporter(file_.filter));

  std::thread firstThread;
  std::thread secondThread;
  impProcessResultStatus result = importer::prsOk;
  std::string statusAction;
  {
    const StopAndJoin stopAndJoin(*this, firstThread, secondThread);
    try {
      firstThread = std::thread([this] {
        ReadFirst();
        ThreadDone();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the file is read in turn, as alone.
      const std::unique_ptr<FileRecords> records = reading_.newRecords(RecordsFlow::Direct);
      TImporter& importer = *First().importer;
      result = ReadFileInTurn(importer, file_.path, *records, reading_, observer_);
      if (observer_.fileEnded) observer_.fileEnded(file_.path, result, importer.status_action);
      return result;
    }
    try {
      secondThread = std::thread([this] {
        ReadSecond();
        ThreadDone();
      });
    } catch (const std::system_error&) {
      SetCut(-1, 0);  // the first part reads the whole file
      EndPart(Second());
      ThreadDone();
    }
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, kProgressEvery, [this] { return threadsDone_ == 2; })) {
      lock.unlock();
      ShowProgress(false);
      lock.lock();
    }
  }
  // Where the reading ended: the lines of the parts that count.
  ShowProgress(true);
  result = HandOver(statusAction);
  if (observer_.fileEnded) observer_.fileEnded(file_.path, result, statusAction);
  return result;
}

void FileInParts::ReadFirst() {
  PartRun& part = First();
  TImporter& importer = *part.importer;
  bool loaded = false;
  try {
    part.records = reading_.newRecords(RecordsFlow::FirstPart);
    importer.LoadFile(file_.path, 2);
    loaded = true;
  } catch (...) {
    part.error = std::current_exception();
  }
  SetLoad(loaded ? Load::Done : Load::Failed);
  const std::optional<std::int32_t> cut = loaded ? WaitCut() : std::nullopt;
  if (!cut) {
    EndPart(part);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    part.stopLine = *cut;
  }
  RunPart(part);
  TakeOverWhileWorthIt(&part);
}

void FileInParts::ReadSecond() {
  PartRun& part = Second();
  TImporter& importer = *part.importer;
  std::int32_t cut = -1;
  std::int32_t lines = 0;
  bool loaded = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return load_ != Load::Pending || stop_; });
    loaded = load_ == Load::Done && !stop_;
  }
  try {
    // Nothing reads the first part's file yet: its sharers are made now.
    if (loaded && importer.ShareFile(*First().importer)) {
      {
        const std::lock_guard lock(mutex_);
        for (auto& spare : spares_) {
          if (!spare->ShareFile(*First().importer)) spare.reset();
        }
      }
      // A record that starts past the middle; a filter whose records seldom start is not looked at
      // further than a quarter of the file on.
      lines = importer.LineCount();
      cut = importer.FindPartStart(lines / 2, lines / 2 + lines / 4);
    }
  } catch (...) {
    cut = -1;  // the first part reads the whole file and meets what went wrong, if it matters
  }
  SetCut(cut, lines);
  if (cut < 0) {
    EndPart(part);
    return;
  }
  RunPart(part);
  TakeOverWhileWorthIt(&part);
}

void FileInParts::TakeOverWhileWorthIt(const PartRun* done) {
  while (PartRun* part = TakeOver(*done)) {
    RunPart(*part);
    done = part;
  }
}

PartRun* FileInParts::TakeOver(const PartRun& done) {
  std::unique_lock lock(mutex_);
  PartRun* runner = nullptr;
  for (PartRun& part : parts_) {
    if (!part.ended) runner = &part;
  }
  auto spare = std::find_if(spares_.begin(), spares_.end(), [](const auto& importer) { return importer != nullptr; });
  if (stop_ || runner == nullptr || runner->dropped || spare == spares_.end()) return nullptr;
  const std::int32_t end = runner->stopLine >= 0 ? runner->stopLine : lines_;
  const std::int32_t at = std::max(runner->line.load(std::memory_order_relaxed), runner->firstLine);
  if (end - at < kTakeOverMinimumLines) return nullptr;

  // The lines left are shared by the speed of each core so far, so that both end together: one core
  // may run slower than the other (a processor with cores of two kinds, a busy neighbour).
  const auto perSecond = [](std::int32_t lines, Clock::duration spent) {
    const double seconds = std::chrono::duration<double>(spent).count();
    return lines > 0 && seconds > 0 ? lines / seconds : 0.0;
  };
  const double mine = perSecond(done.line.load(std::memory_order_relaxed) - done.firstLine + 1, done.endedAt - done.started);
  const double theirs = perSecond(at - runner->firstLine, Clock::now() - runner->started);
  const double share = mine > 0 && theirs > 0 ? std::clamp(mine / (mine + theirs), 0.1, 0.9) : 0.5;
  const auto from = at + static_cast<std::int32_t>((end - at) * (1 - share));
  const std::int32_t until = std::min(end - 1, from + (end - from) / 2);
  std::unique_ptr<TImporter> importer = std::move(*spare);
  const std::int32_t runnerStop = runner->stopLine;
  lock.unlock();

  const std::int32_t start = importer->FindPartStart(from, until);
  if (start < 0) return nullptr;
  lock.lock();
  if (stop_ || runner->ended || runner->dropped) return nullptr;
  // The runner answers on its next line, or as its run ends.
  runner->offer.store(start);
  changed_.wait(lock, [runner] { return runner->offer.load() < 0; });
  if (!runner->offerTaken) return nullptr;
  PartRun& part = *parts_.emplace(std::next(PositionOf(*runner)));
  part.importer = std::move(importer);
  part.firstLine = start;
  part.stopLine = runnerStop;
  return &part;
}

void FileInParts::RunPart(PartRun& part) {
  TImporter& importer = *part.importer;
  try {
    if (!part.records) part.records = reading_.newRecords(RecordsFlow::Kept);
    {
      const std::lock_guard lock(mutex_);
      importer.SetFilePart({part.firstLine, part.stopLine});
      part.started = Clock::now();
    }
    Import(part);
  } catch (...) {
    part.error = std::current_exception();
  }
  EndPart(part);
}

void FileInParts::Import(PartRun& part) {
  // The part's header search, and the notes of its loading, are the first part's to tell.
  const std::int32_t told = part.firstLine;
  bool telling = told <= 0;
  importer::TImporterLogCallback log;
  if (observer_.log) {
    log = [&part, &telling](TImporter&, const std::string& message, bool isDebug) {
      if (telling) part.logs.emplace_back(message, isDebug);
    };
  }
  const bool isFirst = &part == &First();
  const auto progress = [&](TImporter& sender, importer::impProgressEventType pet) {
    switch (pet) {
      case importer::petNewline:
        if (sender.currligne >= told) {
          telling = true;
          part.line.store(sender.currligne, std::memory_order_relaxed);
        }
        if (part.offer.load(std::memory_order_relaxed) >= 0) AnswerOffer(part, sender);
        break;
      case importer::petNewtab:
        if (isFirst) maxLine_.store(sender.MaxLigne, std::memory_order_relaxed);
        break;
      case importer::petHeadersFound: part.records->Bind(sender); break;
      default: break;
    }
    if (part.dropped.load(std::memory_order_relaxed) || stop_.load(std::memory_order_relaxed) || AbortRequested()) {
      sender.UserAbort = true;
    }
  };
  const auto post = [&part](TImporter& sender, const importer::TImpZone& zone) { part.records->Post(sender, zone); };
  if (reading_.bindAtFileStart) part.records->Bind(*part.importer);
  const AbortRequest::Running running(observer_.abort, *part.importer);
  part.status = part.importer->DoImport(false, log, progress, post);
}

void FileInParts::AnswerOffer(PartRun& part, TImporter& importer) {
  {
    const std::lock_guard lock(mutex_);
    const std::int32_t offered = part.offer.load();
    // Lines before the offered one are still to be read, up to the stop line that holds now.
    part.offerTaken = offered > importer.currligne && (part.stopLine < 0 || offered < part.stopLine);
    if (part.offerTaken) {
      part.stopLine = offered;
      importer.SetFilePart({part.firstLine, offered});
    }
    part.offer.store(-1);
  }
  changed_.notify_all();
}

void FileInParts::EndPart(PartRun& part) {
  TImporter& importer = *part.importer;
  if (part.records) part.records->Ended(importer);
  part.statusAction = importer.status_action;
  part.stoppedAtEnd = importer.StoppedAtPartEnd();
  {
    const std::lock_guard lock(mutex_);
    part.ended = true;
    part.endedAt = Clock::now();
    if (part.offer.load() >= 0) {
      part.offerTaken = false;
      part.offer.store(-1);
    }
    // A part that read on past its end leaves nothing for those after it.
    if (!part.stoppedAtEnd) {
      for (auto later = std::next(PositionOf(part)); later != parts_.end(); ++later) {
        later->dropped = true;
        if (later->importer) later->importer->UserAbort = true;
      }
    }
  }
  changed_.notify_all();
}

void FileInParts::SetLoad(Load load) {
  {
    const std::lock_guard lock(mutex_);
    load_ = load;
  }
  changed_.notify_all();
}

void FileInParts::SetCut(std::int32_t cut, std::int32_t lines) {
  {
    const std::lock_guard lock(mutex_);
    cut_ = cut;
    lines_ = lines;
    if (cut >= 0) Second().firstLine = cut;
  }
  changed_.notify_all();
}

std::optional<std::int32_t> FileInParts::WaitCut() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cut_.has_value() || stop_; });
  if (stop_) return std::nullopt;
  return cut_;
}

void FileInParts::ThreadDone() {
  {
    const std::lock_guard lock(mutex_);
    ++threadsDone_;
  }
  changed_.notify_all();
}

void FileInParts::StopAll() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    for (PartRun& part : parts_) {
      if (part.importer) part.importer->UserAbort = true;
    }
  }
  changed_.notify_all();
}

void FileInParts::ShowProgress(bool countingOnly) {
  if (!observer_.progress) return;
  const std::int32_t maxLine = maxLine_.load(std::memory_order_relaxed);
  if (maxLine != shownMaxLine_) {
    display_->MaxLigne = maxLine;
    display_->currligne = -1;
    observer_.progress(*display_, importer::petNewtab);
    shownMaxLine_ = maxLine;
  }
  // The first part counts its lines from the top of the file, each later one from its first line.
  std::int32_t line = 0;
  {
    const std::lock_guard lock(mutex_);
    line = First().line.load(std::memory_order_relaxed);
    for (auto part = std::next(parts_.begin()); part != parts_.end(); ++part) {
      if (countingOnly && !std::prev(part)->stoppedAtEnd) break;
      const std::int32_t read = part->line.load(std::memory_order_relaxed);
      if (read >= part->firstLine) line += read - part->firstLine + 1;
    }
  }
  display_->currligne = std::min(line, maxLine);
  observer_.progress(*display_, importer::petNewline);
}

impProcessResultStatus FileInParts::HandOver(std::string& statusAction) {
  // The parts that count: the first, and each next one while the one before ended where it starts.
  std::vector<PartRun*> counting;
  for (PartRun& part : parts_) {
    counting.push_back(&part);
    if (!part.stoppedAtEnd) break;
  }
  const PartRun& last = *counting.back();
  if (observer_.log) {
    for (const PartRun* part : counting) {
      for (const auto& [message, isDebug] : part->logs) observer_.log(*display_, message, isDebug);
    }
  }
  statusAction = last.statusAction;
  display_->status_action = statusAction;
  if (observer_.progress) observer_.progress(*display_, importer::petStatusupdate);
  if (FileRecords* records = First().records.get()) {
    for (std::size_t i = 1; i < counting.size(); ++i) {
      if (counting[i]->records) records->Join(*counting[i]->records);
    }
    DeliverRecords(*records, *display_, observer_);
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
