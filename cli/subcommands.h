#pragma once
// Each subcommand declares its options on the application and returns what runs it once the whole
// command line is parsed (so that the global options are in the context by then).

#include <functional>

#include <CLI/CLI.hpp>

#include "cli/cli_app.h"

namespace quarvel::cli {

// A declared subcommand: its CLI11 node and the function that runs it, setting context.exitStatus.
struct Subcommand {
  CLI::App* app;                             // the subcommand node, owned by the application
  std::function<void(CliContext&)> run;      // runs the command; exceptions reach RunCli
};

Subcommand AddEvalCommand(CLI::App& app);
Subcommand AddImportCommand(CLI::App& app);
Subcommand AddLabelTotalsCommand(CLI::App& app);
Subcommand AddLabelSalesCommand(CLI::App& app);
Subcommand AddCheckCommand(CLI::App& app);
Subcommand AddExplainCommand(CLI::App& app);

}  // namespace quarvel::cli
