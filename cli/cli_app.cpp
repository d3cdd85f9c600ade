#include "cli/cli_app.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/french_texts.h"
#include "cli/standard_output.h"
#include "cli/subcommands.h"
#include "importer/sources/text_decoder.h"
#include "tools/error_place.h"
#include "tools/utf8.h"

namespace quarvel::cli {

namespace {

// Characters that cannot separate decimals: in "Analyse par label.csv" they would cut an amount
// into two fields, or read as part of the number or of the quoting.
constexpr std::string_view kRefusedSeparators = ";0123456789-+\"\r\n";

// Whether `text` is one character: one code point of well-formed UTF-8.
bool IsOneCharacter(std::string_view text) {
  if (text.empty() || !importer::IsValidUtf8(text)) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return tools::IsContinuationByte(c); });
}

// Sets the decimal separator of the run from --decimal-separator: exactly one character, not one
// that would break the amounts written.
void ApplyDecimalSeparator(const std::string& text, importer::FormatSettings& settings) {
  if (!IsOneCharacter(text)) {
    throw std::invalid_argument("--decimal-separator attend un seul caractère : \"" + text + "\"");
  }
  if (text.size() == 1 && kRefusedSeparators.find(text[0]) != std::string_view::npos) {
    throw std::invalid_argument("--decimal-separator ne peut être ni \";\", ni un chiffre, ni \"-\", \"+\", un "
                                "guillemet ou un saut de ligne : \"" + text + "\"");
  }
  settings.decimalSeparator = text;
}

// Says on `err` that what the command wrote to `out` did not all arrive, when it did not.
bool ReportFailedOutput(std::ostream& out, std::ostream& err) {
  out.flush();
  try {
    RequireWritten(out);
  } catch (const std::exception& e) {
    err << "erreur : " << e.what() << '\n';
    return true;
  }
  return false;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, analysis::AbortRequest* abort) {
  CLI::App app{"Quarvel Rights Analyzer: analyse des feuillets de répartition", "quarvel"};
  UseFrenchTexts(app);
  app.set_version_flag("--version", std::string("quarvel ") + QUARVEL_VERSION, "affiche la version et s'arrête");
  app.require_subcommand(1);
  std::string decimalSeparator;
  CLI::Option* separator = app.add_option("--decimal-separator", decimalSeparator,
                                          "séparateur décimal du système (par défaut : celui de la locale)");

  const std::vector<Subcommand> subcommands{AddEvalCommand(app), AddImportCommand(app), AddLabelTotalsCommand(app),
                                           AddLabelSalesCommand(app), AddCheckCommand(app),
                                           AddExplainCommand(app)};
  for (const Subcommand& subcommand : subcommands) InFrenchGroup(*subcommand.app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here too, with a success code.
    if (app.exit(e, out, err) != 0) return kExitError;
    return ReportFailedOutput(out, err) ? kExitError : kExitOk;
  }

  CliContext context{out, err, importer::FormatSettings::FromEnvironment()};
  context.abort = abort;
  try {
    if (separator->count() > 0) ApplyDecimalSeparator(decimalSeparator, context.settings);
    for (const Subcommand& subcommand : subcommands) {
      if (subcommand.app->parsed()) subcommand.run(context);
    }
  } catch (const std::exception& e) {
    err << "erreur : " << e.what() << '\n';
    if (const tools::ErrorPlace* place = tools::PlaceOf(e)) err << "  à : " << tools::PlaceText(*place) << '\n';
    return kExitError;
  }
  return ReportFailedOutput(out, err) ? kExitError : context.exitStatus;
}

}  // namespace quarvel::cli
