/*
 * Runs the command line with stdout checked for failed writes and stop signals feeding an abort
 * request, then lets those signals decide the final exit status.
 */
#include <iostream>

#include "analysis/abort_request.h"
#include "cli/cli_app.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"

int main(int argc, char** argv) {
  const quarvel::cli::CheckedStandardOutput output;  // a failed write to stdout fails the command
  quarvel::analysis::AbortRequest abort;
  const quarvel::cli::StopSignals stopSignals(abort);
  const int status = quarvel::cli::RunCli(argc, argv, std::cout, std::cerr, &abort);
  return stopSignals.ExitStatus(status);
}
