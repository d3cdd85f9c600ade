// Fuzzes a filter file and a statement together: loading the filter, then importing the statement
// with it. Any input must load or fail with the engine's own errors, and import or fail likewise,
// never crash or hang. A post script may loop for ever, as a user's can: the user's Abort, given a
// moment after the run starts, stops it.
//
// Input: the filter file's bytes, a NUL byte, then the statement's bytes (no NUL: the filter alone).

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "importer/importer.h"

namespace {

// A file of this process holding `bytes`, removed at the end.
class ScratchFile {
 public:
  ScratchFile(std::string_view name, std::string_view bytes)
      : path_("/tmp/quarvel-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name)) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path_);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets the importer's UserAbort once `delay` has passed since Arm, unless the object is destroyed
// first.
class AbortWatchdog {
 public:
  AbortWatchdog(quarvel::importer::TImporter& importer, std::chrono::milliseconds delay) : importer_(importer), delay_(delay) {}
  ~AbortWatchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Starts the delay; the run has reset UserAbort by then.
  void Arm() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, delay_, [this] { return done_; })) importer_.UserAbort = true;
    });
  }

 private:
  quarvel::importer::TImporter& importer_;
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarvel::importer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const ScratchFile filter("filter", input.substr(0, split));
  const ScratchFile statement("statement", split == std::string_view::npos ? "" : input.substr(split + 1));

  TImporter importer;
  TImpLevel* sales = importer.AddLevel(nullptr, "sales");
  importer.AddFieldDef(sales, "label", iftString, nullptr, 10);
  importer.AddFieldDef(sales, "amount", iftFloat, nullptr, 0);
  importer.AddFieldDef(sales, "qte", iftInteger, nullptr, 0);
  importer.AddFieldDef(sales, "day", iftDate, nullptr, 0);
  importer.AddFieldDef(sales, "paid", iftBoolean, nullptr, 0);
  AbortWatchdog watchdog(importer, std::chrono::milliseconds(500));
  try {
    importer.LoadFilter(filter.path());
    importer.LoadFile(statement.path());
    importer.DoImport(
        false, [](TImporter&, const std::string&, bool) {},
        [&](TImporter&, impProgressEventType pet) {
          if (pet == petStatusupdate) watchdog.Arm();
        },
        [](TImporter&, const TImpZone&) {});
  } catch (const std::exception&) {
    // Every failure the engine reports is an exception with its message: that is the sound outcome.
  }
  return 0;
}
