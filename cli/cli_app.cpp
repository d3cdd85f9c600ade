#include "cli/cli_app.h"

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "cli/subcommands.h"

namespace quarvel::cli {

namespace {

// Sets the decimal separator of the run from --decimal-separator: exactly one character.
void ApplyDecimalSeparator(const std::string& text, importer::FormatSettings& settings) {
  if (text.size() != 1) {
    throw std::invalid_argument("--decimal-separator attend un seul caractère : \"" + text + "\"");
  }
  settings.decimalSeparator = text[0];
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Quarvel Rights Analyzer: analyse des feuillets de répartition", "quarvel"};
  app.set_version_flag("--version", std::string("quarvel ") + QUARVEL_VERSION);
  app.require_subcommand(1);
  std::string decimalSeparator;
  app.add_option("--decimal-separator", decimalSeparator,
                 "séparateur décimal du système (par défaut : celui de la locale)");

  const std::vector<Subcommand> subcommands{AddEvalCommand(app), AddImportCommand(app), AddLabelTotalsCommand(app),
                                           AddLabelSalesCommand(app), AddCheckCommand(app),
                                           AddExplainCommand(app)};

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here too, with a success code.
    return app.exit(e, out, err) == 0 ? kExitOk : kExitError;
  }

  CliContext context{out, err, importer::FormatSettings::FromEnvironment()};
  try {
    if (!decimalSeparator.empty()) ApplyDecimalSeparator(decimalSeparator, context.settings);
    for (const Subcommand& subcommand : subcommands) {
      if (subcommand.app->parsed()) subcommand.run(context);
    }
  } catch (const std::exception& e) {
    err << "erreur : " << e.what() << '\n';
    return kExitError;
  }
  return context.exitStatus;
}

}  // namespace quarvel::cli
