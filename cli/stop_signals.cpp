#include "cli/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace quarvel::cli {

namespace {

// What the handler may touch: a lock-free atomic and a file descriptor. The abort request itself
// takes a lock, which a handler must not: a thread of our own requests it.
std::atomic<int> gCaught{0};      // the first signal caught, 0 before
std::atomic<int> gWakeWrite{-1};  // the write end of the watcher's pipe, -1 when there is none
struct sigaction gPrevious[2];    // SIGINT's and SIGTERM's handling before ours

constexpr int kSignals[2] = {SIGINT, SIGTERM};
constexpr char kCaught = 1;    // the byte that tells the watcher a signal came
constexpr char kFinished = 0;  // the byte that tells it to end

static_assert(std::atomic<int>::is_always_lock_free);  // what a handler may use

extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  if (!gCaught.compare_exchange_strong(none, signal)) {
    // A second signal: the program ends at once, by it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else if (const int wake = gWakeWrite.load(); wake >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(wake, &kCaught, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(analysis::AbortRequest& abort) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe2");
  gWakeWrite = wake_[1];
  gCaught = 0;
  watcher_ = std::thread([this, &abort] { Watch(abort); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;  // reads and writes under way go on after the handler
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  gWakeWrite = -1;
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &kFinished, 1);
  watcher_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

int StopSignals::ExitStatus(int status) const {
  const int signal = gCaught.load();
  return signal != 0 ? 128 + signal : status;
}

void StopSignals::Watch(analysis::AbortRequest& abort) const {
  for (;;) {
    char byte = kFinished;
    const ssize_t got = ::read(wake_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kFinished) return;
    abort.Request();
  }
}

}  // namespace quarvel::cli
