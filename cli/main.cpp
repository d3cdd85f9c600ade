#include <iostream>

#include "cli/cli_app.h"
#include "cli/standard_output.h"

int main(int argc, char** argv) {
  const quarvel::cli::CheckedStandardOutput output;  // a failed write to stdout fails the command
  return quarvel::cli::RunCli(argc, argv, std::cout, std::cerr);
}
