// The program's global options and its dispatch to subcommands.
#include <gtest/gtest.h>

#include "run_quarvel.h"

namespace quarvel::cli {
namespace {

using testing::RunQuarvel;
using testing::RunResult;

// --version must print exactly one line. --help must list the subcommands and the global option,
// and must contain none of the library's English phrases.
TEST(CliApp, VersionAndHelpExitWell) {
  const RunResult version = RunQuarvel({"--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, "quarvel 1.01\n");

  const RunResult help = RunQuarvel({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("eval"), std::string::npos);
  EXPECT_NE(help.out.find("import"), std::string::npos);
  EXPECT_NE(help.out.find("--decimal-separator"), std::string::npos);
  // CLI11's own texts are in French too.
  for (const char* english : {"Usage", "Print this help", "Display program version", "Subcommands", "SUBCOMMAND"}) {
    // Streaming the phrase names the one that leaked when the check fails.
    EXPECT_EQ(help.out.find(english), std::string::npos) << english;
  }
  // The French usage line shows the placeholder COMMANDE instead of the library's SUBCOMMAND.
  // Printing help.out on failure shows the whole text.
  EXPECT_NE(help.out.find("Utilisation: quarvel [OPTIONS] COMMANDE"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("affiche cette aide et s'arrête"), std::string::npos);
}

// Each case has no valid command, so it exits kExitError with an empty stdout. The expected
// message lists the six commands in a fixed order.
TEST(CliApp, ACommandIsRequiredAndAWordThatIsNoneIsNamed) {
  const std::string commands = "eval, import, tous-labels, un-label, check, explain";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // "tous_labels" differs from "tous-labels" only by its underscore, and it is still refused and
  // named rather than matched. The third case shows that the global option and its value are taken
  // before the next word is tried as a command.
  const Case cases[] = {
      {{}, "erreur : Une commande est obligatoire : " + commands + "\nLancez avec --help pour en savoir plus.\n"},
      {{"tous_labels", "releve.csv"},
       "erreur : \"tous_labels\" n'est pas une commande ; les commandes sont : " + commands +
           "\nLancez avec --help pour en savoir plus.\n"},
      {{"--decimal-separator", ",", "evaluer", "1"},
       "erreur : \"evaluer\" n'est pas une commande ; les commandes sont : " + commands +
           "\nLancez avec --help pour en savoir plus.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// The separator is checked before eval runs, since "eval 1" alone succeeds. A refused separator
// therefore exits kExitError with an empty stdout.
TEST(CliApp, TheDecimalSeparatorIsOneCharacterThatCannotBreakAnAmount) {
  // Each case appends the separator itself and a closing quote to this prefix, so a newline or
  // carriage return is echoed raw inside the quotes.
  const std::string refused =
      "erreur : --decimal-separator ne peut être ni \";\", ni un chiffre, ni \"-\", \"+\", un guillemet ou un saut "
      "de ligne : \"";
  struct Case {
    std::string separator;
    std::string err;
  };
  // The first five cases fail the one-character rule. The rest are single characters refused
  // because they could break an amount.
  const Case cases[] = {
      {"ab", "erreur : --decimal-separator attend un seul caractère : \"ab\"\n"},
      {"", "erreur : --decimal-separator attend un seul caractère : \"\"\n"},
      {"\xC3\xA9,", "erreur : --decimal-separator attend un seul caractère : \"\xC3\xA9,\"\n"},
      {"e\xCC\x81", "erreur : --decimal-separator attend un seul caractère : \"e\xCC\x81\"\n"},
      {"\xE9", "erreur : --decimal-separator attend un seul caractère : \"\xE9\"\n"},
      {";", refused + ";\"\n"},
      {"7", refused + "7\"\n"},
      {"-", refused + "-\"\n"},
      {"+", refused + "+\"\n"},
      {"\"", refused + "\"\"\n"},
      {"\n", refused + "\n\"\n"},
      {"\r", refused + "\r\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    const RunResult result = RunQuarvel({"--decimal-separator", c.separator, "eval", "1"});
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // These accepted separators include multi-byte ones, so the one-character rule is not a one-byte
  // rule.
  for (const char* accepted : {" ", "\xC3\xA9", "\xC2\xB7", "\xE2\x80\xA2"}) {  // " ", "é", "·", "•"
    SCOPED_TRACE(accepted);
    EXPECT_EQ(RunQuarvel({"--decimal-separator", accepted, "eval", "1"}).status, kExitOk);
  }
}

// Every usage error of a subcommand ends with the shared "Lancez avec --help" line, which is
// appended to each expected message.
TEST(CliApp, UsageErrorsAreInFrench) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"import", "releve.csv"}, "erreur : --filter est obligatoire\n"},
      {{"eval", "1", "2"}, "erreur : Argument inattendu : 2\n"},
      {{"eval"}, "erreur : EXPRESSION est obligatoire\n"},
      {{"import", "--log", "--debug", "--filter", "f", "r.csv"}, "erreur : --log exclut --debug\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult result = RunQuarvel(c.arguments);
    EXPECT_EQ(result.status, kExitError);
    EXPECT_EQ(result.err, c.err + "Lancez avec --help pour en savoir plus.\n");
  }
}

}  // namespace
}  // namespace quarvel::cli
