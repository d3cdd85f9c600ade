#pragma once
// Runs the command-line program in-process, capturing what it writes.

#include <sstream>
#include <string>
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

}  // namespace quarvel::cli::testing
