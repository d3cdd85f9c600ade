// CLI11's usage errors, as the installed CLI11 words them, each given in French. A CLI11 whose
// wording changes makes a case fail here rather than let English reach the user.

#include "cli/french_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

struct Case {
  const char* name;
  std::function<void(CLI::App&)> declare;  // the options of the command line parsed
  std::vector<const char*> arguments;      // what the user typed after the program's name
  std::string french;                      // the message the user reads
};

// The usage error that CLI11 raises for `arguments`, in French; empty when it raises none.
std::string FrenchErrorOf(const Case& c) {
  CLI::App app("essai");
  c.declare(app);
  std::vector<const char*> argv{"quarvel"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    return FrenchUsageError(error);
  }
  return {};
}

TEST(FrenchTexts, EachUsageErrorOfCli11IsGivenInFrench) {
  int number = 0;
  std::string text;
  bool flag = false;
  const Case cases[] = {
      {"no command", [](CLI::App& app) { app.add_subcommand("import"); app.require_subcommand(1); }, {},
       "Une commande est obligatoire"},
      // CLI11 names the words left over from the last.
      {"words left over", [](CLI::App&) {}, {"a", "b"}, "Arguments inattendus : b a"},
      {"a word left over", [](CLI::App&) {}, {"a"}, "Argument inattendu : a"},
      {"a required option", [&](CLI::App& app) { app.add_option("--filter", text)->required(); }, {},
       "--filter est obligatoire"},
      {"a value that is no number", [&](CLI::App& app) { app.add_option("--jobs", number); }, {"--jobs", "abc"},
       "Conversion impossible : --jobs = abc"},
      {"a text option without its value", [&](CLI::App& app) { app.add_option("--lines", text); }, {"--lines"},
       "--lines: 1 valeur(s) manquante(s)"},
      {"a number option without its value", [&](CLI::App& app) { app.add_option("--jobs", number); }, {"--jobs"},
       "--jobs: 1 valeur(s) manquante(s)"},
      {"a choice without its value",
       [&](CLI::App& app) { app.add_option("--for", text)->check(CLI::IsMember({"tous-labels", "un-label"})); },
       {"--for"}, "--for: 1 valeur(s) manquante(s)"},
      {"a value out of the choices",
       [&](CLI::App& app) { app.add_option("--for", text)->check(CLI::IsMember({"tous-labels", "un-label"})); },
       {"--for", "x"}, "--for: x n'est pas parmi {tous-labels,un-label}"},
      {"a flag given a value", [&](CLI::App& app) { app.add_flag("--log", flag); }, {"--log=abc"},
       "Conversion impossible : --log = abc"},
      {"two options that exclude each other",
       [](CLI::App& app) { app.add_flag("--b")->excludes(app.add_flag("--a")); }, {"--a", "--b"},
       "--b exclut --a"},
      {"an option that needs another", [](CLI::App& app) { app.add_flag("--b")->needs(app.add_flag("--a")); },
       {"--b"}, "--b demande --a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrenchErrorOf(c), c.french);
  }
}

// Errors that no command of the program raises today, built by CLI11's own constructors.
TEST(FrenchTexts, ErrorsBuiltByCli11AreGivenInFrench) {
  EXPECT_EQ(FrenchUsageError(CLI::ConversionError::TooManyInputsFlag("--log")),
            "--log : trop de valeurs pour un drapeau");
  // A message of the program's own passes unchanged.
  EXPECT_EQ(FrenchUsageError(CLI::ValidationError("--jobs: valeur \"0\" refusée")), "--jobs: valeur \"0\" refusée");
}

}  // namespace
}  // namespace quarvel::cli
