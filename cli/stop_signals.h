#pragma once
// The command line's answer to SIGINT (Ctrl+C) and SIGTERM. The first one asks the imports under way
// to stop, as the windows' Abort button does: the run ends as after a user's abort, with its status
// line, and whatever the program was writing is finished or removed as on any other end; the program
// then exits with 128 plus the signal's number (130, 143). A second one ends the program at once, by
// that signal.

#include <thread>

#include "analysis/abort_request.h"

namespace quarvel::cli {

class StopSignals {
 public:
  // Catches SIGINT and SIGTERM for the life of the object, the first one requesting `abort`. One
  // object at a time in a process.
  explicit StopSignals(analysis::AbortRequest& abort);
  // Gives SIGINT and SIGTERM back their previous handling.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // `status`, or 128 plus the number of the signal caught, if one was.
  int ExitStatus(int status) const;

 private:
  // Waits for the byte the handler writes, then requests the abort, out of the handler.
  void Watch(analysis::AbortRequest& abort) const;

  int wake_[2] = {-1, -1};  // the pipe from the handler to the watcher: read end, write end
  std::thread watcher_;     // runs Watch
};

}  // namespace quarvel::cli
