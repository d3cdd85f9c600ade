#include "importer/sources/mapping_guard.h"

#include <csetjmp>
#include <csignal>

#include <atomic>
#include <mutex>

namespace quarvel::importer {

namespace {

// The read being guarded on this thread: where to resume, and the bytes it may fault on.
struct ArmedRead {
  sigjmp_buf* resume;
  const char* begin;
  const char* end;
};

thread_local ArmedRead* tArmed = nullptr;
struct sigaction gPrevious {};
std::once_flag gInstalled;

// A SIGBUS on the armed bytes resumes the guarded read; any other goes where it went before.
void OnSigbus(int signal, siginfo_t* info, void* context) {
  const ArmedRead* armed = tArmed;
  const auto* address = static_cast<const char*>(info->si_addr);
  if (armed != nullptr && address >= armed->begin && address < armed->end) siglongjmp(*armed->resume, 1);

  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(signal, info, context);
    return;
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(signal);
    return;
  }
  // The default action: the faulting access runs again and ends the process; a signal sent by
  // another process is raised again.
  std::signal(SIGBUS, SIG_DFL);
  if (info->si_code <= 0) std::raise(SIGBUS);
}

void InstallHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnSigbus;
  // Not blocked while handled: the guarded read resumes without restoring the signal mask, and a
  // later fault must still be delivered.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &gPrevious);
}

}  // namespace

bool ReadMapping(const void* begin, std::size_t size, void (*read)(void*), void* context) {
  std::call_once(gInstalled, InstallHandler);
  sigjmp_buf resume;
  ArmedRead armed{&resume, static_cast<const char*>(begin), static_cast<const char*>(begin) + size};
  ArmedRead* const previous = tArmed;
  if (sigsetjmp(resume, 0) != 0) {
    tArmed = previous;
    return false;
  }
  tArmed = &armed;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  read(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tArmed = previous;
  return true;
}

}  // namespace quarvel::importer
