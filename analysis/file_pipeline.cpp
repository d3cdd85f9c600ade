#include "analysis/file_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis/run_filters.h"

namespace quarvel::analysis {

namespace {

using importer::impProcessResultStatus;
using importer::TCarriedState;
using importer::TImporter;

// How often the caller's thread shows the progress of the file it waits for, and looks for an abort.

// One file as a reading thread leaves it to the caller's thread.
struct FileRun {
  std::unique_ptr<FileRecords> records;            // its records, kept until handed over
  std::vector<std::pair<std::string, bool>> logs;  // its diagnostics (text, debug), in order
  TCarriedState entry;                             // the state its run started from
  importer::TLeftState left;                       // what its run leaves
  bool carriedValueRead = false;                   // a post script read a value of `entry`
  impProcessResultStatus status = importer::prsOk;  // the run's result
  std::string statusAction;                        // the run's last status text
  std::exception_ptr error;                        // the exception that ended the run, if any
  bool read = false;                               // the run took place and no stop cut it short

  // Where the run stands, shown by the caller's thread while it waits.
  std::atomic<std::int32_t> line{-1};
  std::atomic<std::int32_t> maxLine{-1};
  std::mutex tabMutex;
  std::string tabName = "N/A";
};

// The importers of one reader, one per filter of the run.
using Importers = std::vector<std::unique_ptr<TImporter>>;

// Per file, the index of the previous file read with the same filter; `none` for the first.
std::vector<std::size_t> PreviousWithSameFilter(const RunFilters& filters, std::size_t none) {
  std::vector<std::size_t> previous(filters.ofFile.size(), none);
  std::vector<std::size_t> last(filters.filters.size(), none);
  for (std::size_t i = 0; i < filters.ofFile.size(); ++i) {
    previous[i] = last[filters.ofFile[i]];
    last[filters.ofFile[i]] = i;
  }
  return previous;
}

class FilePipeline {
 public:
  FilePipeline(const std::vector<StatementFile>& files, const FileReading& reading, const RunObserver& observer)
      : files_(files), reading_(reading), observer_(observer), filters_(files),
        previous_(PreviousWithSameFilter(filters_, kNone)), runs_(files.size()), starts_(files.size()),
        done_(files.size(), false) {}

  impProcessResultStatus Run();

 private:
  // Sets the stop and joins the reading threads, however the caller's walk ends.
  class StopAndJoin {
   public:
    StopAndJoin(FilePipeline& pipeline, std::vector<std::thread>& threads) : pipeline_(pipeline), threads_(threads) {}
    ~StopAndJoin() {
      pipeline_.Stop();
      for (std::thread& thread : threads_) thread.join();
    }
    StopAndJoin(const StopAndJoin&) = delete;
    StopAndJoin& operator=(const StopAndJoin&) = delete;

   private:
    FilePipeline& pipeline_;
    std::vector<std::thread>& threads_;
  };

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A reading thread: takes the next file while the window allows, until none is left or a stop.
  void Work(const Importers& importers);
  void Read(TImporter& importer, std::size_t index);
  // The import of the file of `run` by `importer`, whose state is set, its events kept for the
  // caller's thread; `stop` set ends it, as an abort request does.
  void Import(TImporter& importer, FileRun& run, const std::atomic<bool>& stop);
  // The zone starts that file `index` starts from; none after a stop.
  std::optional<std::vector<std::int32_t>> WaitStarts(std::size_t index);
  void PassStarts(std::size_t index, std::vector<std::int32_t> starts);
  // Stops the reading threads: no file more is taken, and the imports under way end.
  void Stop();
  bool AbortRequested() const { return observer_.abort != nullptr && observer_.abort->Requested(); }

  // The caller's thread: waits until `ended` holds, showing the progress of `run` and passing an
  // abort on.
  template <class Ended>
  void Follow(FileRun& run, Ended ended);
  // Waits for file `index`.
  void WaitRead(std::size_t index);
  // Reads file `index` again, in turn, from `state`, with the caller's importer of its filter on a
  // thread of its own while the caller's thread follows it; `state` becomes what the file leaves.
  impProcessResultStatus ReadAgain(std::size_t index, TCarriedState& state, std::string& statusAction);
  void ShowProgress(FileRun& run, std::int32_t& shownMaxLine);
  // Whether the run of `run` started from `state`, as far as its result can tell.
  static bool StartedFrom(const FileRun& run, const TCarriedState& state);
  // Hands the records of `run` over, its diagnostics and status told as those of the display.
  impProcessResultStatus HandOver(FileRun& run);

  // The carried state of a new importer of file `index`'s filter.
  const TCarriedState& Initial(std::size_t index) const { return initial_[filters_.ofFile[index]]; }
  // The caller's importer of file `index`'s filter.
  TImporter& Own(std::size_t index) const { return *own_[filters_.ofFile[index]]; }

  const std::vector<StatementFile>& files_;
  const FileReading& reading_;
  const RunObserver& observer_;
  const RunFilters filters_;               // the filters of the run and the filter of each file
  const std::vector<std::size_t> previous_;  // per file, the previous file with the same filter, or kNone
  Importers own_;                          // the caller's, per filter: read a file again in turn
  std::unique_ptr<TImporter> display_;     // the sender of the events that the caller's thread shows
  std::vector<Importers> readers_;         // per reading thread, its importers
  std::vector<TCarriedState> initial_;     // per filter, the state of a new importer
  std::size_t window_ = 0;                 // how far ahead of the file handed over the threads may read

  std::vector<FileRun> runs_;                                        // one per file
  std::vector<std::optional<std::vector<std::int32_t>>> starts_;    // zone starts each file's headers leave
  std::vector<bool> done_;                                           // each file's run has ended
  std::mutex mutex_;                                                 // guards starts_, done_ and the counters
  std::condition_variable changed_;
  std::size_t next_ = 0;        // the next file a thread takes
  std::size_t handedOver_ = 0;  // the files handed over so far
  std::atomic<bool> stop_ = false;
};

impProcessResultStatus FilePipeline::Run() {
  for (const std::string& filter : filters_.filters) {
    own_.push_back(reading_.newImporter(filter));
    initial_.push_back(own_.back()->CarriedState());
  }
  display_ = std::make_unique<TImporter>(own_.front()->GetFormatSettings());
  display_->FileType = own_.front()->FileType;
  const std::size_t threadCount = std::max<std::size_t>(1, std::min(reading_.jobs, files_.size()));
  window_ = 2 * threadCount;
  readers_.resize(threadCount);
  for (const std::string& filter : filters_.filters) {
    for (Importers& ofThread : readers_) ofThread.push_back(reading_.newImporter(filter));
  }

  // The first file starts before any is read, as it does in turn: what the observer does then (an
  // edit of what the run looks for, say) applies to every record.
  if (observer_.fileStarting) observer_.fileStarting(1, files_.size(), files_[0].path);
  std::vector<std::thread> threads;
  const StopAndJoin stopAndJoin(*this, threads);
  try {
    for (const Importers& ofThread : readers_) threads.emplace_back([this, &ofThread] { Work(ofThread); });
  } catch (const std::system_error&) {
    // The system gives no more threads: those started read on; without any, every file is read in turn.
    if (threads.empty()) Stop();
  }

  // Per filter, what the files of that filter handed over so far leave to its next file.
  std::vector<TCarriedState> states = initial_;
  impProcessResultStatus result = importer::prsOk;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (observer_.fileStarting && i > 0) observer_.fileStarting(i + 1, files_.size(), files_[i].path);
    WaitRead(i);
    FileRun& run = runs_[i];
    TCarriedState& state = states[filters_.ofFile[i]];
    std::string statusAction;
    if (StartedFrom(run, state)) {
      result = HandOver(run);
      state = run.left.After(state);
      statusAction = run.statusAction;
    } else {
      // A post script that reads the previous file's values makes every file depend on the one
      // before it: the files left are read in turn rather than twice.
      if (run.read && run.carriedValueRead) Stop();
      result = ReadAgain(i, state, statusAction);
    }
    run.records.reset();
    if (observer_.fileEnded) observer_.fileEnded(files_[i].path, result, statusAction);
    {
      const std::lock_guard lock(mutex_);
      handedOver_ = i + 1;
    }
    changed_.notify_all();
    if (result != importer::prsOk) break;
  }
  return result;
}

void FilePipeline::Work(const Importers& importers) {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || next_ >= files_.size() || next_ < handedOver_ + window_; });
      if (stop_ || next_ >= files_.size()) return;
      index = next_++;
    }
    Read(*importers[filters_.ofFile[index]], index);
    {
      const std::lock_guard lock(mutex_);
      done_[index] = true;
    }
    changed_.notify_all();
  }
}

void FilePipeline::Read(TImporter& importer, std::size_t index) {
  FileRun& run = runs_[index];
  bool passed = false;  // the next file never waits in vain, whatever happens to this one
  const auto passOn = [&](std::vector<std::int32_t> starts) {
    if (passed) return;
    PassStarts(index, std::move(starts));
    passed = true;
  };
  try {
    run.records = reading_.newRecords(RecordsFlow::Kept);
    importer.LoadFile(files_[index].path);
    std::optional<std::vector<std::int32_t>> starts = WaitStarts(index);
    if (!starts) {
      passOn(Initial(index).zoneStarts);
      return;
    }
    run.entry = Initial(index);
    run.entry.zoneStarts = std::move(*starts);
    importer.SetCarriedState(run.entry);
    try {
      importer.SearchHeadersOnly(reading_.checkOnly);
      passOn(importer.CarriedState().zoneStarts);
    } catch (...) {
      // The run below meets the same failure in the same place and keeps it.
      passOn(run.entry.zoneStarts);
    }
    importer.SetCarriedState(run.entry);
    Import(importer, run, stop_);
  } catch (...) {
    run.error = std::current_exception();
  }
  if (run.records) run.records->Ended(importer);
  passOn(Initial(index).zoneStarts);
  run.statusAction = importer.status_action;
  // A run that a stop cut short tells nothing of the file: it is read again in turn if it is needed.
  // Cut short by an abort request, it tells what a reading again would: that the user stopped it.
  run.read = !stop_ || AbortRequested();
}

void FilePipeline::Import(TImporter& importer, FileRun& run, const std::atomic<bool>& stop) {
  importer::TImporterLogCallback log;
  if (observer_.log) {
    log = [&run](TImporter&, const std::string& message, bool isDebug) { run.logs.emplace_back(message, isDebug); };
  }
  const auto progress = [this, &run, &stop](TImporter& sender, importer::impProgressEventType pet) {
    switch (pet) {
      case importer::petNewline: run.line.store(sender.currligne, std::memory_order_relaxed); break;
      case importer::petNewtab: {
        const std::lock_guard lock(run.tabMutex);
        run.tabName = sender.status_tabname;
        run.maxLine.store(sender.MaxLigne, std::memory_order_relaxed);
        break;
      }
      case importer::petHeadersFound: run.records->Bind(sender); break;
      default: break;
    }
    if (stop.load(std::memory_order_relaxed) || AbortRequested()) sender.UserAbort = true;
  };
  const auto post = [&run](TImporter& sender, const importer::TImpZone& zone) { run.records->Post(sender, zone); };
  if (reading_.bindAtFileStart) run.records->Bind(importer);
  const AbortRequest::Running running(observer_.abort, importer);
  run.status = importer.DoImport(reading_.checkOnly, log, progress, post);
  run.left = importer.LeftState();
  run.carriedValueRead = importer.CarriedValueRead();
}

std::optional<std::vector<std::int32_t>> FilePipeline::WaitStarts(std::size_t index) {
  const std::size_t previous = previous_[index];
  if (previous == kNone) return Initial(index).zoneStarts;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || starts_[previous].has_value(); });
  if (stop_) return std::nullopt;
  return starts_[previous];
}

void FilePipeline::PassStarts(std::size_t index, std::vector<std::int32_t> starts) {
  {
    const std::lock_guard lock(mutex_);
    starts_[index] = std::move(starts);
  }
  changed_.notify_all();
}

void FilePipeline::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // A post script may keep a reading thread from its next line for ever: its engine watches
  // UserAbort. A run that starts afterwards clears it, and its first event sets it again.
  for (const Importers& ofThread : readers_) {
    for (const auto& reader : ofThread) reader->UserAbort = true;
  }
}

template <class Ended>
void FilePipeline::Follow(FileRun& run, Ended ended) {
  std::int32_t shownMaxLine = -2;
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, kProgressEvery, ended)) {
    lock.unlock();
    if (AbortRequested()) Stop();
    ShowProgress(run, shownMaxLine);
    lock.lock();
  }
}

void FilePipeline::WaitRead(std::size_t index) {
  // After a stop, a file that no thread took will not be read.
  Follow(runs_[index], [&] { return done_[index] || (stop_ && index >= next_); });
}

impProcessResultStatus FilePipeline::ReadAgain(std::size_t index, TCarriedState& state, std::string& statusAction) {
  TImporter& own = Own(index);
  FileRun run;
  std::atomic<bool> abandon = false;  // the caller's thread leaves by an exception: end the reading
  bool ended = false;                 // guarded by mutex_
  const auto read = [&] {
    try {
      run.records = reading_.newRecords(RecordsFlow::Kept);
      own.LoadFile(files_[index].path);
      run.entry = state;
      own.SetCarriedState(state);
      Import(own, run, abandon);
    } catch (...) {
      run.error = std::current_exception();
    }
    if (run.records) run.records->Ended(own);
    run.statusAction = own.status_action;
    {
      const std::lock_guard lock(mutex_);
      ended = true;
    }
    changed_.notify_all();
  };
  std::thread reader;
  try {
    reader = std::thread(read);
  } catch (const std::system_error&) {
    read();  // no thread to be had: the caller's thread reads
  }
  if (reader.joinable()) {
    try {
      Follow(run, [&] { return ended; });
    } catch (...) {
      abandon = true;
      own.UserAbort = true;
      reader.join();
      throw;
    }
    reader.join();
  }
  state = own.CarriedState();
  statusAction = run.statusAction;
  return HandOver(run);
}

void FilePipeline::ShowProgress(FileRun& run, std::int32_t& shownMaxLine) {
  if (!observer_.progress) return;
  const std::int32_t maxLine = run.maxLine.load(std::memory_order_relaxed);
  if (maxLine != shownMaxLine) {
    {
      const std::lock_guard lock(run.tabMutex);
      display_->status_tabname = run.tabName;
    }
    display_->MaxLigne = maxLine;
    display_->currligne = -1;
    observer_.progress(*display_, importer::petNewtab);
    shownMaxLine = maxLine;
  }
  display_->currligne = run.line.load(std::memory_order_relaxed);
  observer_.progress(*display_, importer::petNewline);
}

bool FilePipeline::StartedFrom(const FileRun& run, const TCarriedState& state) {
  if (!run.read || run.entry.zoneStarts != state.zoneStarts) return false;
  return !run.carriedValueRead || (run.entry.lastLineValues == state.lastLineValues &&
                                   run.entry.lastNonEmptyValues == state.lastNonEmptyValues);
}

impProcessResultStatus FilePipeline::HandOver(FileRun& run) {
  if (observer_.log) {
    for (const auto& [message, isDebug] : run.logs) observer_.log(*display_, message, isDebug);
  }
  display_->status_action = run.statusAction;
  if (observer_.progress) observer_.progress(*display_, importer::petStatusupdate);
  if (run.records) DeliverRecords(*run.records, *display_, observer_);
  if (run.error) std::rethrow_exception(run.error);
  return run.status;
}

}  // namespace

impProcessResultStatus ReadFilesAtOnce(const std::vector<StatementFile>& files, const FileReading& reading,
                                       const RunObserver& observer) {
  FilePipeline pipeline(files, reading, observer);
  return pipeline.Run();
}

}  // namespace quarvel::analysis
