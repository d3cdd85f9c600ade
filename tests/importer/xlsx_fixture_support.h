#pragma once
// Shared by the workbook tests: real xlsx files written with libxlsxwriter into the temporary
// directory, and removed when the test ends.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <unistd.h>
#include <xlsxwriter.h>

namespace quarvel::importer::testing {

// A path in the temporary directory, unique to the test process, removed on destruction.
class TempPath {
 public:
  explicit TempPath(const std::string& suffix) {
    static std::atomic<int> counter{0};
    fPath = (std::filesystem::temp_directory_path() /
             ("quarvel-xlsx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + suffix))
                .string();
  }
  ~TempPath() {
    std::error_code ignored;
    std::filesystem::remove(fPath, ignored);
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  const std::string& path() const { return fPath; }

 private:
  std::string fPath;
};

// An xlsx workbook filled by `fill`; `inlineStrings` writes it in libxlsxwriter's constant-memory mode,
// whose texts are inline strings instead of shared strings.
class XlsxFile : public TempPath {
 public:
  explicit XlsxFile(const std::function<void(lxw_workbook*)>& fill, bool inlineStrings = false) : TempPath(".xlsx") {
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(path().c_str(), &options);
    fill(workbook);
    closed = workbook_close(workbook);
  }

  lxw_error closed = LXW_NO_ERROR;  // what workbook_close returned
};

}  // namespace quarvel::importer::testing
