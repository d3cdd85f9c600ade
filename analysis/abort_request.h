#pragma once
// A request to stop the imports under way, made from any thread: a window's Abort button, the watcher
// of the command line's signals. It reaches at once the UserAbort of every importer that runs under
// it, which the run reads after each line and the post scripts' engine every few thousand steps, so
// that a script that never gives the run back is stopped too.

#include <atomic>
#include <mutex>
#include <vector>

#include "importer/importer.h"

namespace quarvel::analysis {

class AbortRequest {
 public:
  // Sets the request, and the UserAbort of every importer running under it. Not for a signal
  // handler: it takes a lock.
  void Request();
  // Withdraws the request, before a new run.
  void Clear() { requested_ = false; }
  bool Requested() const { return requested_.load(); }

  // While it lives, `importer` runs under `request` (none: nothing happens): a request made meanwhile
  // sets its UserAbort. A run starts by clearing UserAbort, so the run's progress events must also
  // pass on a request made before (Requested).
  class Running {
   public:
    Running(AbortRequest* request, importer::TImporter& importer);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    AbortRequest* request_;
    importer::TImporter& importer_;
  };

 private:
  std::atomic<bool> requested_ = false;
  std::mutex mutex_;                          // guards running_
  std::vector<importer::TImporter*> running_;  // the importers running under the request
};

}  // namespace quarvel::analysis
