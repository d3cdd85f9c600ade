#pragma once
// Ends the test program when a step that must end does not: a run that an abort fails to stop would
// otherwise hang the tests for ever.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace quarvel::testing {

class Watchdog {
 public:
  // After `limit`, unless destroyed first, writes `what` and "did not end" to stderr and ends the
  // program with status 1.
  Watchdog(std::chrono::seconds limit, std::string what)
      : what_(std::move(what)), thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
          std::fprintf(stderr, "%s did not end after %lld s\n", what_.c_str(), static_cast<long long>(limit.count()));
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace quarvel::testing
