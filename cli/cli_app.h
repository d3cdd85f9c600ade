#pragma once
// The `quarvel` command line: option parsing and dispatch to the subcommands.

#include <iosfwd>
#include <memory>

#include <CLI/CLI.hpp>

#include "importer/format_settings.h"

namespace quarvel::cli {

// Exit statuses of the program.
enum ExitStatus { kExitOk = 0, kExitRunFailed = 1, kExitError = 2 };

// What every subcommand may use while it runs.
struct CliContext {
  std::ostream& out;                   // standard output of the program
  std::ostream& err;                   // standard error of the program
  importer::FormatSettings settings;   // the "system" formats, after --decimal-separator
  int exitStatus = kExitOk;            // set by the subcommand that ran
};

// Runs the program with its arguments (argv[0] is the program name); returns the exit status.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace quarvel::cli
