#pragma once
// The `quarvel` command line: option parsing and dispatch to the subcommands.

#include <iosfwd>
#include <memory>

#include <CLI/CLI.hpp>

#include "importer/format_settings.h"

namespace quarvel::analysis {
class AbortRequest;
}

namespace quarvel::cli {

// Exit statuses of the program.
enum ExitStatus { kExitOk = 0, kExitRunFailed = 1, kExitError = 2 };

// What every subcommand may use while it runs.
struct CliContext {
  std::ostream& out;                   // standard output of the program
  std::ostream& err;                   // standard error of the program
  importer::FormatSettings settings;   // the "system" formats, after --decimal-separator
  int exitStatus = kExitOk;            // set by the subcommand that ran
  analysis::AbortRequest* abort = nullptr;  // stops the imports under way when requested; none
};

// Runs the program with its arguments (argv[0] is the program name); returns the exit status. The
// imports it runs stop when `abort` (none: nothing) is requested.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           analysis::AbortRequest* abort = nullptr);

}  // namespace quarvel::cli
