#include "cli/subcommands.h"

namespace quarvel::cli {

Subcommand AddEvalCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand("eval", "évalue une expression arithmétique");
  auto expression = std::make_shared<std::string>();
  command->add_option("EXPRESSION", *expression, "l'expression")->required();
  return {command, [expression](CliContext& context) {
            context.err << "eval: pas encore disponible\n";
            context.exitStatus = kExitError;
          }};
}

}  // namespace quarvel::cli
