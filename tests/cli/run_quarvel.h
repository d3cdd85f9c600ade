#pragma once
// Runs the command-line program in-process, capturing what it writes, in a chosen working directory.

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_app.h"

namespace quarvel::cli::testing {

// What one run of the program gave.
struct RunResult {
  int status;       // exit status
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `quarvel ARGUMENTS...`.
inline RunResult RunQuarvel(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"quarvel"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

// The lines of `text`, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The path of a file shipped in examples/.
inline std::string ExamplePath(std::string_view name) {
  return (std::filesystem::path(QUARVEL_FIXTURES_DIR) / ".." / ".." / "examples" / name).lexically_normal().string();
}

// Makes `dir` the working directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace quarvel::cli::testing
